/*
 * Cuts known shapes into sections, chains the section ends into contours and compares these with
 * the shapes they came from. The chain helper passes the two section lists to the kernel and
 * splits the result at its separators; expect_follows then measures contour and shape against each
 * other in both directions. Tests of console notes capture the standard output around the call.
 * The case that ends the program runs in a child process, so that the test runner survives it.
 */
#include "contour/chaining.h"

#include "support_sections.h"
#include "support_shapes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Fixed text of 80 characters, padded with blanks and not null-terminated in these checks; a
// chaining call leaves its module name here.
extern char kmrsccs[80];

namespace {

using shapes::Poly;

using sections::Sections;
using sections::cut;

// A window of 0 keeps every point, so tests that count section ends can use the defaults.
std::vector<Poly> chain(const Sections& s, float h, int window = 0, float tol = 0.01f) {
    std::vector<float> cx, cy;
    int nc = -1;
    ch_chain_sections(s.ax.data(), s.ay.data(), s.bx.data(), s.by.data(), s.na(), s.nb(), tol, window, h, cx,
                      cy, nc);
    // nc started at -1, so this also fails when the count is not written.
    EXPECT_EQ(nc, int(cx.size()));
    if (nc > 0) {
        // split also accepts a list without a final separator, so the separator has to be checked
        // here.
        EXPECT_EQ(cx.back(), 99999.0f);
        EXPECT_EQ(cy.back(), 99999.0f);
    }
    return shapes::split(cx, cy);
}

// ---------------------------------------------------------------- checks

double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = std::min(std::max(t, 0.0), 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

double poly_dist(double px, double py, const Poly& p) {
    // Fewer than two points leave this value, which fails the distance checks.
    double best = 1e30;
    for (int i = 0; i + 1 < p.n(); ++i) best = std::min(best, seg_dist(px, py, p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]));
    return best;
}

// At least four points are needed: a triangle and its repeated first point. Exact comparison is
// meant, as the end must be a copy of the start.
bool closed(const Poly& c) { return c.n() > 3 && c.x.front() == c.x.back() && c.y.front() == c.y.back(); }

// The chained contour c follows the loop: every point of c lies on the loop,
// every point of the loop (sampled) lies within `reach` of c, and the areas
// agree within `area_tol`.
void expect_follows(const Poly& c, const Poly& loop, double reach, double area_tol, const std::string& what) {
    // An open contour leaves the helper here, since the area below would have no meaning for it.
    ASSERT_TRUE(closed(c)) << what;
    for (int i = 0; i < c.n(); ++i) EXPECT_LT(poly_dist(c.x[i], c.y[i], loop), 1e-3) << what << " point " << i;
    // The loop is sampled because its corners alone would not show a contour that leaves out part
    // of a long edge.
    const Poly dense = shapes::subdivide(loop, 0.05);
    double worst = 0;
    for (int i = 0; i < dense.n(); ++i) worst = std::max(worst, poly_dist(dense.x[i], dense.y[i], c));
    EXPECT_LT(worst, reach) << what;
    // The absolute value is used because the direction of a chained contour is not part of the
    // check.
    const double a = std::fabs(shapes::signed_area(c.x.data(), c.y.data(), c.n()));
    const double b = std::fabs(shapes::signed_area(loop.x.data(), loop.y.data(), loop.n()));
    EXPECT_NEAR(a, b, area_tol) << what;
}

// Number of section end points that appear in the contours.
int points_found(const Sections& s, const std::vector<Poly>& contours) {
    // Exact float pairs are looked up, so a point counts only if the chaining passed its
    // coordinates on unchanged.
    std::set<std::pair<float, float>> in;
    for (const Poly& c : contours)
        for (int i = 0; i < c.n(); ++i) in.insert({c.x[i], c.y[i]});
    int n = 0;
    for (int i = 0; i < s.na(); ++i) n += int(in.count({s.ax[i], s.ay[i]}));
    for (int i = 0; i < s.nb(); ++i) n += int(in.count({s.bx[i], s.by[i]}));
    return n;
}

// The console text holds the record (a line of exactly that text).
bool has_record(const std::string& out, const std::string& record) {
    return out.find(record + "\n") != std::string::npos || out.find(record + "\r\n") != std::string::npos;
}

std::string name_buffer() { return std::string(kmrsccs, 80); }

// ------------------------------------------------------------------ tests

TEST(ChainSections, SquareGivesOneClosedContourThroughEverySectionEnd) {
    const Poly sq = shapes::square(0, 0, 10);
    struct Case {
        double x0, y0, h;
    };
    for (const Case& k : {Case{0.5, 0.5, 1}, Case{0.25, 0.75, 1}, Case{0.3, 0.3, 0.5}, Case{0.37, 0.61, 2}}) {
        const std::string what = "x0 " + std::to_string(k.x0) + " y0 " + std::to_string(k.y0) + " h " + std::to_string(k.h);
        const Sections s = cut({sq}, k.x0, k.y0, k.h);
        const std::vector<Poly> c = chain(s, float(k.h));
        ASSERT_EQ(c.size(), 1u) << what;
        // Each corner between two section ends is cut off by a triangle with legs of at most h, so
        // at most h * h / 2. Four corners give the area tolerance of 2 h * h.
        expect_follows(c[0], sq, 1.1 * k.h, 2 * k.h * k.h, what);
        EXPECT_EQ(points_found(s, c), s.na() + s.nb()) << what;
    }
    const std::string id = "@(#)chainage\t1.2 7/7/99 KELMOR  \"";
    EXPECT_EQ(name_buffer(), id + std::string(80 - id.size(), ' '));
}

TEST(ChainSections, LShapeAndDiskFollowTheirBoundary) {
    const Poly ell = shapes::polygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
    for (double h : {1.0, 0.5}) {
        const Sections s = cut({ell}, 0.5 * h, 0.5 * h, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 1u) << h;
        // Six corners at h * h / 2 each allow 3 h * h.
        expect_follows(c[0], ell, 1.1 * h, 3 * h * h, "L h " + std::to_string(h));
    }
    const Poly disk = shapes::circle(20, 15, 10, 360);
    for (double h : {1.0, 0.5, 0.25}) {
        const Sections s = cut({disk}, 10.13, 5.07, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 1u) << h;
        // The area may differ by a band 0.1 h wide along the circumference, plus a fixed 0.5.
        expect_follows(c[0], disk, 1.1 * h, 2 * 3.1416 * 10 * h * 0.1 + 0.5, "disk h " + std::to_string(h));
    }
}

TEST(ChainSections, WavyPocketOutlineFollowsItsBoundary) {
    const Poly wavy = shapes::wavy_boundary(1000, 40);
    for (double h : {2.0, 1.0, 0.5}) {
        // The outline reaches at most 1.2 * 40 = 48 from the origin, so a start near -60 lies
        // outside it. The fractions of h keep the section lines off round coordinates.
        const Sections s = cut({wavy}, -60 + 0.37 * h, -60 + 0.61 * h, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 1u) << h;
        expect_follows(c[0], wavy, 1.1 * h, 300 * h * 0.1 + 1, "wavy h " + std::to_string(h));
    }
}

TEST(ChainSections, PlateWithHoleGivesOuterContourAndHole) {
    const Poly plate = shapes::square(0, 0, 30);
    // The hole runs clockwise, opposite to the plate around it.
    const Poly hole = shapes::circle(15, 14, 6, 120, true);
    for (double h : {1.0, 0.5}) {
        const Sections s = cut({plate, hole}, 0.4 * h, 0.6 * h, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 2u) << h;
        // Each contour follows one of the two loops.
        const bool first_is_plate = std::fabs(c[0].x[0] - 15) > 7 || std::fabs(c[0].y[0] - 14) > 7;
        // The order of the contours is left open. Points of the hole are within 6 of (15, 14) on
        // both axes, while points of the plate's edge are at least 14 away on one of them, so 7
        // separates the two.
        const Poly& outer = first_is_plate ? c[0] : c[1];
        const Poly& inner = first_is_plate ? c[1] : c[0];
        expect_follows(outer, plate, 1.1 * h, 2 * h * h, "plate h " + std::to_string(h));
        expect_follows(inner, hole, 1.1 * h, 2 * 3.1416 * 6 * h * 0.1 + 0.5, "hole h " + std::to_string(h));
    }
}

TEST(ChainSections, SeparateSquaresAndAnIsolatedSection) {
    const Poly a = shapes::square(0, 0, 10), b = shapes::square(20, 3, 8);
    Sections s = cut({a, b}, 0.5, 0.5, 1);
    std::vector<Poly> c = chain(s, 1);
    ASSERT_EQ(c.size(), 2u);
    // The squares cover x from 0 to 10 and from 20 to 28, so 15 tells them apart.
    expect_follows(c[0].x[0] < 15 ? c[0] : c[1], a, 1.1, 2, "first square");
    expect_follows(c[0].x[0] < 15 ? c[1] : c[0], b, 1.1, 2, "second square");

    // A lone section of list A far from everything is dropped. Its x keeps
    // list A in scan order.
    s = cut({a}, 0.5, 0.5, 1);
    s.ax.insert(s.ax.end(), {60, 60});
    s.ay.insert(s.ay.end(), {40, 47});
    c = chain(s, 1);
    ASSERT_EQ(c.size(), 1u);
    expect_follows(c[0], a, 1.1, 2, "square with lone section");
}

TEST(ChainSections, SkippedEntriesAndDegenerateInput) {
    const Poly sq = shapes::square(0, 0, 10);
    Sections s = cut({sq}, 0.5, 0.5, 1);
    // Entries marked with x >= 99998 are skipped (two, so that first and
    // second ends keep their positions).
    s.ax.insert(s.ax.begin() + 4, {99998, 99999});
    s.ay.insert(s.ay.begin() + 4, {0, 0});
    std::vector<Poly> c = chain(s, 1);
    ASSERT_EQ(c.size(), 1u);
    expect_follows(c[0], sq, 1.1, 2, "with skipped entries");

    EXPECT_TRUE(chain(Sections{}, 1).empty());
    // s is still a list that chains well, so only the spacing can make these results empty.
    EXPECT_TRUE(chain(s, 0).empty());
    EXPECT_TRUE(chain(s, -1).empty());
}

TEST(ChainSections, WindowZeroKeepsEveryPointAndWindowSimplifies) {
    const Poly sq = shapes::square(0, 0, 10);
    const Sections s = cut({sq}, 0.5, 0.5, 0.5);
    const std::vector<Poly> full = chain(s, 0.5f, 0);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(points_found(s, full), s.na() + s.nb());
    // The same sections again, with only the window changed, so the difference in points comes
    // from the simplification.
    const std::vector<Poly> simple = chain(s, 0.5f, 1000);
    ASSERT_EQ(simple.size(), 1u);
    // The straight runs shrink to their ends; the passes of at most 20
    // points keep a few more.
    EXPECT_LT(simple[0].n(), full[0].n() / 3);
    // Four sides with two ends each make 8 points.
    EXPECT_GE(simple[0].n(), 8);
    expect_follows(simple[0], sq, 1.1 * 0.5, 1, "simplified");
}

} // namespace

// ------------------------------------------------------- console and stop

namespace {

struct ProbeRun {
    int status = -1; // exit status, -1 when it did not end in time
    std::string output;
};

// Runs the probe in a fresh temporary directory with an empty environment,
// waiting at most 60 s.
ProbeRun run_probe(const std::vector<std::string>& args) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dir_template[] = "/tmp/kmr_contour_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string out_file = dir + "/out.txt";
    const std::string probe = std::string(KMR_BUILD_DIR) + "/tests/contour/contour_probe";
    ProbeRun r;
    // The probe may end its own process, which must not be the one running the tests.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both streams share one open file and its position, so their writes follow each other
        // instead of overwriting.
        dup2(fd, 1);
        dup2(fd, 2);
        // _exit skips the exit handlers and the buffered output copied from the parent. 126 marks
        // a failed chdir and 127 a failed execve.
        if (chdir(dir.c_str()) != 0) _exit(126);
        // execve wants non-const pointers but does not change the strings; probe and args outlive
        // the call.
        std::vector<char*> argv{const_cast<char*>(probe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char* envp[] = {nullptr};
        execve(probe.c_str(), argv.data(), envp);
        _exit(127);
    }
    int wstatus = 0;
    bool ended = false;
    // 6000 polls with pauses of 10 ms make up the 60 s.
    for (int i = 0; i < 6000 && !ended; ++i) {
        ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        // Waits for the killed child so that no zombie remains. status stays -1 then, and also
        // when a signal ended the child.
        waitpid(pid, &wstatus, 0);
    } else if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    }
    // Read only after the child has ended, when the file is complete.
    std::ifstream in(out_file);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    // The file must go first, because rmdir removes only empty directories.
    std::remove(out_file.c_str());
    rmdir(dir.c_str());
    return r;
}

TEST(ChainSections, TooManyEntriesStopTheProgramAfterItsConsoleLine) {
    const ProbeRun over = run_probe({"overflow", "60001"});
    EXPECT_EQ(over.status, 0);
    // Position 0 means that nothing may be printed before this line.
    EXPECT_EQ(over.output.find(" depassement tableau procedure lecture:        60001"), 0u) << over.output;
    EXPECT_NE(over.output.find("Stop - Program terminated."), std::string::npos) << over.output;
    EXPECT_EQ(over.output.find("chained"), std::string::npos) << over.output;
    // 60000 entries are still chained.
    const ProbeRun full = run_probe({"overflow", "60000"});
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.output.find("depassement"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("chained"), std::string::npos) << full.output;
}

TEST(ChainSections, MoreThanTwoPointsBetweenLinkedPointsWriteANote) {
    // S = (0, 0) and T = (1, 1) on the lower ends of two x sections; three
    // right ends of y sections lie between them.
    Sections s;
    s.ax = {0, 0, 1, 1};
    s.ay = {0, 10, 1, 10};
    // The right ends (0.5, y) lie between S and T at y = 0.3, 0.5 and 0.7, one more than the limit
    // of two; the left ends at x = -5 are far away.
    for (float y : {0.3f, 0.5f, 0.7f}) {
        s.bx.insert(s.bx.end(), {-5, 0.5f});
        s.by.insert(s.by.end(), {y, y});
    }
    testing::internal::CaptureStdout();
    const std::vector<Poly> c = chain(s, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has_record(out, " nbsol > 2 ????")) << out;
    // The note does not stop the chaining.
    EXPECT_FALSE(c.empty());
}

} // namespace

namespace {

// The contours come back through c, because the return value carries the console text.
std::string captured_chain(const Sections& s, float h, std::vector<Poly>& c) {
    testing::internal::CaptureStdout();
    c = chain(s, h);
    return testing::internal::GetCapturedStdout();
}

TEST(ChainSections, PastTheStoreCapacitiesNotesAreWrittenAndNothingIsLost) {
    // 130 squares in a row, each chained as four edge pieces: 520 contours
    // before joining.
    std::vector<Poly> squares;
    // Squares of side 3 stand 3 apart, three times the section spacing, so neighbours are not
    // joined.
    for (int k = 0; k < 130; ++k) squares.push_back(shapes::square(6.0 * k, 0, 3));
    const Sections many = cut(squares, 0.5, 0.5, 1);
    std::vector<Poly> c;
    std::string out = captured_chain(many, 1, c);
    EXPECT_TRUE(has_record(out, " procedure lecture variable debut"));
    EXPECT_EQ(out.find("variable cont"), std::string::npos);
    // One closed contour for each square shows that going past the capacity lost none.
    ASSERT_EQ(c.size(), squares.size());
    for (std::size_t k = 0; k < c.size(); ++k) EXPECT_TRUE(closed(c[k])) << k;

    // One square of 100000 section end points.
    const Poly big = shapes::square(0, 0, 500);
    // 500 / 0.02 gives about 25000 section lines per direction with two ends each, so about 50000
    // entries in each list.
    const Sections dense = cut({big}, 0.01, 0.01, 0.02);
    ASSERT_GT(dense.na() + dense.nb(), 50000);
    // Stays within the 60000 entries above which the program would stop.
    ASSERT_LE(dense.na(), 60000);
    out = captured_chain(dense, 0.02f, c);
    EXPECT_TRUE(has_record(out, " procedure lecture variable cont"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(points_found(dense, c), dense.na() + dense.nb());

    // A staircase whose every corner ends a piece: one chain of more than 250
    // pieces.
    std::vector<std::pair<double, double>> stairs{{0, 0}};
    // 140 steps with two corners each give 280 corners.
    for (int k = 0; k < 140; ++k) {
        stairs.push_back({3.0 * k + 3, 3.0 * k});
        stairs.push_back({3.0 * k + 3, 3.0 * k + 3});
    }
    stairs.push_back({0, 3.0 * 140});
    const Poly st = shapes::polygon(stairs);
    const Sections ss = cut({st}, 0.5, 0.5, 1);
    out = captured_chain(ss, 1, c);
    EXPECT_TRUE(has_record(out, " procedure tri variable pointeur"));
    ASSERT_EQ(c.size(), 1u);
    // About 280 corners lose at most h * h / 2 each, which is 140 for h = 1.
    expect_follows(c[0], st, 1.1, 0.5 * 140 * 2, "staircase");
}

} // namespace
