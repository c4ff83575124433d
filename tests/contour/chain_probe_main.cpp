// Probe program of the kernel's tests: runs one kernel call that ends the
// program, so that the test can check its console text and exit status.
//   contour_probe overflow <n>   chains a list A of n entries
#include "contour/chaining.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "overflow") == 0) {
        const int n = std::atoi(argv[2]);
        std::vector<float> ax(n), ay(n);
        for (int i = 0; i < n; ++i) {
            ax[i] = float(i / 2);
            ay[i] = float(i % 2);
        }
        std::vector<float> cx, cy;
        int nc = 0;
        ch_chain_sections(ax.data(), ay.data(), ax.data(), ay.data(), n, 0, 0.01f, 0, 1.0f, cx, cy, nc);
        std::printf("chained %d\n", nc);
        return 0;
    }
    std::fprintf(stderr, "usage: contour_probe overflow <n>\n");
    return 2;
}
