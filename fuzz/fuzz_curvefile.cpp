// The tagged binary curve file read record by record. A file that cannot be
// opened ends the program (caught and counted).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "stores/curvefile.h"

namespace {
constexpr int kMaxRecords = 4096;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = kmrfuzz::put_input("qmt.bin", data, size);
    int handle = 0;
    kmrfuzz::run(
        {"qmt.bin"},
        [&] {
            nurbsbin_open(file, 2, handle);
            char tag = 0;
            float x = 0, y = 0;
            int st = 1;
            for (int k = 0; k < kMaxRecords && st == 1; ++k) nurbsbin_read(handle, tag, x, y, st);
            nurbsbin_close(handle);
            handle = 0;
        },
        [&] {
            if (handle > 0) nurbsbin_close(handle);
        });
    return 0;
}
