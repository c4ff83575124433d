// The surface mode of the discretiser: curves of a surface's parameter plane
// mapped onto the surface, the parameter settings, the second measure and
// the joining of pieces across separators.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "surface/discretise.h"
#include "surface/entity_table.h"
#include "surface/kmrfile.h"
#include "surface/surface_point.h"
#include "tests/surface/support_kmr.h"

namespace {

using kmrtest::P3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kCylinderRadius = 10.0;
constexpr float kTolerance = 0.01f;

// Sets the chord tolerance through trtcrv on an empty file.
void use_tolerance(float tol) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("empty.kmr"), "");
    float xyz[30];
    int count = 0, status = 0;
    trtcrv(1.0f, dir.file("empty.kmr"), 10, xyz, count, tol, status);
    ASSERT_EQ(status, 0);
}

// Discretises the curves of `text` one after the other in surface mode,
// appending to the same curve point arrays.
std::vector<P3> surface_points(const std::string& text, bool clear = true) {
    kmrtest::TempDir dir;
    kmrtest::UnitFile f(dir, kCurveUnit, text);
    if (clear) clear_curve_points();
    while (true) {
        int c1 = 0, c2 = 0, type = 0, eof = 0;
        float value = 0;
        li15(c1, c2, type, value, eof);
        if (eof) break;
        discrv(c1, type, 1, 0);
    }
    std::vector<P3> out;
    for (int i = 0; i < curve_point_count(); ++i) {
        float p[3];
        curve_point(i, p);
        out.push_back({p[0], p[1], p[2]});
    }
    return out;
}

bool is_separator(const P3& p) { return p[2] >= 90000.0; }

void cylinder(float u, float v, float point[3]) {
    point[0] = static_cast<float>(kCylinderRadius * std::cos(static_cast<double>(u)));
    point[1] = static_cast<float>(kCylinderRadius * std::sin(static_cast<double>(u)));
    point[2] = v;
}

struct RoutineGuard {
    explicit RoutineGuard(SurfacePointRoutine r) { set_surface_point_routine(r); }
    ~RoutineGuard() {
        set_surface_point_routine(nullptr);
        set_surface_parameters(0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
};

TEST(SurfaceMode, WithoutASurfaceThePointsAreTheScaledParameters) {
    RoutineGuard guard(nullptr);
    use_tolerance(kTolerance);
    const float arc = current_arc_offset();
    struct Case {
        int exchange;
        float u0, v0, su, sv;
    };
    const Case cases[] = {{0, 0, 0, 1, 1}, {0, 2, 3, 10, 100}, {1, -1, 0.5f, 4, 0.25f}};
    for (const Case& c : cases) {
        set_surface_parameters(c.exchange, c.u0, c.v0, c.su, c.sv);
        std::vector<P3> pts = surface_points("2 1 22 0\n0 0 0\n1 2 0\n");
        ASSERT_GE(pts.size(), 3u);
        ASSERT_TRUE(is_separator(pts.back()));
        pts.pop_back();
        auto map = [&](double a, double b) {
            if (c.exchange) std::swap(a, b);
            return P3{c.u0 + arc + c.su * a, c.v0 + c.sv * b, 0.0};
        };
        P3 first = map(0, 0), last = map(1, 2);
        EXPECT_LT(kmrtest::distance(pts.front(), first), 1e-4);
        EXPECT_LT(kmrtest::distance(pts.back(), last), 1e-3);
        for (const P3& p : pts) EXPECT_LT(kmrtest::segment_distance(p, first, last), 1e-3);
    }
}

TEST(SurfaceMode, ALineOfTheParameterPlaneFollowsTheSurfaceWithinTheTolerance) {
    RoutineGuard guard(cylinder);
    use_tolerance(kTolerance);
    const float arc = current_arc_offset();
    set_surface_parameters(0, -arc, 0.0f, static_cast<float>(kPi / 2), 5.0f);
    // A quarter turn of the cylinder at height 5, as a polyline and as a
    // Bézier curve of the parameter plane.
    for (const char* text : {"2 1 22 0\n0 1 0\n1 1 0\n", "2 1 6 0\n0 1 0\n1 1 0\n"}) {
        std::vector<P3> pts = surface_points(text);
        ASSERT_TRUE(is_separator(pts.back())) << text;
        pts.pop_back();
        ASSERT_GE(pts.size(), 10u) << text;
        EXPECT_LT(kmrtest::distance(pts.front(), {10, 0, 5}), 1e-4) << text;
        EXPECT_LT(kmrtest::distance(pts.back(), {0, 10, 5}), 1e-4) << text;
        double worst = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            double r = std::hypot(pts[i][0], pts[i][1]);
            EXPECT_NEAR(r, kCylinderRadius, 1e-4);
            EXPECT_NEAR(pts[i][2], 5.0, 1e-6);
            if (i == 0) continue;
            // The sagitta of the chord on the circle of radius 10.
            double half = kmrtest::distance(pts[i - 1], pts[i]) / 2;
            worst = std::max(worst, kCylinderRadius - std::sqrt(kCylinderRadius * kCylinderRadius - half * half));
        }
        EXPECT_LE(worst, kTolerance * 1.01) << text;
    }
}

void wave(float u, float v, float point[3]) {
    point[0] = u;
    point[1] = v;
    point[2] = static_cast<float>(5.0 * std::sin(6.0 * static_cast<double>(u)));
}

TEST(SurfaceMode, AStraightPieceOnABentSurfaceKeepsItsChordsWithinTheTolerance) {
    RoutineGuard guard(wave);
    use_tolerance(kTolerance);
    const float arc = current_arc_offset();
    set_surface_parameters(0, -arc, 0.0f, 10.0f, 1.0f);
    std::vector<P3> pts = surface_points("2 1 22 0\n0 0 0\n1 0 0\n");
    ASSERT_TRUE(is_separator(pts.back()));
    pts.pop_back();
    auto curve = [](double a) { return P3{10 * a, 0, 5 * std::sin(60 * a)}; };
    // The last sample's parameter is an accumulated sum of steps: it may lie
    // a few float steps beyond 1.
    kmrtest::PolylineFit fit = kmrtest::fit_polyline(curve, 0, 1 + 1e-4, pts);
    EXPECT_LT(fit.off_curve, 1e-4);
    EXPECT_LE(fit.stray, kTolerance * 1.01);
}

TEST(SurfaceMode, APieceStartingAtTheLastPathsEndContinuesIt) {
    RoutineGuard guard(nullptr);
    use_tolerance(kTolerance);
    const float arc = current_arc_offset();
    set_surface_parameters(0, -arc, 0.0f, 1.0f, 1.0f);
    // Two Bézier pieces meeting end to start, then one that does not meet:
    // one path of the first two, then a path of its own.
    std::vector<P3> pts = surface_points("2 1 6 0\n0 0 0\n1 0 0\n2 1 6 0\n1 0 0\n1 1 0\n"
                                         "2 1 6 0\n5 5 0\n6 5 0\n");
    std::vector<std::vector<P3>> paths(1);
    for (const P3& p : pts) {
        if (is_separator(p)) paths.emplace_back();
        else paths.back().push_back(p);
    }
    ASSERT_EQ(paths.size(), 3u);   // two separators: after the joined path and after the last
    EXPECT_TRUE(paths.back().empty());
    const std::vector<P3>& joined = paths[0];
    EXPECT_LT(kmrtest::distance(joined.front(), {0, 0, 0}), 1e-5);
    EXPECT_LT(kmrtest::distance(joined.back(), {1, 1, 0}), 1e-5);
    int corners = 0;
    for (const P3& p : joined) corners += kmrtest::distance(p, {1, 0, 0}) < 1e-5 ? 1 : 0;
    EXPECT_EQ(corners, 1);         // the meeting point once
    EXPECT_LT(kmrtest::distance(paths[1].front(), {5, 5, 0}), 1e-5);

    // Called again without emptying the arrays, a curve that starts where
    // the last path ends continues it too.
    std::size_t before = pts.size();
    std::vector<P3> more = surface_points("2 1 22 0\n6 5 0\n6 7 0\n", false);
    ASSERT_GT(more.size(), before - 1);
    EXPECT_LT(kmrtest::distance(more[before - 2], {6, 5, 0}), 1e-5);
    EXPECT_FALSE(is_separator(more[before - 1]));
}

TEST(SurfaceMode, AnArcProfileStartsTheFirstParameterAtItsStartAngle) {
    RoutineGuard guard(nullptr);
    use_tolerance(kTolerance);
    {
        // A surface of revolution about z whose profile is an arc from 0.5 to
        // 1.5 radians.
        kmrtest::TempDir dir;
        kmrtest::UnitFile f(dir, 32, "0 0\n0 0 0\n0 0 1\n1 0 0\n1 1 14 0\n0.5 1.5\n10\n0 0 0\n"
                                     "1 0 0\n0 1 0\n0 0 1\n0 0 0\n");
        int surface = 0;
        lisrfa(32, 11, 0.0f, surface);
        libblc(surface);
    }
    ASSERT_FLOAT_EQ(current_arc_offset(), 0.5f);
    set_surface_parameters(0, 2.0f, 0.0f, 1.0f, 1.0f);
    std::vector<P3> pts = surface_points("2 1 22 0\n0 0 0\n1 0 0\n");
    ASSERT_GE(pts.size(), 2u);
    EXPECT_FLOAT_EQ(static_cast<float>(pts.front()[0]), 2.5f);
    EXPECT_NEAR(pts[pts.size() - 2][0], 3.5, 1e-5);
}

TEST(SurfaceMode, TheCurveFileRoadIsUnchangedAfterASurfaceModeCall) {
    RoutineGuard guard(cylinder);
    (void)surface_points("2 1 22 0\n0 0 0\n1 0 0\n");
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("line.kmr"), "2 1 22 0\n0 0 0\n100 0 0\n");
    std::vector<float> xyz(3 * 100);
    int count = 0, status = 0;
    trtcrv(1.0f, dir.file("line.kmr"), 100, xyz.data(), count, 0.01f, status);
    ASSERT_EQ(count, 8);           // the seven points of the 100 mm line and the separator
    EXPECT_FLOAT_EQ(xyz[3 * 6], 100.0f);
    EXPECT_FLOAT_EQ(xyz[3 * 6 + 1], 0.0f);
}

} // namespace
