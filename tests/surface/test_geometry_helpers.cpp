// The small geometric helpers, the offset surface point and the tool frame
// file, against computations of their own in double precision.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/fileunits.h"
#include "stores/zoneinfo.h"
#include "surface/geometry_helpers.h"
#include "surface/surface_point.h"
#include "surface/tool_frame.h"
#include "tests/surface/support_kmr.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V {
    float p[3];
};

TEST(GeometryHelpers, LineDistanceAndDirectionPlane) {
    struct Case { V p, a, b; double distance; };
    // The first point is at x = 7, outside the ends at -1 and 1; its distance to the x axis is
    // sqrt(9 + 16) = 5. The third lies off the line x + y = 1 by (2 - 1) / sqrt(2).
    const Case cases[] = {
        {{{7, 3, 4}}, {{-1, 0, 0}}, {{1, 0, 0}}, 5.0},          // beyond the ends: the line, not the segment
        {{{0, 0, 0}}, {{1, 1, 0}}, {{2, 2, 0}}, 0.0},
        {{{0, 2, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, std::sqrt(0.5)},
        {{{3, 4, 0}}, {{0, 0, 0}}, {{0, 0, 0}}, 5.0},           // a point for a line: its distance
    };
    for (const Case& c : cases) EXPECT_NEAR(line_distance(c.p.p, c.a.p, c.b.p), c.distance, 1e-6);

    float d[3], plane[4];
    int ok = 0;
    const float a[3] = {1, 2, 3}, b[3] = {1, 2, 7}, e[3] = {4, 6, 3};
    direction_and_plane(a, b, d, plane, ok);
    ASSERT_EQ(ok, 1);
    EXPECT_FLOAT_EQ(d[2], 1.0f);
    EXPECT_FLOAT_EQ(plane[3], -3.0f);
    direction_and_plane(a, e, d, plane, ok);
    EXPECT_FLOAT_EQ(d[0], 0.6f);
    EXPECT_FLOAT_EQ(d[1], 0.8f);
    EXPECT_NEAR(plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2] + plane[3], 0.0, 1e-6);
    direction_and_plane(a, a, d, plane, ok);
    EXPECT_EQ(ok, 0);
}

TEST(GeometryHelpers, PlaneNormals) {
    // ok is for plane_normal and ok_up for plane_normal_facing_up; they differ for a vertical
    // plane, which has a normal but none that faces up. The third case is (1, 0, 1) x (0, 1, 0) =
    // (-1, 0, 1), divided by sqrt(2).
    struct Case { V p1, p2, p3; double nx, ny, nz; int ok, ok_up; };
    const double s = 1.0 / std::sqrt(2.0);
    const Case cases[] = {
        {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, 0, 0, 1, 1, 1},
        {{{0, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}, 0, 0, 1, 1, 1},      // turned up whatever the order
        {{{0, 0, 0}}, {{1, 0, 1}}, {{0, 1, 0}}, -s, 0, s, 1, 1},
        {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 0, 1}}, 0, 1, 0, 1, 0},      // vertical: refused facing up
        {{{0, 0, 0}}, {{0.019f, 0, 0}}, {{0, 1, 0}}, 0, 0, 0, 0, 0}, // an edge below 0.02
        {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, 0, 0, 0, 0, 0},      // on a line
    };
    for (const Case& c : cases) {
        float n[3];
        int ok = -1;
        plane_normal(c.p1.p, c.p2.p, c.p3.p, n, ok);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_NEAR(std::fabs(n[0]), std::fabs(c.nx), 1e-6);
            EXPECT_NEAR(n[0], c.nx, 1e-6);
            // The sign of y is left open: the normal of the vertical plane may come out as (0, 1,
            // 0) or as (0, -1, 0).
            EXPECT_NEAR(std::fabs(n[1]), c.ny, 1e-6);
            EXPECT_NEAR(n[2], c.nz, 1e-6);
        }
        plane_normal_facing_up(c.p1.p, c.p2.p, c.p3.p, n, ok);
        EXPECT_EQ(ok, c.ok_up);
    }
}

TEST(GeometryHelpers, CircleRadiusAgainstTheCircumradius) {
    struct Case { V p1, p2, p3; };
    const Case cases[] = {
        {{{10, 0, 0}}, {{0, 10, 5}}, {{-10, 0, -3}}},
        {{{1, 2, 0}}, {{4, -1, 0}}, {{-2, 7, 0}}},
        {{{0, 0, 0}}, {{0.5f, 0.01f, 0}}, {{1, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto len = [](const float* a, const float* b) { return std::hypot(double(a[0]) - b[0], double(a[1]) - b[1]); };
        double la = len(c.p1.p, c.p2.p), lb = len(c.p2.p, c.p3.p), lc = len(c.p1.p, c.p3.p);
        // Twice the area of the triangle in x and y, so the radius is la * lb * lc / (2 * area2);
        // z takes no part. In the first case the sides are 14.14, 14.14 and 20 and area2 is 200,
        // which gives a radius of 10.
        double area2 = std::fabs((double(c.p2.p[0]) - c.p1.p[0]) * (double(c.p3.p[1]) - c.p1.p[1]) -
                                 (double(c.p2.p[1]) - c.p1.p[1]) * (double(c.p3.p[0]) - c.p1.p[0]));
        double r = la * lb * lc / (2 * area2);
        EXPECT_NEAR(circle_radius(c.p1.p, c.p2.p, c.p3.p), r, r * 1e-5);
    }
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 0}, c[3] = {2, 2, 0};
    EXPECT_EQ(circle_radius(a, b, c), kRadiusCollinear);
    EXPECT_EQ(circle_radius(a, a, c), kRadiusCoincident);
}

TEST(GeometryHelpers, SegmentAtCoordinate) {
    const float a[3] = {0, 0, 0}, b[3] = {10, 20, 30};
    struct Case { int axis; float value; int ok; float x, y, z; };
    // At y = 5 the point is a quarter of the way along, hence (2.5, 5, 7.5). Both ends count as
    // inside; values beyond them are refused, and so is axis 3, as the axes are 0 to 2.
    const Case cases[] = {
        {1, 5, 1, 2.5f, 5, 7.5f}, {2, 30, 1, 10, 20, 30}, {0, 0, 1, 0, 0, 0},
        {0, 11, 0, 0, 0, 0}, {2, -1, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        float p[3] = {0, 0, 0};
        int ok = -1;
        segment_at_coordinate(a, b, c.axis, c.value, p, ok);
        EXPECT_EQ(ok, c.ok) << c.axis << " " << c.value;
        if (!ok) continue;
        EXPECT_FLOAT_EQ(p[0], c.x);
        EXPECT_FLOAT_EQ(p[1], c.y);
        EXPECT_FLOAT_EQ(p[2], c.z);
    }
    const float flat[3] = {5, 0, 0};
    float p[3];
    int ok = -1;
    // The whole segment is at y = 0, so there is no single point to give and the call is refused.
    segment_at_coordinate(a, flat, 1, 0.0f, p, ok);   // both ends at y = 0
    EXPECT_EQ(ok, 0);
}

// Rodrigues' rotation of p about the unit axis n through c, in double.
std::vector<double> rotate(const float n[3], const float c[3], double angle, const std::vector<double>& p) {
    // Splits p - c into its part along the axis, kv, and the sideways part kx = k x v. With the z
    // axis through (1, 1, 0) and a quarter turn, the point (2, 1, 0) has v = (1, 0, 0) and kx =
    // (0, 1, 0), and goes to (1, 2, 0).
    double v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    double k[3] = {n[0], n[1], n[2]};
    double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    double kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    std::vector<double> out(3);
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] + v[i] * std::cos(angle) + kx[i] * std::sin(angle) + k[i] * kv * (1 - std::cos(angle));
    return out;
}

TEST(GeometryHelpers, RotationFramesAboutAnAxis) {
    struct Case { V n, c; double angle; };
    const Case cases[] = {
        {{{0, 0, 1}}, {{1, 1, 0}}, kPi / 2},
        {{{1, 0, 0}}, {{0, 2, -3}}, 0.7},
        {{{0, -1, 0}}, {{5, 5, 5}}, -2.5},
        {{{0.6f, 0.8f, 0}}, {{1, 2, 3}}, 1.1},
    };
    for (const Case& c : cases) {
        float f[12];
        crtmax(c.n.p, c.c.p, static_cast<float>(c.angle), f);
        // The frame holds three direction vectors in f[0..8], one after the other, and the
        // translation in f[9..11]. A point maps to its x, y and z times those vectors, plus the
        // translation.
        for (const std::vector<double>& p : {std::vector<double>{2, 1, 0}, {-3, 4, 7}}) {
            std::vector<double> want = rotate(c.n.p, c.c.p, c.angle, p);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(f[i] * p[0] + f[3 + i] * p[1] + f[6 + i] * p[2] + f[9 + i], want[i], 1e-5);
        }
    }
    float f[12];
    const float z[3] = {0, 0, 1}, c[3] = {3, 4, 5};
    testing::internal::CaptureStdout();
    // An angle of 0 does not stop the program but prints a line on standard output. The frame is
    // the identity, with no translation although c is not the origin.
    crtmax(z, c, 0.0f, f);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("CRTMAX - n="), std::string::npos) << out;
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(f[k], identity[k]);
}

TEST(GeometryHelpersDeath, ANonUnitAxisStops) {
    float f[12];
    const float n[3] = {0, 0, 2}, c[3] = {0, 0, 0};
    EXPECT_EXIT(
        {
            dup2(2, 1);
            crtmax(n, c, 1.0f, f);
        },
        ::testing::ExitedWithCode(0), "Fatal error in crtmax(.|\n)*vector non-unitaire");
}

TEST(GeometryHelpers, PrintFrame) {
    const float f[12] = {1, 0, 0, 0, 0.5f, 0, 0, 0, -1, 12.25f, -3, 0.000001f};
    testing::internal::CaptureStdout();
    print_frame("frame", f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "frame:\n"
              "  1.000000  0.000000  0.000000\n"
              "  0.000000  0.500000  0.000000\n"
              "  0.000000  0.000000 -1.000000\n"
              " 12.250000 -3.000000  0.000001\n");
}

std::vector<float> flat(const std::vector<std::vector<float>>& pts) {
    std::vector<float> out;
    for (const auto& p : pts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(GeometryHelpers, SimplifyPolyline) {
    // 45 points on a line: one kept every 20 points.
    std::vector<std::vector<float>> line;
    for (int i = 0; i < 45; ++i) line.push_back({float(i), 0, 0});
    std::vector<float> xyz = flat(line);
    ASSERT_EQ(simplify_polyline(xyz.data(), 45), 4);
    const float kept[4] = {0, 20, 40, 44};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(xyz[3 * i], kept[i]);

    // A right-angle corner, a gentle bend (cos above 0.9: dropped) and a
    // separator with its neighbours.
    std::vector<float> s = flat({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2.1f, 2, 0}, {2.2f, 3, 0},
                                 {100000, 100000, 100000}, {7, 7, 0}, {8, 7, 0}, {9, 7, 0}});
    // At (2, 0) the direction turns by 90 degrees and the point stays; at (2, 1) the cosine is
    // about 0.995 and it goes. Next to the separator the end (2.2, 3) and the start (7, 7) stay,
    // so the two pieces keep their ends.
    ASSERT_EQ(simplify_polyline(s.data(), 10), 6);
    const float want[6][2] = {{0, 0}, {2, 0}, {2.2f, 3}, {100000, 100000}, {7, 7}, {9, 7}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(s[3 * i], want[i][0]) << i;
        EXPECT_FLOAT_EQ(s[3 * i + 1], want[i][1]) << i;
    }
}

TEST(GeometryHelpers, ChainPiecesByNearestEnds) {
    const float sep = 100000;
    std::vector<float> xyz = flat({{0, 0, 0}, {1, 0, 0}, {sep, sep, sep}, {10, 0, 0}, {20, 0, 0},
                                   {sep, sep, sep}, {9, 0, 0}, {2, 0, 0}});
    // From the end at x = 1 the nearest free end is 2, the last point of the third piece, so that
    // piece comes second and is reversed. From its new end at 9 the piece that starts at 10
    // follows. The separators stay between the pieces and count among the 8 points.
    chain_polyline_pieces(xyz.data(), 8);
    EXPECT_EQ(xyz, flat({{0, 0, 0}, {1, 0, 0}, {sep, sep, sep}, {2, 0, 0}, {9, 0, 0}, {sep, sep, sep},
                         {10, 0, 0}, {20, 0, 0}}));
    std::vector<float> one = flat({{0, 0, 0}, {1, 0, 0}, {sep, sep, sep}});
    std::vector<float> copy = one;
    chain_polyline_pieces(one.data(), 3);
    EXPECT_EQ(one, copy);
}

TEST(GeometryHelpers, KnotSpan) {
    const float k[7] = {0, 0, 0, 1, 2, 2, 2};
    // Spans are numbered from 1 and hold their lower knot but not their upper one: 0.5 lies
    // between the third and fourth knots, and t = 1 already belongs to span 4. The last knot, 2,
    // and values outside give 0. Empty spans between repeated knots are passed over, so t = 0
    // gives 3.
    struct Case { float t; int span; };
    for (Case c : {Case{0, 3}, Case{0.5f, 3}, Case{1, 4}, Case{1.5f, 4}, Case{2, 0}, Case{-1, 0}})
        EXPECT_EQ(knot_span(k, 7, c.t), c.span) << c.t;
}

void inclined_plane(float u, float v, float p[3]) {
    // The tangents are (1, 0, 1) and (0, 1, 0), so the unit normal facing up is (-1, 0, 1) /
    // sqrt(2).
    p[0] = u;
    p[1] = v;
    p[2] = u;
}
void tiny_surface(float u, float v, float p[3]) {
    // One unit of parameter moves the point by only 0.001, too little for a normal in the test
    // below.
    p[0] = u * 0.001f;
    p[1] = v * 0.001f;
    p[2] = 0;
}

TEST(SurfacePoint, OffsetAlongTheNormal) {
    float p[3];
    // The routine stays set between calls, so it is put to null here and again at the end for the
    // tests that follow.
    set_surface_point_routine(nullptr);
    offset_surface_point(2, 3, 1.5f, p);   // no surface: the parameter plane
    EXPECT_FLOAT_EQ(p[0], 2);
    EXPECT_FLOAT_EQ(p[1], 3);
    EXPECT_FLOAT_EQ(p[2], 1.5f);
    set_surface_point_routine(inclined_plane);
    offset_surface_point(1, 1, 2, p);
    const double s = 2 / std::sqrt(2.0);
    EXPECT_NEAR(p[0], 1 - s, 1e-5);
    EXPECT_NEAR(p[1], 1, 1e-5);
    EXPECT_NEAR(p[2], 1 + s, 1e-5);
    set_surface_point_routine(nullptr);
}

TEST(SurfacePointDeath, NoNormalStops) {
    EXPECT_EXIT(
        {
            set_surface_point_routine(tiny_surface);
            float p[3];
            offset_surface_point(1, 1, 2, p);
        },
        ::testing::ExitedWithCode(0), "^ Software error  offset surface kmrgen51 \n");
}

// The tool frame file, in a child process: the zone scale is taken once per
// process, so the zone with its scale of 2 is set up before anything asks.
// Ends with status 0 when every call gave what it should.
[[noreturn]] void tool_frame_child(const std::string& zone) {
    // These must point to the zone before the first call that looks it up; zone_put_ec then stores
    // the scale there.
    setenv("KMRHOME", zone.c_str(), 1);
    setenv("ENVPATH", (zone + "/config").c_str(), 1);
    setenv("KMRZONE", zone.c_str(), 1);
    setenv("KMRTMPDIR", zone.c_str(), 1);
    int rec = 0;
    zone_put_ec(rec, 2.0f);
    bool right = true;
    auto check = [&](int tool, float a1, float b1, float a2, float b2) {
        // The values start at -7 so that a failed read is seen to leave them alone. The same
        // free_unit() before and after shows that multvu has released its unit.
        float v[4] = {-7, -7, -7, -7};
        int unit = free_unit();
        multvu(tool, v[0], v[1], v[2], v[3]);
        bool same = v[0] == a1 && v[1] == b1 && v[2] == a2 && v[3] == b2 && free_unit() == unit;
        if (!same) std::fprintf(stderr, "tool %d: %g %g %g %g\n", tool, v[0], v[1], v[2], v[3]);
        right = right && same;
    };
    check(7, 3, 4, -6, 8.5f);
    check(8, -7, -7, -7, -7);   // a malformed number
    check(9, -7, -7, -7, -7);   // the second record missing
    check(6, -7, -7, -7, -7);   // no file
    std::fprintf(stderr, right ? "all right\n" : "wrong\n");
    std::exit(right ? 0 : 1);
}

TEST(ToolFrameDeath, ReadsTwoRecordsAfterNineAndScalesThem) {
    kmrtest::TempDir dir;
    std::string nine;
    // multvu has to pass over these nine records; the values it wants are in records 10 and 11.
    for (int i = 1; i <= 9; ++i) nine += "record " + std::to_string(i) + " 1 2 3\n";
    kmrtest::write_file(dir.file("outil7.mul"), nine + "1.5 2\n-3,4.25\n");
    kmrtest::write_file(dir.file("outil8.mul"), nine + "1.5 x\n1 1\n");
    kmrtest::write_file(dir.file("outil9.mul"), nine + "1.5 2\n");
    std::filesystem::create_directories(dir.file("config"));
    kmrtest::write_file(dir.file("config/environ.cfg"), "");
    EXPECT_EXIT(tool_frame_child(dir.path()), ::testing::ExitedWithCode(0), "all right");
}

} // namespace
