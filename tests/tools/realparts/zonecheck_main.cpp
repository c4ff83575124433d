// zonecheck: checks a finished roughing-chain run in a work zone against
// the part's own geometry and prints one line of figures a check.
//
//   zonecheck ZONE [--build BUILD] [--tolerance T] [--cell C] [--least-area A] [--per-level]
//
// --per-level adds a line a level (its passes and its largest uncut area).
// BUILD (default: this program's build tree) holds collcheck and
// curvereader. Exit status 0 when every check holds, 1 when one fails, 2
// when the zone cannot be read or the command line is not understood.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/realparts/zone_checks.h"

int main(int argc, char** argv) {
    zonecheck::Options options;
    options.build = KMR_BUILD_DIR;
    std::string zone;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--per-level") {
            options.per_level = true;
        } else if (a.rfind("--", 0) == 0 && k + 1 < argc) {
            const std::string v = argv[++k];
            if (a == "--build") options.build = v;
            else if (a == "--tolerance") options.tolerance = std::atof(v.c_str());
            else if (a == "--cell") options.cell = std::atof(v.c_str());
            else if (a == "--least-area") options.least_area = std::atof(v.c_str());
            else zone.clear(), k = argc;
        } else if (zone.empty() && a.rfind("--", 0) != 0) {
            zone = a;
        } else {
            zone.clear();
            break;
        }
    }
    if (zone.empty() || options.tolerance < 0 || options.cell <= 0) {
        std::fprintf(stderr, "usage: zonecheck ZONE [--build BUILD] [--tolerance T] [--cell C] [--least-area A] [--per-level]\n");
        return 2;
    }
    zonecheck::Figures figures;
    std::string error;
    if (!zonecheck::check_zone(zone, options, figures, error)) {
        std::fprintf(stderr, "zonecheck: %s\n", error.c_str());
        return 2;
    }
    bool ok = true;
    for (const std::string& line : zonecheck::figure_lines(figures, options)) {
        std::printf("%s\n", line.c_str());
        ok = ok && line.find(": FAIL") == std::string::npos;
    }
    return ok ? 0 : 1;
}
