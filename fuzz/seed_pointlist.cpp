// Seeds of fuzz_pointlist: point lists written by the point-list writer.
#include <string>

#include "platform/recio.h"
#include "stores/pointlist.h"

// Writes one point list, named points, into the directory given as the first argument: a start
// marker, twenty points, a separator record of 99999s and one point after it.
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int unit = 46;
    crfres(unit, std::string(argv[1]) + "/points", 1, 2.5f);
    ecores(unit, 0, 0, 0, kStartMarkerCode);
    for (int k = 0; k < 20; ++k) ecores(unit, static_cast<float>(k), 1.5f, -0.25f * static_cast<float>(k), kPointCode);
    ecores(unit, 99999.0f, 99999.0f, 99999.0f, kSeparatorCode);
    ecores(unit, -20000.0f, 3.0f, 4.0f, kPointCode);
    (void)rt::close(unit);
    return 0;
}
