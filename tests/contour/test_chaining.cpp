#include "contour/chaining.h"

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char kmrsccs[80];

namespace {

using shapes::Poly;

// ------------------------------------------------------ section generator

// The section end points of a level made of closed boundary loops (outer
// boundaries and holes alike: material is where a line has crossed an odd
// number of loops), cut by the lines x = x0 + k h (list A) and y = y0 + k h
// (list B) across the loops' box. Every stretch of material gives its two end
// points in increasing coordinate, stretches in scan order.
struct Sections {
    std::vector<float> ax, ay, bx, by;
    int na() const { return int(ax.size()); }
    int nb() const { return int(bx.size()); }
};

// Crossings of the loops with the line u = c, where u is x (vertical lines)
// or y: the other coordinate of each crossing, sorted.
std::vector<double> crossings(const std::vector<Poly>& loops, bool vertical, double c) {
    std::vector<double> out;
    for (const Poly& p : loops)
        for (int i = 0; i + 1 < p.n(); ++i) {
            const double u1 = vertical ? p.x[i] : p.y[i], u2 = vertical ? p.x[i + 1] : p.y[i + 1];
            const double v1 = vertical ? p.y[i] : p.x[i], v2 = vertical ? p.y[i + 1] : p.x[i + 1];
            if ((u1 <= c) == (u2 <= c)) continue; // half-open: a vertex counts once
            out.push_back(v1 + (v2 - v1) * (c - u1) / (u2 - u1));
        }
    std::sort(out.begin(), out.end());
    return out;
}

Sections cut(const std::vector<Poly>& loops, double x0, double y0, double h) {
    double xmax = -1e30, ymax = -1e30;
    for (const Poly& p : loops)
        for (int i = 0; i < p.n(); ++i) {
            xmax = std::max(xmax, double(p.x[i]));
            ymax = std::max(ymax, double(p.y[i]));
        }
    Sections s;
    for (int k = 0; x0 + k * h < xmax; ++k) {
        const double c = x0 + k * h;
        const std::vector<double> v = crossings(loops, true, c);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            s.ax.insert(s.ax.end(), {float(c), float(c)});
            s.ay.insert(s.ay.end(), {float(v[i]), float(v[i + 1])});
        }
    }
    for (int k = 0; y0 + k * h < ymax; ++k) {
        const double c = y0 + k * h;
        const std::vector<double> v = crossings(loops, false, c);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
            s.bx.insert(s.bx.end(), {float(v[i]), float(v[i + 1])});
            s.by.insert(s.by.end(), {float(c), float(c)});
        }
    }
    return s;
}

std::vector<Poly> chain(const Sections& s, float h, int window = 0, float tol = 0.01f) {
    std::vector<float> cx, cy;
    int nc = -1;
    ch_chain_sections(s.ax.data(), s.ay.data(), s.bx.data(), s.by.data(), s.na(), s.nb(), tol, window, h, cx,
                      cy, nc);
    EXPECT_EQ(nc, int(cx.size()));
    if (nc > 0) {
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
    double best = 1e30;
    for (int i = 0; i + 1 < p.n(); ++i) best = std::min(best, seg_dist(px, py, p.x[i], p.y[i], p.x[i + 1], p.y[i + 1]));
    return best;
}

bool closed(const Poly& c) { return c.n() > 3 && c.x.front() == c.x.back() && c.y.front() == c.y.back(); }

// The chained contour c follows the loop: every point of c lies on the loop,
// every point of the loop (sampled) lies within `reach` of c, and the areas
// agree within `area_tol`.
void expect_follows(const Poly& c, const Poly& loop, double reach, double area_tol, const std::string& what) {
    ASSERT_TRUE(closed(c)) << what;
    for (int i = 0; i < c.n(); ++i) EXPECT_LT(poly_dist(c.x[i], c.y[i], loop), 1e-3) << what << " point " << i;
    const Poly dense = shapes::subdivide(loop, 0.05);
    double worst = 0;
    for (int i = 0; i < dense.n(); ++i) worst = std::max(worst, poly_dist(dense.x[i], dense.y[i], c));
    EXPECT_LT(worst, reach) << what;
    const double a = std::fabs(shapes::signed_area(c.x.data(), c.y.data(), c.n()));
    const double b = std::fabs(shapes::signed_area(loop.x.data(), loop.y.data(), loop.n()));
    EXPECT_NEAR(a, b, area_tol) << what;
}

// Number of section end points that appear in the contours.
int points_found(const Sections& s, const std::vector<Poly>& contours) {
    auto found = [&](float x, float y) {
        for (const Poly& c : contours)
            for (int i = 0; i < c.n(); ++i)
                if (c.x[i] == x && c.y[i] == y) return true;
        return false;
    };
    int n = 0;
    for (int i = 0; i < s.na(); ++i) n += found(s.ax[i], s.ay[i]);
    for (int i = 0; i < s.nb(); ++i) n += found(s.bx[i], s.by[i]);
    return n;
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
        expect_follows(c[0], ell, 1.1 * h, 3 * h * h, "L h " + std::to_string(h));
    }
    const Poly disk = shapes::circle(20, 15, 10, 360);
    for (double h : {1.0, 0.5, 0.25}) {
        const Sections s = cut({disk}, 10.13, 5.07, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 1u) << h;
        expect_follows(c[0], disk, 1.1 * h, 2 * 3.1416 * 10 * h * 0.1 + 0.5, "disk h " + std::to_string(h));
    }
}

TEST(ChainSections, PlateWithHoleGivesOuterContourAndHole) {
    const Poly plate = shapes::square(0, 0, 30);
    const Poly hole = shapes::circle(15, 14, 6, 120, true);
    for (double h : {1.0, 0.5}) {
        const Sections s = cut({plate, hole}, 0.4 * h, 0.6 * h, h);
        const std::vector<Poly> c = chain(s, float(h));
        ASSERT_EQ(c.size(), 2u) << h;
        // Each contour follows one of the two loops.
        const bool first_is_plate = std::fabs(c[0].x[0] - 15) > 7 || std::fabs(c[0].y[0] - 14) > 7;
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
    EXPECT_TRUE(chain(s, 0).empty());
    EXPECT_TRUE(chain(s, -1).empty());
}

TEST(ChainSections, WindowZeroKeepsEveryPointAndWindowSimplifies) {
    const Poly sq = shapes::square(0, 0, 10);
    const Sections s = cut({sq}, 0.5, 0.5, 0.5);
    const std::vector<Poly> full = chain(s, 0.5f, 0);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(points_found(s, full), s.na() + s.nb());
    const std::vector<Poly> simple = chain(s, 0.5f, 1000);
    ASSERT_EQ(simple.size(), 1u);
    // The straight runs shrink to their ends; the passes of at most 20
    // points keep a few more.
    EXPECT_LT(simple[0].n(), full[0].n() / 3);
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
    char dir_template[] = "/tmp/kmr_contour_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string out_file = dir + "/out.txt";
    const std::string probe = std::string(KMR_BUILD_DIR) + "/tests/contour/contour_probe";
    ProbeRun r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(probe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char* envp[] = {nullptr};
        execve(probe.c_str(), argv.data(), envp);
        _exit(127);
    }
    int wstatus = 0;
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
        ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    } else if (WIFEXITED(wstatus)) {
        r.status = WEXITSTATUS(wstatus);
    }
    std::ifstream in(out_file);
    std::stringstream ss;
    ss << in.rdbuf();
    r.output = ss.str();
    std::remove(out_file.c_str());
    rmdir(dir.c_str());
    return r;
}

TEST(ChainSections, TooManyEntriesStopTheProgramAfterItsConsoleLine) {
    const ProbeRun over = run_probe({"overflow", "60001"});
    EXPECT_EQ(over.status, 0);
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
    for (float y : {0.3f, 0.5f, 0.7f}) {
        s.bx.insert(s.bx.end(), {-5, 0.5f});
        s.by.insert(s.by.end(), {y, y});
    }
    testing::internal::CaptureStdout();
    const std::vector<Poly> c = chain(s, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" nbsol > 2 ????\n"), std::string::npos) << out;
    EXPECT_FALSE(c.empty());
}

} // namespace
