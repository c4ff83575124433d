// Seeds of fuzz_toolparams: parameter files written by the parameter writer.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/sys.h"
#include "stores/toolparams.h"

namespace {

// The package's environment in a directory of its own: the writer looks its
// label texts up through it.
bool make_environment(const std::string& home) {
    for (const char* d : {"zone", "tmp", "txt", "config"}) std::filesystem::create_directories(home + "/" + d);
    // An empty file is enough here, as the variables are set directly below.
    kmrfuzz::write_whole(home + "/config/environ.cfg", "");
    const std::string vars[][2] = {{"KMRZONE", home + "/zone"}, {"KMRTMPDIR", home + "/tmp"}, {"KMRHOME", home},
                                   {"TXTPATH", home + "/txt"},  {"KMRLANG", "en"},            {"ENVPATH", home + "/config"}};
    // One variable that cannot be set fails the whole setup, and main then ends with 1 before
    // writing a seed.
    for (const auto& v : vars)
        if (sys::set_env(v[0].c_str(), v[1].c_str()) != 0) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string home = std::string(argv[1]) + "/.home";
    // The environment has to stand before wrparn runs, because the writer finds its label texts
    // through it.
    if (!make_environment(home)) return 1;
    const int len = 40;
    std::vector<float> values(kToolParameters);
    // The texts lie end to end in one blank-filled block of 40 characters each, so the text of
    // parameter 3 begins at offset 80.
    std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * len, ' ');
    for (int i = 1; i <= kToolParameters; ++i) {
        values[static_cast<std::size_t>(i - 1)] = 0.5f * static_cast<float>(i);
        // Parameters of another kind keep a blank text.
        if (parameter_kind(i) == 2) {
            std::string t = "text " + std::to_string(i);
            // copy adds no terminating null, so the rest of the 40 characters stays blank.
            t.copy(texts.data() + static_cast<std::size_t>(i - 1) * len, t.size());
        }
    }
    // This replaces the 0.5 that the loop gave parameter 1.
    values[0] = 1;
    const std::string p = std::string(argv[1]) + "/params";
    wrparn(p.c_str(), values.data(), texts.data(), len);
    // The parameter file lies beside this directory, not in it, and so stays.
    std::filesystem::remove_all(home);
    return 0;
}
