// The curve-file reader on curve files built byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/chain/passes/zone_fixture.h"
#include "tools/curvereader/curvereader.h"

using namespace curvereader;

namespace {

// A curve file assembled from tagged records, in either byte order.
class Bytes {
public:
    // Every file starts with the word 256, from which the reader can tell the byte order: it is
    // stored as 00 01 00 00 in little-endian order and as 00 00 01 00 in big-endian order.
    explicit Bytes(bool big_endian = false) : big_(big_endian) { word(256); }
    // A tag is a single byte and so is the same in both byte orders. Like the other writers it
    // returns the object, which lets whole records be chained.
    Bytes& tag(char t) {
        s_ += t;
        return *this;
    }
    // Copying the bits keeps negative values intact: -1 is written as four ff bytes.
    Bytes& i(std::int32_t v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return word(u);
    }
    Bytes& f(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        return word(u);
    }
    // Shorthands for whole records.
    Bytes& n(float z, int mode) { return tag('n').f(z).i(mode); }
    Bytes& b(float x, float y) { return tag('b').f(x).f(y); }
    Bytes& c(int k, int s) { return tag('c').i(k).i(s); }
    // Opens a rest curve in the place of a 'c' record; a 'd' record follows it in the same way.
    Bytes& r() { return tag('r').i(0).i(0); }
    Bytes& d(int v) { return tag('d').i(v); }
    // Opens a segment of v control points, which the following p calls must supply: 2 for a
    // straight line, 4 for a cubic. The reader refuses an order of 3.
    Bytes& m(int v) { return tag('m').i(v); }
    Bytes& p(float x, float y) { return tag('p').f(x).f(y); }
    // Ends a curve with its tolerance, which the reader returns as tol. The plain name f is
    // already taken by the float writer.
    Bytes& fit(float t) { return tag('f').f(t); }
    // Closes the region opened by n. Its mode is separate from the one given there and comes back
    // as end_mode.
    Bytes& e(float z, int mode) { return tag('e').f(z).i(mode); }
    const std::string& str() const { return s_; }

private:
    // Takes the bytes out by shifting the value, so the result does not depend on the machine's
    // own byte order. For k = 0 the shift is 24 in big-endian order, giving the highest byte
    // first, and 0 in little-endian order, giving the lowest.
    Bytes& word(std::uint32_t u) {
        for (int k = 0; k < 4; ++k) s_ += static_cast<char>((u >> (big_ ? 24 - 8 * k : 8 * k)) & 0xff);
        return *this;
    }
    bool big_;
    std::string s_;
};

// Two levels: a square pass and a rest curve at z = -5, a cubic at -10.
Bytes sample(bool big_endian = false) {
    Bytes x(big_endian);
    x.n(-5, 3).b(1, 2);
    x.c(0, 0).d(1);
    // Four straight segments, each repeating the end point of the one before, so the square counts
    // as 8 points.
    x.m(2).p(0, 0).p(10, 0).m(2).p(10, 0).p(10, 10).m(2).p(10, 10).p(0, 10).m(2).p(0, 10).p(0, 0);
    x.fit(0.025f);
    x.r().d(1).m(2).p(2, 2).p(3, 3).fit(0.025f);
    // The closing mode 2 differs from the opening mode 3, so a reader that mixed up the two would
    // be noticed.
    x.e(-5, 2);
    // This start point lies far from the curves. The summary's xmax of 10 shows that start points
    // do not widen the box.
    x.n(-10, 1).b(99999, 99999);
    x.c(0, 1).d(-1).m(4).p(0, 0).p(0, 5).p(5, 5).p(5, 0).fit(0.01f);
    x.e(-10, 1);
    return x;
}

std::string write_bytes(const kmrtest::TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("qmt.bin");
    kmrtest::write_file(path, bytes);
    return path;
}

} // namespace

TEST(CurveReader, ReadsRegionsCurvesAndSegmentsInEitherByteOrder) {
    // The same records are written in both byte orders and must give the same values.
    for (bool big : {false, true}) {
        kmrtest::TempDir dir;
        CurveFile f;
        std::string error;
        ASSERT_TRUE(read_curve_file(write_bytes(dir, sample(big).str()), f, error)) << error;
        ASSERT_EQ(f.regions.size(), 2u);
        const Region& a = f.regions[0];
        EXPECT_EQ(a.z, -5);
        EXPECT_EQ(a.mode_value, 3);
        EXPECT_EQ(a.end_mode, 2);
        EXPECT_EQ(a.start.x, 1);
        EXPECT_EQ(a.start.y, 2);
        ASSERT_EQ(a.curves.size(), 2u);
        EXPECT_FALSE(a.curves[0].rest);
        EXPECT_TRUE(a.curves[1].rest);
        EXPECT_EQ(a.curves[0].segments.size(), 4u);
        EXPECT_EQ(a.curves[0].tol, 0.025f);
        const Curve& cubic = f.regions[1].curves[0];
        EXPECT_EQ(cubic.sub, 1);
        EXPECT_EQ(cubic.d, -1);
        ASSERT_EQ(cubic.segments.size(), 1u);
        EXPECT_EQ(cubic.segments[0].order, 4);
        EXPECT_EQ(cubic.segments[0].points[2].x, 5);
        // The flattened cubic starts and ends at its end control points and
        // bulges towards the inner ones (its middle at y = 3.75).
        const auto line = curve_polyline(cubic, 0.001f);
        // More points than the four control points show that the curve was really subdivided.
        ASSERT_GT(line.size(), 4u);
        EXPECT_EQ(line.front().x, 0);
        EXPECT_EQ(line.back().x, 5);
        float top = 0;
        for (const XY& p : line) top = std::max(top, p.y);
        // At the middle of a cubic the control points weigh 1/8, 3/8, 3/8 and 1/8, so y = (0 + 3 *
        // 5 + 3 * 5 + 0) / 8 = 3.75.
        EXPECT_NEAR(top, 3.75f, 0.01f);

        const Summary s = summarize(f);
        EXPECT_EQ(s.levels, 2);
        EXPECT_EQ(s.regions, 2);
        // The rest curve is included in this count: square, rest curve and cubic.
        EXPECT_EQ(s.curves, 3);
        EXPECT_EQ(s.rest_curves, 1);
        // Four sides of the square, one rest segment and one cubic.
        EXPECT_EQ(s.segments, 6);
        // Points shared by neighbouring segments count twice: 8 for the square, 2 for the rest
        // curve, 4 for the cubic.
        EXPECT_EQ(s.points, 8 + 2 + 4);
        EXPECT_EQ(s.xmin, 0);
        EXPECT_EQ(s.xmax, 10);
        EXPECT_EQ(s.ymax, 10);
        EXPECT_NE(summary_text(s).find("box of the passes: x 0.000 .. 10.000, y 0.000 .. 10.000\n"),
                  std::string::npos);
    }
}

TEST(CurveReader, RefusesFilesThatBreakTheGrammar) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const std::string word = Bytes().str();
    // Each case is well formed up to its last record or two, so that the named fault is the first
    // one met. The message is only a fragment to be found in the reader's error text.
    const Case cases[] = {
        {"no b after n", Bytes().n(0, 3).c(0, 0).str(), "'b' expected"},
        {"no d after c", Bytes().n(0, 3).b(0, 0).c(0, 0).m(2).str(), "'d' expected"},
        {"control point outside a segment", Bytes().n(0, 3).b(0, 0).c(0, 0).d(1).p(1, 1).str(), "control point"},
        {"short segment", Bytes().n(0, 3).b(0, 0).c(0, 0).d(1).m(4).p(0, 0).fit(0.01f).str(), "short"},
        {"bad order", Bytes().n(0, 3).b(0, 0).c(0, 0).d(1).m(3).str(), "order"},
        {"curve in a curve", Bytes().n(0, 3).b(0, 0).c(0, 0).d(1).c(0, 0).str(), "inside a curve"},
        {"region not closed", Bytes().n(0, 3).b(0, 0).str(), "not closed"},
        {"region in a region", Bytes().n(0, 3).b(0, 0).n(0, 3).str(), "inside a region"},
        {"unknown tag", Bytes().n(0, 3).b(0, 0).tag('x').str(), "unknown tag"},
        {"no byte-order word", std::string("ab"), "byte-order"},
    };
    for (const Case& c : cases) {
        kmrtest::TempDir dir;
        CurveFile f;
        std::string error;
        EXPECT_FALSE(read_curve_file(write_bytes(dir, c.bytes), f, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // An empty curve file (the word only) holds no region.
    kmrtest::TempDir dir;
    CurveFile f;
    std::string error;
    EXPECT_TRUE(read_curve_file(write_bytes(dir, word), f, error)) << error;
    EXPECT_TRUE(f.regions.empty());
    EXPECT_FALSE(read_curve_file(dir.file("missing.bin"), f, error));
}

TEST(CurveReader, PicturesShowEachLevelWithItsOutline) {
    kmrtest::TempDir dir;
    CurveFile f;
    std::string error;
    ASSERT_TRUE(read_curve_file(write_bytes(dir, sample().str()), f, error)) << error;
    Outlines outlines;
    // Outlines are looked up by level height, so the key -5 has to match the region's z. The ring
    // lies 2 outside the square and repeats its first point to close; the level at -10 has no
    // outline.
    outlines[-5].push_back({{-2, -2}, {12, -2}, {12, 12}, {-2, 12}, {-2, -2}});
    // SVG: one layer per level, in increasing z, with the outline in black.
    ASSERT_TRUE(write_svg(dir.file("p.svg"), f, outlines));
    const std::string svg = kmrtest::read_file(dir.file("p.svg"));
    // Layers are numbered by height and not by file order: -10 comes second in the file but is
    // level 1.
    EXPECT_NE(svg.find("<g id=\"level-1\" data-z=\"-10.000\""), std::string::npos);
    EXPECT_NE(svg.find("<g id=\"level-2\" data-z=\"-5.000\""), std::string::npos);
    EXPECT_EQ(svg.find("level-3"), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#000000\""), std::string::npos);
    EXPECT_NE(svg.rfind("</svg>\n"), std::string::npos);
    // PNG, read back: the square pass in level 2's colour, the outline black,
    // the inside of the square white.
    const Raster drawn = draw_raster(f, outlines, 200);
    ASSERT_TRUE(write_png(dir.file("p.png"), drawn));
    Raster png;
    ASSERT_TRUE(read_png(dir.file("p.png"), png));
    ASSERT_EQ(png.width, drawn.width);
    ASSERT_EQ(png.height, drawn.height);
    // Finds the colour at a position in part coordinates. The mapping comes from the drawn raster
    // and the bytes from the file read back, which is valid because both sizes were asserted
    // equal. Pixels are stored row by row, three bytes each.
    auto pixel = [&](float x, float y) {
        const unsigned char* p = &png.rgb[(static_cast<std::size_t>(drawn.py(y)) * png.width + drawn.px(x)) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    unsigned char c[3];
    // The colour index counts from 0, so 1 is the second level from below, the one at z = -5.
    level_colour(1, c);
    // The probes lie on the square's right side, on the outline's left side, and inside the square
    // away from other curves: the rest curve ends at (3, 3) and the cubic stays within x = 5 and y
    // = 3.75.
    EXPECT_EQ(pixel(10, 7), (std::vector<int>{c[0], c[1], c[2]}));
    EXPECT_EQ(pixel(-2, 7), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(7, 8), (std::vector<int>{255, 255, 255}));
    EXPECT_FALSE(write_png(dir.file("no/such/dir/p.png"), drawn));
}

TEST(CurveReader, ProgramPrintsTheSummaryAndWritesThePointList) {
    passfix::Zone zone;
    const std::string bin = zone.tmp("qmt.bin");
    kmrtest::write_file(bin, sample().str());
    const auto r = passfix::run_program(passfix::build_path("tools/curvereader/curvereader"),
                                        {bin, "--png", zone.dir() + "/p.png", "--res", "3"}, zone.dir(), zone.env());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("levels: 2\nregions: 2\ncurves: 3 (rest-material curves: 1)\n"), std::string::npos)
        << r.output;
    EXPECT_TRUE(std::filesystem::exists(zone.dir() + "/p.png"));
    // outil3.res in the work zone: the header, the start marker, the points
    // of every pass with their level's z, a separator between passes.
    std::istringstream res(kmrtest::read_file(zone.dir() + "/zone/outil3.res"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(res, line)) lines.push_back(line);
    // Must stop the test when it fails, as the lines below are indexed directly.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "     2.000         0         0     0\r");  // the four fields collcheck reads
    // The first three fields are 10 characters wide each, so the marker starts at position 30. The
    // \r stays because getline removes only the \n.
    EXPECT_EQ(lines[1].substr(30), " -1004\r");
    EXPECT_EQ(lines[2], "     0.000     0.000    -5.000 -1003\r");
    int separators = 0;
    for (const std::string& l : lines) separators += l.find("  9999\r") != std::string::npos;
    // Three passes, the rest curve included, have two gaps between them.
    EXPECT_EQ(separators, 2);
    // A broken file: a message and a failure status.
    kmrtest::write_file(bin, Bytes().n(0, 3).str());
    const auto bad = passfix::run_program(passfix::build_path("tools/curvereader/curvereader"), {bin}, zone.dir(),
                                          zone.env());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("curvereader: "), std::string::npos);
}
