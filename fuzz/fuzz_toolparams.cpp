// The tool parameter file: 140 numbered lines read into values and texts,
// with the zone's scale and gap applied (the zone.inf of the work directory
// is absent, so the defaults apply).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "stores/recfile.h"
#include "stores/toolparams.h"
#include "stores/zoneinfo.h"

namespace {
constexpr int kTextLen = 40;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = kmrfuzz::put_input("outil3.par", data, size);
    set_zone_dir(kmrfuzz::work_dir().c_str());
    kmrfuzz::run(
        {"outil3.par"},
        [&] {
            std::vector<float> values(kToolParameters);
            std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * kTextLen);
            rdparn(file.c_str(), values.data(), texts.data(), kTextLen);
            rdparu(3, values.data(), texts.data(), kTextLen);
        },
        [] {
            fbcloseall();
            zone_exit();
        });
    return 0;
}
