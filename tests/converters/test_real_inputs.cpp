// The converters on real inputs: the sample ISO programs of a CNC package
// (fetched and unpacked by tools/setup/fetch-test-inputs, never installed)
// and the glyph outlines of an installed font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "surface/discretise.h"
#include "tests/converters/support_curves.h"
#include "tests/converters/support_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using kmrtest::P3;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The chord tolerance handed to trtcrv, and also the bound on how far a curve may lie from the
// path curvepts writes. check_curvepts compares both sets of points one by one, which works as
// long as this value matches the tolerance curvepts itself uses.
constexpr float kCurveptsTol = 0.01f;
// A written coordinate is the point rounded to three decimals.
const double kOnCurve = 0.0005 * std::sqrt(3.0) + 1e-4;
constexpr double kIsoAgreement = 0.005;   // times the scale
constexpr double kInch = 25.4;

const char* const kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf"};

// The folder of the sample programs, or "" with the reason.
std::string sample_programs(std::string& why) {
    // Kept for the life of the process, so the script runs once however many tests ask, and each
    // later test gets the same folder or the same reason for skipping.
    static std::string cached, reason;
    static bool done = false;
    if (!done) {
        // Set before the attempt, so a failed fetch is not tried again by the next test.
        done = true;
        // The default cache, shared with tools/setup/install-deps.
        std::string cmd = std::string("'") + KMR_SOURCE_DIR + "/tools/setup/fetch-test-inputs' 2>&1";
        // Standard error is merged into the output, so the text read is either the folder's path
        // or the error report. If popen fails, the read loop is passed over and the status stays
        // -1, which ends in the reason branch.
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        int st = p ? pclose(p) : -1;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        // The whole output, less its line ends, must be one existing folder. An extra line of
        // output makes the test for a folder fail even on exit status 0, and the text then becomes
        // the reason.
        if (st == 0 && fs::is_directory(out)) cached = out;
        else reason = out.empty() ? "fetch-test-inputs failed" : out;
    }
    why = reason;
    return cached;
}

// Finds the programs at any depth, taking ".NGC" and ".ngc" alike. The list is sorted because
// directory iteration has no fixed order, and sorted names keep runs and their messages
// comparable.
std::vector<fs::path> iso_programs(const std::string& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".ngc" || ext == ".nc") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Accepts LF and CR LF line ends: "a\r\nb" gives "a" and "b". A line end at the close of the text
// adds no empty line, which matters to read_iso_list, where each line counts as a record.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Drops parenthesised text, counting nested parentheses: "G1 (a(b)c) X2" keeps "G1", both blanks
// and "X2". A comment left open runs to the end of its line and not into the next one. A ")" with
// no opening stays in the result, and so makes plain_upper_case refuse the text.
std::string strip_comments(const std::string& line) {
    std::string out;
    int depth = 0;
    for (char c : line) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (depth == 0) out += c;
    }
    return out;
}

// Plain upper-case ISO: outside comments only upper-case letters, digits,
// signs, points, blanks and "%".
bool plain_upper_case(const std::string& text) {
    // One character outside the set, such as ";", "#" or "[", drops the whole program from the
    // record by record check.
    for (const std::string& line : text_lines(text))
        for (char c : strip_comments(line))
            if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
                  c == '.' || c == '+' || c == '-' || c == ' ' || c == '\t' || c == '%'))
                return false;
    return true;
}

// A row of the isopts list. Code -1003 marks a point, with its coordinates already scaled; the
// rows with -1004 and 9999 carry 99999 in place of coordinates.
struct IsoRecord {
    double x, y, z;
    int code;
};

// The records isopts writes for a program, computed here on their own: the
// first of each word letter, its number from the digits, points and minus
// signs that follow, modal values, G9 blocks.
std::vector<IsoRecord> expected_iso_records(const std::string& text, double scale) {
    // Marks an axis the program has not given yet. Comparing it exactly works because the value is
    // assigned and compared before scaling.
    const double unknown = 99999.0;
    std::vector<IsoRecord> out{{unknown, unknown, unknown, -1004}};
    // G starts at 1, so coordinates ahead of the first G word already count as a move.
    std::map<char, double> v{{'G', 1.0}, {'X', unknown}, {'Y', unknown}, {'Z', unknown}, {'F', 0.0}};
    bool g9 = false;
    double g9x = unknown, g9y = unknown, g9z = unknown;
    for (std::string line : text_lines(text)) {
        // Words past the 80th character have no effect on the expected records.
        if (line.size() > 80) line.resize(80);
        // A bracket or parenthesis anywhere discards the entire line, including words in front of
        // it, and the modal values stay as they were.
        if (line.find_first_of("[(") != std::string::npos) continue;
        std::size_t last = line.find_last_not_of(' ');
        bool move = false;
        // Takes the first of each letter, so "G90 G1" sets G to 90. Blanks inside a number are
        // skipped and plus signs dropped: "X1 0.5Y-+2" gives X 10.5 and Y -2. A letter with no
        // digits after it gives 0.
        for (char w : std::string("GXYZF")) {
            std::size_t at = line.find(w);
            if (at == std::string::npos) continue;
            std::string num;
            for (std::size_t i = at + 1; last != std::string::npos && i <= last; ++i) {
                char c = line[i];
                if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ' ' || c == '+' || c == '-')) break;
                if (c != ' ' && c != '+') num += c;
            }
            v[w] = std::strtod(num.c_str(), nullptr);
            // F counts as a move as well, so a line with nothing but a feed repeats the current
            // point.
            if (w != 'G') move = true;
        }
        // A run of G9 lines gives one 9999 record at its start and one point, its last position,
        // once another G follows. After "X1Y1Z1", the lines "G9X2", "X3", "G1X4" add 9999, then
        // (3,1,1), then (4,1,1). The held point must go out before the new move to keep this
        // order.
        if (v['G'] != 9.0) {
            if (g9) {
                out.push_back({g9x * scale, g9y * scale, g9z * scale, -1003});
                g9 = false;
            }
            if (move && v['X'] != unknown && v['Y'] != unknown && v['Z'] != unknown)
                out.push_back({v['X'] * scale, v['Y'] * scale, v['Z'] * scale, -1003});
        } else {
            if (!g9) out.push_back({unknown, unknown, unknown, 9999});
            g9 = true;
            g9x = v['X'];
            g9y = v['Y'];
            g9z = v['Z'];
        }
    }
    // A program that ends inside a G9 run closes with the held point instead of the 9999 record.
    if (g9) out.push_back({g9x * scale, g9y * scale, g9z * scale, -1003});
    else out.push_back({unknown, unknown, unknown, 9999});
    return out;
}

std::vector<IsoRecord> read_iso_list(const std::string& text) {
    std::vector<IsoRecord> out;
    std::vector<std::string> lines = text_lines(text);
    // Starts at 1 to pass over the heading line. A row that can't be parsed leaves code 0, which
    // matches none of the expected codes and so fails the comparison.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        IsoRecord r{};
        std::istringstream f(lines[i]);
        f >> r.x >> r.y >> r.z >> r.code;
        out.push_back(r);
    }
    return out;
}

RunResult run_isopts(const kmrtest::TempDir& dir, const std::string& program_text, const std::string& scale,
                     std::string& list) {
    kmrtest::write_file(dir.file("prog.ngc"), program_text);
    // The folder is reused from program to program, so a list left by the previous run must go, or
    // a run that wrote nothing would be judged by it.
    fs::remove(dir.file("prog.res"));
    // isopts asks for the program's name, the list's name and the scale on standard input, in this
    // order.
    RunResult r = run_program("converters/isopts", {}, dir.path(), "prog.ngc\nprog.res\n" + scale + "\n");
    list = kmrtest::read_file(dir.file("prog.res"));
    return r;
}

TEST(RealInputs, IsoptsReadsEverySampleProgram) {
    std::string why;
    std::string root = sample_programs(why);
    if (root.empty()) GTEST_SKIP() << "no package source reachable for the sample ISO programs: " << why;
    std::vector<fs::path> programs = iso_programs(root);
    // Guards against a package that was only partly unpacked, with which the loop would pass after
    // checking next to nothing.
    ASSERT_GT(programs.size(), 50u);
    kmrtest::TempDir dir;
    int plain = 0, completed = 0, refused = 0;
    for (const fs::path& p : programs) {
        std::string text = kmrtest::read_file(p.string());
        std::string list;
        RunResult r = run_isopts(dir, text, "1", list);
        std::string name = p.lexically_relative(root).string();
        // Refusing a number is an accepted ending, with status 1 and a report; being ended by a
        // signal is not.
        ASSERT_EQ(r.signal, 0) << name;
        ASSERT_TRUE(r.status == 0 || r.status == 1) << name << " status " << r.status;
        if (r.status == 0) {
            ++completed;
            EXPECT_NE(r.out.find("Translation complete"), std::string::npos) << name;
        } else {
            // A number "(F20.0)" refuses ends through the runtime's report.
            ++refused;
            EXPECT_NE(r.err.find("Run-time error"), std::string::npos) << name << ": " << r.err;
        }
        // The expected records are worked out for upper-case words alone, so other programs get no
        // further than the check of how they ended.
        if (!plain_upper_case(text)) continue;
        ++plain;
        for (const char* scale : {"1", "25.4"}) {
            double s = std::atof(scale);
            r = run_isopts(dir, text, scale, list);
            // A plain program has to be translated, so the ending with status 1 accepted above is
            // a failure here.
            ASSERT_EQ(r.status, 0) << name;
            std::vector<IsoRecord> got = read_iso_list(list), want = expected_iso_records(text, s);
            // Must stop the test on a difference, because the loop below indexes both lists with
            // one counter.
            ASSERT_EQ(got.size(), want.size()) << name << " at scale " << scale;
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].code, want[i].code) << name << " record " << i;
                // The other codes hold marker values rather than a position.
                if (want[i].code != -1003) continue;
                EXPECT_NEAR(got[i].x, want[i].x, kIsoAgreement * s) << name << " record " << i;
                EXPECT_NEAR(got[i].y, want[i].y, kIsoAgreement * s) << name << " record " << i;
                EXPECT_NEAR(got[i].z, want[i].z, kIsoAgreement * s) << name << " record " << i;
            }
        }
    }
    // Keeps the record check from passing just because no program got through the filter.
    EXPECT_GE(plain, 3);
    std::cout << programs.size() << " sample programs: " << completed << " translated, " << refused
              << " ended by the runtime on a number; " << plain << " in plain upper case checked record by record\n";
}

// ---- curvepts on real curves

struct CurveptsCheck {
    // Worst distances over the curves checked: written points from their curve, the curve from its
    // path, and the library's unrounded points from the curve. A curve whose number of points
    // differs from the library's adds nothing to these figures.
    double off_curve = 0, stray = 0, exact_off_curve = 0;
    std::size_t points = 0;
};

// The library's own points for the kmr text, as curvepts links it.
std::vector<P3> library_points(const std::string& kmr, bool refine) {
    // The variant and the refinement switch are settings that outlast the call, so they are set
    // ahead of trtcrv, and refinement is turned back on afterwards for whatever runs next in the
    // process.
    use_curvepts_variant();
    set_chord_refinement(refine);
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("limit.kmr"), kmr);
    // Three reals for each of the 200000 points that trtcrv is told it may write; both numbers
    // have to change together.
    std::vector<float> xyz(3 * 200000);
    int count = 0, status = 0;
    trtcrv(1.0f, dir.file("limit.kmr"), 200000, xyz.data(), count, kCurveptsTol, status);
    set_chord_refinement(true);
    std::vector<P3> out;
    for (int i = 0; i < count; ++i) out.push_back({xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]});
    return out;
}

// A point with x of 90000 or more is a separator between paths and is dropped. With S as
// separator, A B S C S gives {A, B} and {C}: the empty path opened by the last S is removed. An
// empty list gives no paths.
std::vector<std::vector<P3>> split_paths(const std::vector<P3>& points) {
    std::vector<std::vector<P3>> paths(1);
    for (const P3& p : points) {
        if (p[0] >= 90000) paths.emplace_back();
        else paths.back().push_back(p);
    }
    if (paths.back().empty()) paths.pop_back();
    return paths;
}

// Runs curvepts on the kmr text and checks every path against its entity:
// each record is the library's point rounded to three decimals (so within
// 0.0005 of it in each coordinate), each library point lies on the true
// curve within the 32-bit reals' reach, and the curve strays from the path
// by at most the chord tolerance (plus the rounding).
CurveptsCheck check_curvepts(const std::string& kmr, const std::string& what) {
    std::vector<std::vector<P3>> exact = split_paths(library_points(kmr, true));
    std::vector<kmrtest::TrueCurve> curves = kmrtest::parse_kmr(kmr);
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("limit.kmr"), kmr);
    RunResult r = run_program("converters/curvepts", {}, dir.path(), "");
    EXPECT_EQ(r.status, 0) << what << r.out << r.err;
    kmrtest::PointList pl = kmrtest::parse_point_list(kmrtest::read_file(dir.file("limit.res")));
    EXPECT_TRUE(pl.widths_ok) << what;
    // Curves shorter than 0.003 are expected to have no path, so they are left out to let path i
    // stand for curve i. The pointers refer into curves, which must not change while they are in
    // use.
    std::vector<const kmrtest::TrueCurve*> kept;
    for (const auto& c : curves)
        if (c.length >= 0.003) kept.push_back(&c);
    CurveptsCheck out;
    EXPECT_EQ(pl.paths.size(), kept.size()) << what;
    for (std::size_t i = 0; i < std::min(pl.paths.size(), kept.size()); ++i) {
        const kmrtest::TrueCurve& c = *kept[i];
        kmrtest::PolylineFit fit = kmrtest::fit_path(c, pl.paths[i]);
        // Rounding moves each coordinate by up to 0.0005, so a point by up to 0.0005 times the
        // root of 3, about 0.00087; with the 1e-4 allowed before rounding, the bound is about
        // 0.00097.
        EXPECT_LE(fit.off_curve, kOnCurve) << what << " curve " << i;
        EXPECT_LT(i, exact.size());
        // The comparison below indexes both paths with j, so a difference in number is reported
        // and the curve left there.
        if (i >= exact.size() || exact[i].size() != pl.paths[i].size()) {
            ADD_FAILURE() << what << " curve " << i << ": the library's points differ in number";
            continue;
        }
        double exact_off = kmrtest::fit_path(c, exact[i]).off_curve;
        EXPECT_LE(exact_off, 1e-4) << what << " curve " << i;
        for (std::size_t j = 0; j < exact[i].size(); ++j)
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::fabs(pl.paths[i][j][k] - exact[i][j][k]), 0.0005 + 1e-5) << what << " curve " << i;
        out.exact_off_curve = std::max(out.exact_off_curve, exact_off);
        // The path is made of rounded points, so the rounding is added to the chord tolerance:
        // 0.01 + 0.00097.
        EXPECT_LE(fit.stray, kCurveptsTol + kOnCurve) << what << " curve " << i;
        out.off_curve = std::max(out.off_curve, fit.off_curve);
        out.stray = std::max(out.stray, fit.stray);
        out.points += pl.paths[i].size();
    }
    return out;
}

// The worst chord error of the library's own points (as curvepts links it),
// with or without the chord checks.
double library_stray(const std::string& kmr, bool refine, std::size_t& points) {
    std::vector<P3> all = library_points(kmr, refine);
    std::vector<std::vector<P3>> paths = split_paths(all);
    // Counted before splitting, so the printed number includes the separator points.
    points = all.size();
    std::vector<kmrtest::TrueCurve> curves = kmrtest::parse_kmr(kmr);
    double worst = 0;
    std::size_t p = 0;
    for (const auto& c : curves) {
        // Must use the same limit as check_curvepts. Here p moves on just for curves that have a
        // path; counting a short curve would measure each later one against the wrong path.
        if (c.length < 0.003) continue;
        if (p >= paths.size()) break;
        worst = std::max(worst, kmrtest::fit_path(c, paths[p]).stray);
        ++p;
    }
    return worst;
}

void report_before_after(const std::string& what, const std::string& kmr) {
    std::size_t before_n = 0, after_n = 0;
    double before = library_stray(kmr, false, before_n);
    double after = library_stray(kmr, true, after_n);
    // The bound applies to the refined points; the error without refinement is printed for
    // comparison and may exceed it.
    EXPECT_LE(after, kCurveptsTol + 1e-4) << what;
    std::cout << what << ": worst chord error " << before << " with the measure alone (" << before_n
              << " points), " << after << " with the chord checks (" << after_n << " points)\n";
}

TEST(RealInputs, CurveptsOnGlyphOutlines) {
    if (!fs::exists(build_path("tools/glyphs/glyphs")))
        GTEST_SKIP() << "the glyph outline tool was not built (FreeType missing: libfreetype-dev)";
    for (const char* font : kFonts) {
        // Skipping leaves the whole test, so if the first font is missing the second is not tried
        // either.
        if (!fs::exists(font)) GTEST_SKIP() << "font " << font << " is not installed (fonts-dejavu-core)";
        kmrtest::TempDir dir;
        std::string out = dir.file("glyphs.kmr");
        RunResult g = run_program("tools/glyphs/glyphs",
                                  {"--font", font, "--text", "Sg&@8Qe%Rw", "--out", out, "--height", "100"},
                                  dir.path(), "");
        ASSERT_EQ(g.status, 0) << g.err;
        std::string kmr = kmrtest::read_file(out);
        // Both entity kinds, 6 and 22, must be present, or the check could pass without having met
        // one of them.
        ASSERT_NE(kmr.find(" 1 6 "), std::string::npos);
        ASSERT_NE(kmr.find(" 1 22 "), std::string::npos);
        CurveptsCheck c = check_curvepts(kmr, font);
        std::cout << font << ": " << c.points << " points, farthest from its outline " << c.off_curve
                  << " as written, " << c.exact_off_curve << " before rounding"
                  << ", outline farthest from the path " << c.stray << "\n";
        report_before_after(std::string("glyphs of ") + fs::path(font).filename().string(), kmr);
    }
}

// The moves and arcs of a real ISO program (in inches, written in mm):
// straight moves as polylines, arcs in the XY plane as arcs.
std::string iso_moves_as_kmr(const std::string& text, std::string* straight_iso, std::string* straight_kmr) {
    std::string kmr;
    std::vector<P3> run;
    // NaN marks an axis with no value yet. No position is used as a start until all three are
    // known.
    double pos[3] = {NAN, NAN, NAN};
    int motion = 0;
    // Writes the gathered straight moves as one polyline. A lone point is dropped, since a
    // polyline needs two.
    auto flush = [&]() {
        if (run.size() >= 2) kmr += kmrtest::kmr_polyline(run);
        run.clear();
    };
    std::vector<P3> all_straight;
    for (const std::string& raw : text_lines(text)) {
        std::string line = strip_comments(raw);
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::toupper(c); });
        std::map<char, double> w;
        std::vector<int> gs;
        // Reads a number after each letter. A repeated letter keeps its last value, unlike in
        // expected_iso_records, but every G is kept, because a line such as "G90 G1" holds several
        // that matter.
        for (std::size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (!std::isalpha(static_cast<unsigned char>(c))) continue;
            char* end = nullptr;
            double value = std::strtod(line.c_str() + i + 1, &end);
            if (c == 'G') gs.push_back(static_cast<int>(std::lround(value)));
            else w[c] = value;
        }
        // Motion is modal, so a line without G0 to G3 goes on with the last one; codes such as G17
        // or G90 leave it alone.
        for (int g : gs)
            if (g >= 0 && g <= 3) motion = g;
        double next[3] = {pos[0], pos[1], pos[2]};
        bool moved = false;
        for (int k = 0; k < 3; ++k)
            if (w.count(static_cast<char>('X' + k))) {
                next[k] = w[static_cast<char>('X' + k)] * kInch;
                moved = true;
            }
        if (!moved) continue;
        bool known = !std::isnan(pos[0]) && !std::isnan(pos[1]) && !std::isnan(pos[2]);
        bool next_known = !std::isnan(next[0]) && !std::isnan(next[1]) && !std::isnan(next[2]);
        // An arc needs a known start, so until all axes are known a move is treated as straight
        // whatever its G code.
        if (motion <= 1 || !known) {
            if (next_known) {
                // A run begins at the current position, which joins it to the end of the arc
                // before it.
                if (run.empty() && known) run.push_back({pos[0], pos[1], pos[2]});
                run.push_back({next[0], next[1], next[2]});
                // Takes the ends of straight moves alone, so both converters later get one
                // unbroken chain with the arcs left out.
                all_straight.push_back({next[0], next[1], next[2]});
            }
        } else if (next[2] == pos[2]) {
            // The centre from R (the shorter arc for R > 0) or from I, J.
            double sx = pos[0], sy = pos[1], ex = next[0], ey = next[1], cx, cy;
            if (w.count('R')) {
                double r = w['R'] * kInch, mx = (sx + ex) / 2, my = (sy + ey) / 2;
                double dx = ex - sx, dy = ey - sy, d = std::hypot(dx, dy) / 2;
                // A radius slightly shorter than half the chord would give a negative root; it is
                // taken as 0, which puts the centre at the middle of the chord.
                double h = std::sqrt(std::max(0.0, r * r - d * d));
                double nx = -dy / (2 * d), ny = dx / (2 * d);
                // The normal points to the left of the chord. From (0,0) to (2,0) with radius
                // 1.25, d is 1 and h is 0.75: G3 puts the centre at (1, 0.75) and G2 at (1,
                // -0.75). A negative R swaps the sides and so picks the longer arc.
                double side = (motion == 3) == (r > 0) ? 1.0 : -1.0;
                cx = mx + side * h * nx;
                cy = my + side * h * ny;
            } else {
                cx = sx + w['I'] * kInch;
                cy = sy + w['J'] * kInch;
            }
            double a0 = std::atan2(sy - cy, sx - cx), a1 = std::atan2(ey - cy, ex - cx);
            // Moves the end angle past the start in the direction of travel. G3 from 170 to -170
            // degrees ends at 190, a sweep of 20. Equal angles, when the move ends where it began,
            // become a full circle.
            if (motion == 3 && a1 <= a0) a1 += 2 * kPi;
            if (motion == 2 && a1 >= a0) a1 -= 2 * kPi;
            // The straight moves ahead of the arc must be written first to keep program order, and
            // the next run then starts afresh from the arc's end.
            flush();
            kmr += kmrtest::kmr_arc(cx, cy, pos[2], std::hypot(sx - cx, sy - cy), a0, a1);
        }
        for (int k = 0; k < 3; ++k) pos[k] = next[k];
    }
    flush();
    // The straight moves on the 0.01 grid that isopts' two decimals can show.
    for (P3& p : all_straight)
        for (double& v : p) v = std::round(v * 100) / 100;
    // Both texts come from the same rounded points, so the converters get equal input. The
    // returned kmr was built before the rounding and keeps full precision.
    if (straight_iso) {
        for (const P3& p : all_straight) {
            char b[96];
            std::snprintf(b, sizeof b, "G1 X%.2f Y%.2f Z%.2f\n", p[0], p[1], p[2]);
            *straight_iso += b;
        }
    }
    if (straight_kmr) *straight_kmr = kmrtest::kmr_polyline(all_straight);
    return kmr;
}

TEST(RealInputs, CurveptsOnTheMovesAndArcsOfARealProgram) {
    std::string why;
    std::string root = sample_programs(why);
    if (root.empty()) GTEST_SKIP() << "no package source reachable for the sample ISO programs: " << why;
    std::string text = kmrtest::read_file(root + "/cds.ngc");
    ASSERT_FALSE(text.empty());
    std::string kmr = iso_moves_as_kmr(text, nullptr, nullptr);
    ASSERT_NE(kmr.find(" 1 14 "), std::string::npos);
    CurveptsCheck c = check_curvepts(kmr, "cds.ngc");
    std::cout << "cds.ngc: " << c.points << " points, farthest from its curve " << c.off_curve
              << ", curve farthest from the path " << c.stray << "\n";
    report_before_after("moves and arcs of cds.ngc", kmr);
}

// Every point of one list lies on the other's polyline within `tol`.
double farthest_from(const std::vector<P3>& points, const std::vector<P3>& polyline) {
    double worst = 0;
    for (const P3& p : points) {
        // With an empty polyline the distance stays at 1e300, so a converter that gave no points
        // fails the bound instead of passing it.
        double best = polyline.size() == 1 ? kmrtest::distance(p, polyline[0]) : 1e300;
        for (std::size_t i = 0; i + 1 < polyline.size(); ++i)
            best = std::min(best, kmrtest::segment_distance(p, polyline[i], polyline[i + 1]));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(RealInputs, TheTwoConvertersAgreeOnStraightMoves) {
    std::string why;
    std::string root = sample_programs(why);
    if (root.empty()) GTEST_SKIP() << "no package source reachable for the sample ISO programs: " << why;
    std::string iso, kmr;
    (void)iso_moves_as_kmr(kmrtest::read_file(root + "/cds.ngc"), &iso, &kmr);
    ASSERT_GT(iso.size(), 1000u);
    kmrtest::TempDir dir;
    std::string list;
    // The scale is 1 because the coordinates were already turned into millimetres.
    RunResult r = run_isopts(dir, iso, "1", list);
    ASSERT_EQ(r.status, 0);
    std::vector<P3> from_iso;
    for (const IsoRecord& rec : read_iso_list(list))
        if (rec.code == -1003) from_iso.push_back({rec.x, rec.y, rec.z});
    kmrtest::write_file(dir.file("limit.kmr"), kmr);
    RunResult c = run_program("converters/curvepts", {}, dir.path(), "");
    ASSERT_EQ(c.status, 0);
    kmrtest::PointList pl = kmrtest::parse_point_list(kmrtest::read_file(dir.file("limit.res")));
    ASSERT_EQ(pl.paths.size(), 1u);
    // Measured both ways, because a list that stopped early would still have all its points on the
    // other's polyline.
    double a = farthest_from(from_iso, pl.paths[0]);
    double b = farthest_from(pl.paths[0], from_iso);
    EXPECT_LE(a, 0.005);
    EXPECT_LE(b, 0.005);
    std::cout << from_iso.size() << " isopts points, " << pl.paths[0].size() << " curvepts points: farthest "
              << a << " and " << b << "\n";
}

} // namespace
