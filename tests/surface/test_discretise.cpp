// Curve discretisation: chords within the tolerance of the true curve, and
// the point triplets of one-point and very short curves, scale records,
// curves that meet, a full array and the measure.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <unistd.h>

#include "surface/discretise.h"
#include "tests/surface/support_kmr.h"

namespace {

using kmrtest::P3;
constexpr double kPi = 3.14159265358979323846;
constexpr float kTol = 0.01f;
constexpr double kOnCurve = 2e-4;      // float evaluation of coordinates up to ~100
constexpr double kChordSlack = 2e-4;
// The last sample of a piece is taken at an accumulated sum of steps, which
// may miss the end of the range by some float steps: a parameter this
// fraction of the range beyond it, and a point this far from the end.
constexpr double kEndDrift = 1e-4;
constexpr double kEndMiss = 2e-3;

struct Triplets {
    std::vector<P3> points;            // every triplet, separators included
    int status = -1;
    std::vector<std::vector<P3>> paths() const {
        std::vector<std::vector<P3>> out(1);
        for (const P3& p : points) {
            if (std::fabs(p[2]) >= 90000) out.emplace_back();
            else out.back().push_back(p);
        }
        if (out.back().empty()) out.pop_back();
        return out;
    }
};

Triplets run_file(const std::string& text, float tol = kTol, int capacity = 200000, float scale = 1.0f) {
    kmrtest::TempDir dir;
    std::string file = dir.file("curves.kmr");
    kmrtest::write_file(file, text);
    std::vector<float> xyz(3 * static_cast<std::size_t>(capacity));
    int count = 0;
    Triplets r;
    trtcrv(scale, file, capacity, xyz.data(), count, tol, r.status);
    for (int i = 0; i < count; ++i)
        r.points.push_back({xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]});
    return r;
}

std::string lines(const std::vector<P3>& pts) {
    std::ostringstream s;
    s.precision(17);
    for (const P3& p : pts) s << p[0] << " " << p[1] << " " << p[2] << "\n";
    return s.str();
}

struct CurveCase {
    const char* name;
    std::string kmr;
    std::function<P3(double)> curve;
    double t0, t1;
};

std::vector<CurveCase> true_curves() {
    std::vector<CurveCase> cases;
    // A straight line in space, as a two-point Bézier curve.
    cases.push_back({"line", "2 1 6 0\n-20 5 1\n80 45 -9\n",
                     [](double t) { return kmrtest::bezier({{-20, 5, 1}, {80, 45, -9}}, t); }, 0, 1});
    // Three quarters of a circle of radius 10 in a frame turned about x by
    // 30 degrees and moved.
    {
        double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
        std::ostringstream k;
        k.precision(9);
        k << "1 1 14 0\n0 " << 1.5 * kPi << "\n10\n2 3 0\n1 0 0\n0 " << c << " " << -s << "\n0 " << s << " " << c
          << "\n5 6 7\n";
        cases.push_back({"arc", k.str(),
                         [c, s](double t) {
                             double x = 10 * std::cos(t) + 2, y = 10 * std::sin(t) + 3, z = 0;
                             return P3{x + 5, c * y - s * z + 6, s * y + c * z + 7};
                         },
                         0, 1.5 * kPi});
    }
    // A rational quarter circle of radius 50.
    {
        double w = std::sqrt(0.5);
        std::ostringstream k;
        k.precision(9);
        k << "3 1 9 0\n50 0 0 1\n50 50 0 " << w << "\n0 50 0 1\n2\n1\n0 1\n0\n6\n0\n0\n0\n1\n1\n1\n0\n";
        cases.push_back({"rational quarter circle", k.str(),
                         [w](double t) {
                             return kmrtest::nurbs({{50, 0, 0}, {50, 50, 0}, {0, 50, 0}}, {1, w, 1},
                                                   {0, 0, 0, 1, 1, 1}, 2, t);
                         },
                         0, 1});
    }
    // A cubic B-spline with a triple inner knot (a corner at 0.5) and a
    // double one.
    {
        std::vector<P3> ctl = {{0, 0, 0}, {10, 30, 0}, {30, 35, 5}, {40, 10, 5}, {55, -20, 0},
                               {70, 0, 0}, {80, 25, 2}, {100, 20, 0}, {110, 0, 0}, {120, 15, 1}};
        std::vector<double> knots = {0, 0, 0, 0, 0.25, 0.5, 0.5, 0.5, 0.75, 0.75, 1, 1, 1, 1};
        std::ostringstream k;
        k << ctl.size() << " 1 9 0\n";
        for (const P3& p : ctl) k << p[0] << " " << p[1] << " " << p[2] << " 1\n";
        k << "3\n0\n0 1\n0\n" << knots.size() << "\n";
        for (double v : knots) k << v << "\n";
        k << "0\n";
        cases.push_back({"cubic spline, repeated inner knots", k.str(),
                         [ctl, knots](double t) {
                             return kmrtest::nurbs(ctl, std::vector<double>(ctl.size(), 1.0), knots, 3,
                                                   std::min(t, 1 - 1e-12));
                         },
                         0, 1});
    }
    // A power-basis parabola on [0, 1] and a cubic of its own range [1, 3].
    cases.push_back({"power basis", "3 1 4 0\n5 -2 1\n40 10 0\n-30 25 3\n",
                     [](double t) { return P3{5 + 40 * t - 30 * t * t, -2 + 10 * t + 25 * t * t, 1 + 3 * t * t}; },
                     0, 1});
    cases.push_back({"power basis on its own range", "4 1 5 0\n1 3\n0 0 0\n10 0 2\n0 5 0\n-1 -0.5 0.25\n",
                     [](double t) {
                         return P3{10 * t - t * t * t, 5 * t * t - 0.5 * t * t * t, 2 * t + 0.25 * t * t * t};
                     },
                     1, 3});
    // Types 1 and 2 at the top of the file are Bézier curves: type 1 with a
    // second count of 1, type 1 with another second count (read as 2), and 2.
    {
        std::vector<P3> ctl = {{0, 0, 0}, {20, 40, 5}, {60, -10, 0}, {80, 30, 10}};
        for (const char* header : {"4 1 1 0\n", "4 3 1 0\n", "4 1 2 0\n"})
            cases.push_back({header, header + lines(ctl), [ctl](double t) { return kmrtest::bezier(ctl, t); }, 0, 1});
    }
    // A degree-20 Bézier curve: 21 control points on a wave.
    {
        std::vector<P3> ctl;
        for (int i = 0; i <= 20; ++i)
            ctl.push_back({5.0 * i, 40 * std::sin(i * 0.9), 3 * std::cos(i * 0.5)});
        cases.push_back({"degree-20 Bezier", "21 1 6 0\n" + lines(ctl),
                         [ctl](double t) { return kmrtest::bezier(ctl, t); }, 0, 1});
    }
    return cases;
}

TEST(Discretise, EveryChordLiesWithinTheToleranceOfTheTrueCurve) {
    for (const CurveCase& c : true_curves()) {
        for (float tol : {0.01f, 0.001f}) {
            Triplets r = run_file(c.kmr, tol);
            ASSERT_EQ(r.status, kTrtcrvDone) << c.name;
            auto paths = r.paths();
            ASSERT_EQ(paths.size(), 1u) << c.name;
            ASSERT_GE(paths[0].size(), 2u) << c.name;
            EXPECT_LT(kmrtest::distance(paths[0].front(), c.curve(c.t0)), kOnCurve) << c.name;
            EXPECT_LT(kmrtest::distance(paths[0].back(), c.curve(c.t1)), kEndMiss) << c.name;
            const double beyond = c.t1 + (c.t1 - c.t0) * kEndDrift;
            kmrtest::PolylineFit fit = kmrtest::fit_polyline(c.curve, c.t0, beyond, paths[0], 4000);
            EXPECT_LT(fit.off_curve, kOnCurve) << c.name << " tol " << tol;
            EXPECT_LE(fit.stray, tol + kChordSlack) << c.name << " tol " << tol;
        }
    }
}

TEST(Discretise, TheSamplesOfAPieceAreAccumulatedSums) {
    // One piece on [1, 3]: its N points are taken at t0 - h + h + ... with
    // h = (t1 - t0) / (N - 1), the last one included.
    Triplets r = run_file("4 1 5 0\n1 3\n0 0 0\n10 0 2\n0 5 0\n-1 -0.5 0.25\n");
    auto paths = r.paths();
    ASSERT_EQ(paths.size(), 1u);
    const int n = static_cast<int>(paths[0].size());
    const float t0 = 1, t1 = 3;
    const float h = (t1 - t0) / static_cast<float>(n - 1);
    float t = t0 - h;
    for (int i = 0; i < n; ++i) t += h;
    ASSERT_NE(t, t1) << "the sum lands on the end for " << n << " points";
    float p[3];
    calpoc(4, t, p);  // the curve in hand is still the last one read
    EXPECT_EQ(paths[0].back()[0], p[0]);
    EXPECT_EQ(paths[0].back()[1], p[1]);
    EXPECT_EQ(paths[0].back()[2], p[2]);
}

TEST(Discretise, StraightPolylineOf100mmGivesSevenPointsAndTheSeparator) {
    Triplets r = run_file("2 1 22 0\n0 0 0\n100 0 0\n");
    ASSERT_EQ(r.points.size(), 8u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(r.points[static_cast<std::size_t>(i)][0], 100.0 * i / 6, 1e-4);
        EXPECT_EQ(r.points[static_cast<std::size_t>(i)][1], 0.0);
    }
    EXPECT_EQ(r.points[7], (P3{100000, 100000, 100000}));
}

TEST(Discretise, OnePointShortCurvesScaleRecordsAndAMissingFile) {
    // One point: only the separator.
    Triplets one = run_file("1 1 22 0\n4 5 6\n");
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.points[0][2], 100000.0);
    // A Bézier curve shorter than 0.003: nothing at all.
    EXPECT_TRUE(run_file("2 1 6 0\n0 0 0\n0.001 0 0\n").points.empty());
    // Only a scale record.
    Triplets scale = run_file("1 1 100 0\n2.5\n");
    EXPECT_EQ(scale.status, kTrtcrvDone);
    EXPECT_TRUE(scale.points.empty());
    // A scale record multiplies the points that follow, the scale argument
    // divides them again.
    Triplets scaled = run_file("1 1 100 0\n2\n2 1 22 0\n0 0 0\n10 0 0\n", kTol, 1000, 4.0f);
    ASSERT_GE(scaled.points.size(), 2u);
    EXPECT_NEAR(scaled.points[scaled.points.size() - 2][0], 20.0, 1e-4);
    // A missing file.
    std::vector<float> xyz(30);
    int count = 7, status = 0;
    trtcrv(1.0f, "/nonexistent/dir/none.kmr", 10, xyz.data(), count, kTol, status);
    EXPECT_EQ(status, kTrtcrvCannotOpen);
    EXPECT_EQ(count, 0);
}

TEST(Discretise, CurvesMeetingEndToStartBecomeOnePath) {
    Triplets r = run_file("2 1 22 0\n0 0 0\n100 0 0\n2 1 22 0\n100 0 0\n100 100 0\n");
    auto paths = r.paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].size(), 13u);          // 7 + 7 with the meeting point once
    EXPECT_EQ(r.points.size(), 14u);
    // Apart, they stay two paths.
    Triplets apart = run_file("2 1 22 0\n0 0 0\n100 0 0\n2 1 22 0\n100 1 0\n100 100 0\n");
    EXPECT_EQ(apart.paths().size(), 2u);
}

TEST(Discretise, FullArrayReturnsThePointsSoFar) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "2 1 22 0\n0 " + std::to_string(i) + " 0\n100 " + std::to_string(i) + " 0\n";
    Triplets r = run_file(text, kTol, 100);
    EXPECT_EQ(r.status, kTrtcrvFull);
    // Full at 91 (above capacity - 10): compacted, still above capacity - 20,
    // so the 91st is dropped.
    EXPECT_EQ(r.points.size(), 90u);
}

TEST(Discretise, MeasureAloneAndWithChordChecks) {
    // A full circle of radius 1000: the measure asks for more than the 500
    // points a piece may have, so its chords stray twice the tolerance. The
    // chord checks only add points, and bring every chord within it.
    std::string kmr = "1 1 14 0\n0 6.2831853\n1000\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    auto curve = [](double t) { return P3{1000 * std::cos(t), 1000 * std::sin(t), 0}; };
    set_chord_refinement(false);
    Triplets before = run_file(kmr);
    set_chord_refinement(true);
    Triplets after = run_file(kmr);
    auto b = kmrtest::fit_polyline(curve, 0, 6.2831853, before.paths().at(0), 40000);
    auto a = kmrtest::fit_polyline(curve, 0, 6.2831853, after.paths().at(0), 40000);
    EXPECT_EQ(before.points.size(), 501u);
    EXPECT_GT(b.stray, 1.5 * kTol);
    EXPECT_GT(after.points.size(), before.points.size());
    EXPECT_LE(a.stray, kTol + kChordSlack);
    EXPECT_LT(a.off_curve, 5e-4);
    std::cout << "circle of radius 1000: worst chord error " << b.stray << " with the measure alone, " << a.stray
              << " with the chord checks (" << before.points.size() << " -> " << after.points.size()
              << " points)\n";
    // A straight line gains nothing.
    set_chord_refinement(false);
    auto line_before = run_file("2 1 22 0\n0 0 0\n100 0 0\n").points.size();
    set_chord_refinement(true);
    EXPECT_EQ(run_file("2 1 22 0\n0 0 0\n100 0 0\n").points.size(), line_before);
}

TEST(DiscretiseDeath, CurveOfMoreThan30000PointsStops) {
    // 5001 pieces of 100 mm in a zig-zag: 6 new points each.
    std::string text = "5002 1 22 0\n";
    for (int i = 0; i <= 5001; ++i) text += std::to_string(i % 2 ? 100 : 0) + " " + std::to_string(i) + " 0\n";
    EXPECT_EXIT(
        {
            dup2(2, 1);
            (void)run_file(text);
        },
        ::testing::ExitedWithCode(0), "Curve of more than 30000 points");
}

TEST(DiscretiseDeath, UnknownCurveType) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            (void)run_file("1 1 7 0\n");
        },
        ::testing::ExitedWithCode(0), "Fatal error in calpoc.*\n.*type de courbe 7 inconnu");
}

} // namespace
