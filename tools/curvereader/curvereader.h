// Reader of the roughing chain's curve file qmt.bin: the regions, their
// curves and segments, checked against the file's grammar
//
//   file    := region*
//   region  := 'n' 'b' curve* 'e'          ('e' 4 'n' 'b' continues a region
//                                           with a pending region taken back)
//   curve   := ('c' | 'r') 'd' segment* 'f'
//   segment := 'm' 'p'{order}
//
// and turned into what a person or a test looks at: a summary, the passes
// as polylines, pictures (SVG with one layer per level, PNG) and the tool's
// point list outil<n>.res.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace curvereader {

struct XY {
    float x = 0, y = 0;
};

struct Segment {
    int order = 0;          // 2 straight, 4 cubic
    std::vector<XY> points; // control points
};

struct Curve {
    bool rest = false;   // opened by 'r'
    int kind = 0, sub = 0; // the values of 'c'
    int d = 0;           // the 'd' value
    float tol = 0;       // the 'f' value
    std::vector<Segment> segments;
};

struct Region {
    float z = 0;
    int mode_value = 0; // 'n'
    XY start;           // 'b'
    int end_mode = 0;   // 'e'
    std::vector<Curve> curves;
};

struct CurveFile {
    std::vector<Region> regions;
};

// Reads and checks the file; false with a message naming the record.
bool read_curve_file(const std::string& path, CurveFile& file, std::string& error);

// A pass as a polyline: every segment flattened (cubics within tol).
std::vector<XY> curve_polyline(const Curve& curve, float tol);

struct Summary {
    int levels = 0;          // distinct z values
    int regions = 0;
    int curves = 0;
    int rest_curves = 0;
    int segments = 0;
    int points = 0;          // control points
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0; // box of the control points
};
Summary summarize(const CurveFile& file);
// The summary's lines as the tool prints them.
std::string summary_text(const Summary& s);

// Outlines to draw with the passes, per level z (closed polylines).
using Outlines = std::map<float, std::vector<std::vector<XY>>>;

// SVG drawing: one group (layer) per level, passes in colour, outlines in
// black. Returns false when the file cannot be written.
bool write_svg(const std::string& path, const CurveFile& file, const Outlines& outlines);

// A sheet of one panel per level, highest first: the level's passes in its
// colour over the part's section at the level's height (black) and, for a
// tool with a corner radius, at its tip's height (grey), each panel headed
// by its level, its height and its number of passes, the sheet by the
// title and a legend. Returns false when the file cannot be written.
struct SheetLayers {
    std::string title;
    float corner = 0;        // the tool's corner radius r: the tip lies r below the passes
    Outlines sections;       // the part's section at each level's height
    Outlines tip_sections;   // at the height of the tool's tip (when corner > 0)
};
bool write_level_sheet(const std::string& path, const CurveFile& file, const SheetLayers& layers);

// An RGB raster of the passes of all levels (or of one level when
// level_z is given) over the outlines.
struct Raster {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // width * height * 3
    // Mapping of (x, y) to pixels.
    float x0 = 0, y0 = 0, scale = 1;
    int px(float x) const;
    int py(float y) const;
};
// Pass pixels are coloured by level; outline pixels are black; the rest
// is white.
Raster draw_raster(const CurveFile& file, const Outlines& outlines, int width, const float* level_z = nullptr);
bool write_png(const std::string& path, const Raster& raster);
bool read_png(const std::string& path, Raster& raster);

// Colour of level number k (0-based, in increasing z) and of outlines.
void level_colour(int k, unsigned char rgb[3]);

// The passes as tool n's point list outil<n>.res
// (x, y, z, a separator between passes), flattened at tol, in the work
// zone ($KMRZONE).
void write_point_list(int tool, const CurveFile& file, float tol);

} // namespace curvereader
