// Seeds of fuzz_curvefile: curve files of every tag, from the curve writer.
#include <string>

#include "stores/curvefile.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int h = 0;
    nurbsbin_open(std::string(argv[1]) + "/tags", 1, h);
    for (char tag : std::string("bpcrdmenf"))
        (void)nurbsbin_write(h, tag, 12.5f, -3.0f);
    nurbsbin_close(h);
    nurbsbin_open(std::string(argv[1]) + "/path", 1, h);
    for (int k = 0; k < 50; ++k) (void)nurbsbin_write(h, 'b', static_cast<float>(k), 0.5f * static_cast<float>(k));
    (void)nurbsbin_write(h, 'd', 9999.0f, 0);
    nurbsbin_close(h);
    return 0;
}
