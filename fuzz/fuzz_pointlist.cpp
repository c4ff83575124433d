// The point-list file: the header and the point records read until the end.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/recio.h"
#include "stores/pointlist.h"

namespace {
constexpr int kUnit = 46;
constexpr int kMaxPoints = 4096;
} // namespace

// The input is stored as outil3.res, opfres opens it and reads its header, and lires then takes
// one record per call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = kmrfuzz::put_input("outil3.res", data, size);
    kmrfuzz::run(
        {"outil3.res"},
        [&] {
            int flag = 0;
            float value = 0;
            opfres(kUnit, file, flag, value);
            // A flag of -1 from opfres means there is nothing to read, so no lires call follows.
            if (flag == -1) return;
            float x = 0, y = 0, z = 0;
            int code = 0, end = 0;
            // The limit bounds the time spent on a long file.
            for (int k = 0; k < kMaxPoints && end == 0; ++k) lires(kUnit, x, y, z, code, end);
        },
        [] { (void)rt::close(rt::checked(kUnit)); });
    return 0;
}
