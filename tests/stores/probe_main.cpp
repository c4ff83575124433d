// Probe program of the stores' tests: runs one store operation sequence per
// command, so that tests can watch files, console text and exit status of a
// real process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "stores/curvefile.h"

namespace {

int curve_write(const std::string& path) {
    int h = 0;
    nurbsbin_open(path, 1, h);
    for (int k = 0; k < 2000; ++k) nurbsbin_write(h, 'b', static_cast<float>(k), 1.0f);
    nurbsbin_close(h);
    std::printf("curve file written\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string cmd = argv[1];
    if (cmd == "curve-write" && argc == 3) return curve_write(argv[2]);
    if (cmd == "curve-open" && argc == 4) {
        int h = 0;
        nurbsbin_open(argv[2], std::atoi(argv[3]), h);
        std::printf("opened\n");
        return 0;
    }
    return 2;
}
