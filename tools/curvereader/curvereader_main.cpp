// curvereader: prints the summary of a curve file qmt.bin and draws its
// passes.
//
//   curvereader FILE [--svg OUT.svg] [--png OUT.png] [--width PIXELS]
//                    [--level Z] [--outlines ZONE] [--sheet OUT.svg] [--res TOOL]
//
// --outlines draws each level's outline of the part of a sample work zone
// (made by samplezone, traced between its grid points) beside its passes; --level draws only the level at
// height Z in the PNG picture; --sheet (with --outlines) draws one panel a
// level with the part's sections at the level and at the tool's tip, the
// passes and a legend; --res writes the passes as the
// tool's point list outil<TOOL>.res in the work zone ($KMRZONE).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/curvereader/curvereader.h"
#include "tools/curvereader/zone_outlines.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: curvereader FILE [--svg OUT.svg] [--png OUT.png] [--width PIXELS] [--level Z] [--outlines ZONE] "
                 "[--sheet OUT.svg] [--res TOOL]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string file = argv[1], svg, png, zone, sheet;
    int width = 1000, tool = 0;
    bool one_level = false;
    float level = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--svg") svg = v;
        else if (a == "--png") png = v;
        else if (a == "--outlines") zone = v;
        else if (a == "--sheet") sheet = v;
        else if (a == "--width") width = std::atoi(v.c_str());
        else if (a == "--res") tool = std::atoi(v.c_str());
        else if (a == "--level") {
            one_level = true;
            level = std::strtof(v.c_str(), nullptr);
        }
        else return usage();
    }
    curvereader::CurveFile curves;
    std::string error;
    if (!curvereader::read_curve_file(file, curves, error)) {
        std::fprintf(stderr, "curvereader: %s\n", error.c_str());
        return 1;
    }
    std::fputs(curvereader::summary_text(curvereader::summarize(curves)).c_str(), stdout);
    curvereader::Outlines outlines;
    if (!zone.empty() && !curvereader::zone_outlines(zone, curves, outlines, error, false)) {
        std::fprintf(stderr, "curvereader: %s\n", error.c_str());
        return 1;
    }
    if (!svg.empty()) {
        if (!curvereader::write_svg(svg, curves, outlines)) {
            std::fprintf(stderr, "curvereader: cannot write %s\n", svg.c_str());
            return 1;
        }
        std::printf("SVG picture: %s\n", svg.c_str());
    }
    if (!png.empty()) {
        if (!curvereader::write_png(png, curvereader::draw_raster(curves, outlines, width, one_level ? &level : nullptr))) {
            std::fprintf(stderr, "curvereader: cannot write %s\n", png.c_str());
            return 1;
        }
        std::printf("PNG picture: %s\n", png.c_str());
    }
    if (!sheet.empty()) {
        curvereader::SheetLayers layers;
        if (zone.empty()) {
            std::fprintf(stderr, "curvereader: --sheet needs the zone's outlines (--outlines ZONE)\n");
            return 2;
        }
        if (!curvereader::zone_sections(zone, curves, layers, error, false)) {
            std::fprintf(stderr, "curvereader: %s\n", error.c_str());
            return 1;
        }
        if (!curvereader::write_level_sheet(sheet, curves, layers)) {
            std::fprintf(stderr, "curvereader: cannot write %s\n", sheet.c_str());
            return 1;
        }
        std::printf("sheet of levels: %s\n", sheet.c_str());
    }
    if (tool > 0) {
        curvereader::write_point_list(tool, curves, 0.01f);
        std::printf("point list: outil%d.res in the work zone\n", tool);
    }
    std::fflush(stdout);
    return 0;
}
