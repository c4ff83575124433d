// Pictures of the passes: SVG with one layer per level, and an RGB raster
// written as PNG.
#include "tools/curvereader/curvereader.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

namespace curvereader {

namespace {

// Flattening tolerance of the drawn curves (mm).
constexpr float kDrawTol = 0.01f;
// Margin around the drawing, as a share of the box.
constexpr float kMargin = 0.05f;

// Levels take these colours in ascending order of height, and the list starts again after its
// eighth entry, so the ninth level (index 8) has the colour of the first.
const unsigned char kPalette[][3] = {{220, 40, 40},  {40, 120, 220}, {30, 160, 60},  {200, 120, 0},
                                     {150, 60, 190}, {0, 160, 170},  {180, 160, 0},  {230, 80, 160}};

// Starts inside out (minimum above maximum), so the first point added sets all four sides without
// a special case. A box that never received a point stays inside out, which is what empty() tests.
struct Bounds {
    float xmin = 1e30f, xmax = -1e30f, ymin = 1e30f, ymax = -1e30f;
    void add(const XY& p) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    bool empty() const { return xmin > xmax; }
};

// The distinct heights in ascending order. The set merges only heights that are equal bit for bit
// as numbers, so regions of one level must carry exactly the same z; the drawing functions compare
// z with == for the same reason.
std::vector<float> level_list(const CurveFile& file) {
    std::set<float> z;
    for (const Region& r : file.regions) z.insert(r.z);
    return {z.begin(), z.end()};
}

// Expects a z taken from the list: with levels 5, 10, 15 a z of 10 gives 1. A height not in the
// list gives the index of the next higher level, or the list's size when there is none.
int level_index(const std::vector<float>& levels, float z) {
    return static_cast<int>(std::lower_bound(levels.begin(), levels.end(), z) - levels.begin());
}

// Takes in every level, also when the caller goes on to draw a single one, so pictures of
// different levels of one file share the same frame. Curves are flattened with the tolerance used
// for drawing, so the box fits the very points that get drawn.
Bounds bounds_of(const CurveFile& file, const Outlines& outlines) {
    Bounds b;
    for (const Region& r : file.regions)
        for (const Curve& c : r.curves)
            for (const XY& p : curve_polyline(c, kDrawTol)) b.add(p);
    for (const auto& level : outlines)
        for (const auto& loop : level.second)
            for (const XY& p : loop) b.add(p);
    // With nothing to draw, a unit square stands in, so the callers never compute a size from the
    // 1e30 start values.
    if (b.empty()) b = {0, 1, 0, 1};
    return b;
}

// Pixels outside the raster are dropped, so line() needs no clipping of its own. Rows follow each
// other from the top, three bytes a pixel; the cast to size_t comes first so that the offset is
// not computed in int.
void put(Raster& r, int x, int y, const unsigned char c[3]) {
    if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
    unsigned char* p = &r.rgb[(static_cast<std::size_t>(y) * r.width + x) * 3];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
}

// Bresenham's line in integers for all directions; dy is kept negative so that one error term
// serves both axes. From (0,0) to (3,1): dx = 3, dy = -1, err = 2, and the pixels set are (0,0),
// (1,0), (2,1), (3,1).
void line(Raster& r, const XY& a, const XY& b, const unsigned char c[3]) {
    int x0 = r.px(a.x), y0 = r.py(a.y);
    const int x1 = r.px(b.x), y1 = r.py(b.y);
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
        put(r, x0, y0, c);
        // Tested after the pixel is set, so both ends are drawn and a line from a point to itself
        // still leaves one pixel.
        if (x0 == x1 && y0 == y1) break;
        // Taken once, before either step: the x step changes err, and the y test must still judge
        // the error from before it.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Closes the picture written to tmp and puts it in place of path; false
// (tmp removed) when it could not be written.
bool finish_svg(std::ofstream& out, const std::string& tmp, const std::string& path) {
    // Closing flushes the buffer, so a write error such as a full disk may show only now; the
    // stream has to be tested after the close.
    out.close();
    if (!out) {
        std::remove(tmp.c_str());
        return false;
    }
    // The temporary file lies beside the target, so the rename stays within one directory and the
    // earlier picture remains in place until the new one is complete.
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

// k counts from 0 and must not be negative. All pictures pass the level's index in the ascending
// list, which gives a level the same colour in each of them.
void level_colour(int k, unsigned char rgb[3]) {
    const unsigned char* c = kPalette[k % (sizeof kPalette / sizeof kPalette[0])];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

int Raster::px(float x) const { return static_cast<int>(std::lround((x - x0) * scale)); }
// Rows count downwards while y grows upwards, hence the reversal: y = y0 falls on the bottom row,
// height - 1.
int Raster::py(float y) const { return height - 1 - static_cast<int>(std::lround((y - y0) * scale)); }

// A null level_z draws all levels; otherwise only regions and outlines whose height equals it
// exactly are drawn. The width is in pixels and is raised to 16 when smaller; the height follows
// from the shape of the box.
Raster draw_raster(const CurveFile& file, const Outlines& outlines, int width, const float* level_z) {
    const Bounds b = bounds_of(file, outlines);
    // A drawing that is a single point or a straight line along an axis has no extent in one
    // direction; the lower bound keeps the scale from dividing by zero.
    const float w = std::max(b.xmax - b.xmin, 1e-3f), h = std::max(b.ymax - b.ymin, 1e-3f);
    Raster r;
    r.width = std::max(width, 16);
    // One scale serves both axes, so shapes keep their proportions. A box 100 mm wide with its
    // margins spans 110 mm; at 1101 pixels that gives 10 pixels a mm, and the box's left edge
    // falls on column 50.
    r.scale = (r.width - 1) / (w * (1 + 2 * kMargin));
    r.height = std::max(16, static_cast<int>(std::ceil(h * (1 + 2 * kMargin) * r.scale)) + 1);
    r.x0 = b.xmin - kMargin * w;
    r.y0 = b.ymin - kMargin * h;
    r.rgb.assign(static_cast<std::size_t>(r.width) * r.height * 3, 255);
    const std::vector<float> levels = level_list(file);
    for (const Region& region : file.regions) {
        if (level_z && region.z != *level_z) continue;
        unsigned char c[3];
        // The index comes from the full list of levels, so a level drawn alone keeps the colour it
        // has in the picture of all levels.
        level_colour(level_index(levels, region.z), c);
        for (const Curve& curve : region.curves) {
            const std::vector<XY> pts = curve_polyline(curve, kDrawTol);
            for (std::size_t i = 1; i < pts.size(); ++i) line(r, pts[i - 1], pts[i], c);
            // A curve flattened to one point has no segment for the loop above and would vanish
            // without this.
            if (pts.size() == 1) line(r, pts[0], pts[0], c);
        }
    }
    const unsigned char black[3] = {0, 0, 0};
    // Drawn after the passes, so the black outlines cover them where they meet.
    for (const auto& level : outlines) {
        if (level_z && level.first != *level_z) continue;
        for (const auto& loop : level.second)
            for (std::size_t i = 1; i < loop.size(); ++i) line(r, loop[i - 1], loop[i], black);
    }
    return r;
}

bool write_png(const std::string& path, const Raster& raster) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so a failure in any later call ends in
    // this branch, which frees the structures and removes the partial file. The null tests come
    // first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, raster.width, raster.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < raster.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&raster.rgb[static_cast<std::size_t>(y) * raster.width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last buffered bytes reach the disk here, so the result of the close decides success.
    return std::fclose(f) == 0;
}

// On failure the raster may already be altered: its size is set before the channel check, and a
// read error can leave rows unfilled. Only width, height and rgb are set; the origin and scale
// keep their values.
bool read_png(const std::string& path, Raster& raster) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // These requests bring 16-bit samples down to 8, drop alpha and expand palettes to RGB. They
    // must precede png_read_update_info, which makes the channel count below describe the
    // converted rows.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_expand(png);
    png_read_update_info(png, info);
    raster.width = static_cast<int>(png_get_image_width(png, info));
    raster.height = static_cast<int>(png_get_image_height(png, info));
    // Grey images still have one channel after the expansion and are refused here; the rows below
    // are sized for three bytes a pixel.
    if (png_get_channels(png, info) != 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    raster.rgb.assign(static_cast<std::size_t>(raster.width) * raster.height * 3, 0);
    for (int y = 0; y < raster.height; ++y)
        png_read_row(png, &raster.rgb[static_cast<std::size_t>(y) * raster.width * 3], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

// Coordinates stay in mm, with y negated because SVG's y axis points down. For y from 0 to 100 the
// margins give y0 = -5 and vh = 110, so the view box starts at -105 and ends at 5.
bool write_svg(const std::string& path, const CurveFile& file, const Outlines& outlines) {
    const Bounds b = bounds_of(file, outlines);
    const float w = std::max(b.xmax - b.xmin, 1e-3f), h = std::max(b.ymax - b.ymin, 1e-3f);
    const float x0 = b.xmin - kMargin * w, y0 = b.ymin - kMargin * h;
    const float vw = w * (1 + 2 * kMargin), vh = h * (1 + 2 * kMargin);
    const std::string tmp = path + ".part";
    std::ofstream out(tmp);
    if (!out) return false;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"%.3f %.3f %.3f %.3f\" width=\"800\" "
                  "height=\"%.0f\">\n",
                  x0, -(y0 + vh), vw, vh, 800 * vh / vw);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << buf;
    // The view box is in mm, so the stroke is too; a thousandth of the longer side keeps lines
    // equally fine for small and large parts.
    const float stroke = std::max(vw, vh) / 1000;
    const std::vector<float> levels = level_list(file);
    for (std::size_t k = 0; k < levels.size(); ++k) {
        unsigned char c[3];
        level_colour(static_cast<int>(k), c);
        std::snprintf(buf, sizeof buf,
                      "<g id=\"level-%zu\" data-z=\"%.3f\" fill=\"none\" stroke=\"#%02x%02x%02x\" "
                      "stroke-width=\"%.4f\">\n",
                      k + 1, levels[k], c[0], c[1], c[2], stroke);
        out << buf;
        // Outlines are looked up by the exact height of a level that has regions; those at other
        // heights do not appear here, though draw_raster draws them when no level is chosen.
        auto level_outlines = outlines.find(levels[k]);
        if (level_outlines != outlines.end())
            for (const auto& loop : level_outlines->second) {
                // Its own stroke overrides the group's colour. Outlines are written before the
                // passes, so here the passes lie on top.
                out << "<polyline stroke=\"#000000\" points=\"";
                for (const XY& p : loop) {
                    std::snprintf(buf, sizeof buf, "%.3f,%.3f ", p.x, -p.y);
                    out << buf;
                }
                out << "\"/>\n";
            }
        for (const Region& region : file.regions) {
            if (region.z != levels[k]) continue;
            for (const Curve& curve : region.curves) {
                out << "<polyline points=\"";
                for (const XY& p : curve_polyline(curve, kDrawTol)) {
                    std::snprintf(buf, sizeof buf, "%.3f,%.3f ", p.x, -p.y);
                    out << buf;
                }
                out << "\"/>\n";
            }
        }
        out << "</g>\n";
    }
    out << "</svg>\n";
    return finish_svg(out, tmp, path);
}

namespace {

// Panels of the sheet of levels (SVG pixels).
constexpr float kPanelWidth = 360, kPanelPad = 10, kCaption = 22, kHeader = 78;
constexpr int kPanelColumns = 4;

// Escapes text for use between tags; quotes are left alone, so the result does not suit attribute
// values.
std::string xml_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

} // namespace

bool write_level_sheet(const std::string& path, const CurveFile& file, const SheetLayers& layers) {
    Bounds b = bounds_of(file, layers.sections);
    // bounds_of takes one set of outlines, so the tip sections are added here; they can reach
    // beyond the others and would leave their panel.
    for (const auto& level : layers.tip_sections)
        for (const auto& loop : level.second)
            for (const XY& p : loop) b.add(p);
    const float w = std::max(b.xmax - b.xmin, 1e-3f), h = std::max(b.ymax - b.ymin, 1e-3f);
    // The box's width fills the panel inside its padding, and all panels share this scale. A box
    // of 100 by 50 mm gives 340 / 100 = 3.4 pixels a mm and a panel 170 + 20 + 22 = 212 pixels
    // high.
    const float scale = (kPanelWidth - 2 * kPanelPad) / w;
    const float panel_height = h * scale + 2 * kPanelPad + kCaption;
    std::vector<float> levels = level_list(file);
    // At least one column even without levels, since the row count and the panel positions divide
    // by it. Rows round up: 9 levels in 4 columns give (9 + 3) / 4 = 3.
    const int columns = std::max(1, std::min(kPanelColumns, static_cast<int>(levels.size())));
    const int rows = (static_cast<int>(levels.size()) + columns - 1) / columns;
    const float width = columns * kPanelWidth, height = kHeader + rows * panel_height;

    const std::string tmp = path + ".part";
    std::ofstream out(tmp);
    if (!out) return false;
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" "
                  "font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                  width, height, width, height);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << buf;
    // Title and legend.
    std::snprintf(buf, sizeof buf, "<text x=\"10\" y=\"20\" font-size=\"15\">%s: %zu levels</text>\n",
                  xml_text(layers.title).c_str(), levels.size());
    out << buf;
    unsigned char first[3];
    level_colour(0, first);
    std::snprintf(buf, sizeof buf,
                  "<line x1=\"10\" y1=\"38\" x2=\"40\" y2=\"38\" stroke=\"#%02x%02x%02x\" stroke-width=\"1.5\"/>"
                  "<text x=\"48\" y=\"42\">passes of the level, at the height of the tool's corner centre "
                  "(one colour a level)</text>\n"
                  "<line x1=\"10\" y1=\"54\" x2=\"40\" y2=\"54\" stroke=\"#000000\" stroke-width=\"1\"/>"
                  "<text x=\"48\" y=\"58\">the part's section at the level's height</text>\n",
                  first[0], first[1], first[2]);
    out << buf;
    if (layers.corner > 0) {
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"10\" y1=\"70\" x2=\"40\" y2=\"70\" stroke=\"#999999\" stroke-width=\"1\" "
                      "stroke-dasharray=\"4 2\"/><text x=\"48\" y=\"74\">the part's section at the tool tip's "
                      "height (the level less r = %g)</text>\n",
                      layers.corner);
        out << buf;
    }
    // Maps mm to the sheet, with ox, oy the top left corner of a panel's drawing area; subtracting
    // from ymax turns y downwards. Stroke and dashes come from the group the caller has opened.
    auto polyline = [&](const std::vector<XY>& pts, float ox, float oy) {
        out << "<polyline points=\"";
        for (const XY& p : pts) {
            std::snprintf(buf, sizeof buf, "%.2f,%.2f ", ox + (p.x - b.xmin) * scale, oy + (b.ymax - p.y) * scale);
            out << buf;
        }
        out << "\"/>\n";
    };
    // Highest level first, as the tool goes down.
    for (std::size_t k = 0; k < levels.size(); ++k) {
        // k is the place on the sheet, index the place in the ascending list. Of three levels the
        // highest has k = 0 and index 2: its caption says level 1 of 3, while its id is level-3
        // and its colour the third, as in write_svg.
        const std::size_t index = levels.size() - 1 - k;
        const float z = levels[index];
        const float px = static_cast<float>(k % columns) * kPanelWidth;
        const float py = kHeader + static_cast<float>(k / columns) * panel_height;
        const float ox = px + kPanelPad, oy = py + kCaption + kPanelPad;
        int passes = 0;
        for (const Region& r : file.regions)
            if (r.z == z) passes += static_cast<int>(r.curves.size());
        std::snprintf(buf, sizeof buf,
                      "<g id=\"level-%zu\" data-z=\"%.3f\">\n<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" "
                      "fill=\"none\" stroke=\"#cccccc\"/>\n<text x=\"%.1f\" y=\"%.1f\">level %zu of %zu: z %.3f, "
                      "%d passes</text>\n",
                      index + 1, z, px + 2, py + 2, kPanelWidth - 4, panel_height - 4, px + 8, py + 18, k + 1,
                      levels.size(), z, passes);
        out << buf;
        // Later groups paint over earlier ones: first the dashed tip section, then the section at
        // the level, and the passes on top. A level without an entry in either map just lacks that
        // layer.
        const auto tip = layers.tip_sections.find(z);
        if (tip != layers.tip_sections.end()) {
            out << "<g fill=\"none\" stroke=\"#999999\" stroke-width=\"1\" stroke-dasharray=\"4 2\">\n";
            for (const auto& loop : tip->second) polyline(loop, ox, oy);
            out << "</g>\n";
        }
        const auto section = layers.sections.find(z);
        if (section != layers.sections.end()) {
            out << "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"1\">\n";
            for (const auto& loop : section->second) polyline(loop, ox, oy);
            out << "</g>\n";
        }
        unsigned char c[3];
        level_colour(static_cast<int>(index), c);
        std::snprintf(buf, sizeof buf, "<g fill=\"none\" stroke=\"#%02x%02x%02x\" stroke-width=\"1\">\n", c[0], c[1],
                      c[2]);
        out << buf;
        for (const Region& r : file.regions)
            if (r.z == z)
                for (const Curve& curve : r.curves) polyline(curve_polyline(curve, kDrawTol), ox, oy);
        out << "</g>\n</g>\n";
    }
    out << "</svg>\n";
    return finish_svg(out, tmp, path);
}

} // namespace curvereader
