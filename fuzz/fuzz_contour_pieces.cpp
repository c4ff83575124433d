// Step 1 of the pocket stage on its outside inputs: the piece table
// kmrcon.tab over the point file kmrcon.res, with the options opt01. The
// input holds the three files packed one after the other (fuzz_support.h,
// unpack_files); an empty third file stands for a default opt01.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "chain/pockets/steps.h"
#include "fuzz/fuzz_support.h"
#include "platform/recio.h"

namespace {

constexpr const char* kDefaultOptions = "1.0 0.01 1 0\n";

void set_zone() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string& dir = kmrfuzz::work_dir();
    setenv("KMRTMPDIR", dir.c_str(), 1);
    setenv("KMRZONE", dir.c_str(), 1);
    setenv("KMRHOME", dir.c_str(), 1);
}

void tidy() {
    for (int u = 3; u < 64; ++u)
        if (rt::is_connected(u)) (void)rt::close(rt::checked(u));
    // Step 1's outputs (and the error log of its noted stops).
    std::error_code ec;
    for (kmrfuzz::fs::directory_iterator it(kmrfuzz::work_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("plan", 0) == 0 || name == "residu.tnp" || name == "kmrerror.prg" || name == "kmrcon.tab" ||
            name == "kmrcon.res")
            std::remove(it->path().c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    set_zone();
    const std::vector<std::string> files = kmrfuzz::unpack_files(data, size, 3);
    kmrfuzz::write_whole(kmrfuzz::path("kmrcon.tab"), files[0]);
    kmrfuzz::write_whole(kmrfuzz::path("kmrcon.res"), files[1]);
    kmrfuzz::write_whole(kmrfuzz::path("opt01"), files[2].empty() ? std::string(kDefaultOptions) : files[2]);
    kmrfuzz::run({"opt01"}, prep_chain_pieces, tidy);
    std::remove(kmrfuzz::path("opt01").c_str());
    return 0;
}
