#include "contour/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Poly {
    std::vector<float> x, y;
    int n() const { return int(x.size()); }
    void add(float px, float py) {
        x.push_back(px);
        y.push_back(py);
    }
};

// Closed square, counter-clockwise unless reversed.
Poly square(float x0, float y0, float side, bool clockwise = false) {
    Poly p;
    const float xs[] = {x0, x0 + side, x0 + side, x0, x0};
    const float ys[] = {y0, y0, y0 + side, y0 + side, y0};
    for (int i = 0; i < 5; ++i) {
        const int k = clockwise ? 4 - i : i;
        p.add(xs[k], ys[k]);
    }
    return p;
}

int orientation(const Poly& p, float d = 0.1f) {
    int o = 0;
    ch_orientation(p.n(), p.x.data(), p.y.data(), d, o);
    return o;
}

int inside(int mode, Point2 q, const Poly& p) {
    int res = -1;
    ch_inside(mode, q, res, p.n(), p.x.data(), p.y.data());
    return res;
}

TEST(Orientation, SquaresCirclesAndDegenerateContours) {
    EXPECT_EQ(orientation(square(0, 0, 1)), 1);
    EXPECT_EQ(orientation(square(0, 0, 1, true)), -1);
    EXPECT_EQ(orientation(Poly{}), 1);

    Poly tiny;  // every segment below 0.02 in x and y
    for (int i = 0; i <= 8; ++i) tiny.add(0.01f * std::cos(i * 0.785f), 0.01f * std::sin(i * 0.785f));
    EXPECT_EQ(orientation(tiny), -1);

    Poly ccw, cw;  // 400 points: probed at every 40th segment
    for (int i = 0; i <= 400; ++i) {
        const double a = 2 * 3.141592653589793 * (i % 400) / 400;
        ccw.add(float(50 + 20 * std::cos(a)), float(20 * std::sin(a)));
        cw.add(float(50 + 20 * std::cos(a)), float(-20 * std::sin(a)));
    }
    EXPECT_EQ(orientation(ccw), 1);
    EXPECT_EQ(orientation(cw), -1);

    float d = 0.0005f;  // below 0.001: replaced by 0.2 in the caller's variable
    int o = 0;
    const Poly sq = square(0, 0, 1);
    ch_orientation(sq.n(), sq.x.data(), sq.y.data(), d, o);
    EXPECT_FLOAT_EQ(d, 0.2f);
    EXPECT_EQ(o, 1);
}

TEST(Inside, ModesBoxAndVertexLines) {
    const Poly sq = square(0, 0, 10);
    struct Case {
        Point2 p;
        int mode0, mode1;
    } cases[] = {
        {{5, 5}, 1, 0},        // centre
        {{15, 5}, 0, 1},       // outside the box
        {{5, -1}, 0, 1},       // below, within the x range
        {{0, 5}, 1, 0},        // on the line through the left edge: moved by 0.001
        {{10, 5}, 0, 1},       // on the right edge: moved outside
        {{9.9995f, 5}, 0, 1},  // within 0.001 of the right edge's x: moved past it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inside(0, c.p, sq), c.mode0) << c.p.x << "," << c.p.y;
        EXPECT_EQ(inside(1, c.p, sq), c.mode1) << c.p.x << "," << c.p.y;
    }
    // Separators are skipped; fewer than 3 points is never inside.
    Poly with_sep = sq;
    with_sep.add(99999, 99999);
    EXPECT_EQ(inside(0, {5, 5}, with_sep), 1);
    Poly two;
    two.add(0, 0);
    two.add(10, 10);
    EXPECT_EQ(inside(0, {5, 5}, two), 0);
    EXPECT_EQ(inside(1, {5, 5}, two), 0);

    // Concave: a U shape, the notch is outside.
    Poly u;
    for (Point2 p : std::vector<Point2>{{0, 0}, {9, 0}, {9, 9}, {6, 9}, {6, 3}, {3, 3}, {3, 9}, {0, 9}, {0, 0}})
        u.add(p.x, p.y);
    EXPECT_EQ(inside(0, {4.5f, 6}, u), 0);
    EXPECT_EQ(inside(0, {4.5f, 1.5f}, u), 1);
    EXPECT_EQ(inside(0, {1.5f, 6}, u), 1);
}

TEST(Inside, RayCrossing) {
    int s = 9;
    ch_ray_crossing({0, 5}, {10, 5}, {3, 0}, s);
    EXPECT_EQ(s, 1);
    ch_ray_crossing({0, -5}, {10, -5}, {3, 0}, s);
    EXPECT_EQ(s, -1);
    ch_ray_crossing({0, 5}, {10, 5}, {10, 0}, s);
    EXPECT_EQ(s, 0);  // P at an end: not strictly between
    ch_ray_crossing({3, -5}, {3, 5}, {3, 0}, s);
    EXPECT_EQ(s, 0);  // a vertical edge never counts
}

TEST(Distances, PolylineAndSet) {
    const std::vector<float> ax{0, 10}, ay{0, 0};
    const std::vector<float> bx{2, 8}, by{2, 2};
    float d = 0;
    ch_polyline_distance(2, ax.data(), ay.data(), 2, bx.data(), by.data(), d);
    EXPECT_FLOAT_EQ(d, 2);
    const std::vector<float> cx{10, 20}, cy{0, 0};  // collinear, end to end
    ch_polyline_distance(2, ax.data(), ay.data(), 2, cx.data(), cy.data(), d);
    EXPECT_FLOAT_EQ(d, 1e7f);

    // Two contours; the second is nearer. A contour of 2 points is skipped.
    Poly list = square(0, 0, 10);
    list.add(99999, 99999);
    const Poly near = square(20, 0, 5);
    for (int i = 0; i < near.n(); ++i) list.add(near.x[i], near.y[i]);
    list.add(99999, 99999);
    list.add(40, 0);
    list.add(40, 1);
    const std::vector<float> px{31, 31}, py{-5, 10};
    ch_set_distance(list.n(), list.x.data(), list.y.data(), 2, px.data(), py.data(), d);
    EXPECT_FLOAT_EQ(d, 6);
    // The last contour without a separator is measured too.
    list.add(30.5f, 4);
    ch_set_distance(list.n(), list.x.data(), list.y.data(), 2, px.data(), py.data(), d);
    EXPECT_FLOAT_EQ(d, 0.5f);
}

TEST(Resample, StepsAndSeparators) {
    const std::vector<float> x{0, 10}, y{0, 0};
    int m = 0;
    std::vector<float> ox, oy;
    ch_resample(2, x.data(), y.data(), 3, m, ox, oy);
    ASSERT_EQ(m, 6);
    const float want[] = {0, 3, 6, 9, 10, 10};
    for (int i = 0; i < m; ++i) EXPECT_NEAR(ox[i], want[i], 1e-5) << i;

    // A list ending with a separator ends with it; a separator inside the
    // list is copied and the next polyline starts at its own first point.
    const std::vector<float> sx{0, 4, 99999, 20, 20, 99999};
    const std::vector<float> sy{0, 0, 99999, 0, 4, 99999};
    ch_resample(6, sx.data(), sy.data(), 3, m, ox, oy);
    const std::vector<float> wx{0, 3, 4, 99999, 20, 20, 20, 99999};
    const std::vector<float> wy{0, 0, 0, 99999, 0, 3, 4, 99999};
    ASSERT_EQ(m, int(wx.size()));
    for (int i = 0; i < m; ++i) {
        EXPECT_NEAR(ox[i], wx[i], 1e-5) << i;
        EXPECT_NEAR(oy[i], wy[i], 1e-5) << i;
    }
}

TEST(Splice, SmallSquareBesideASquareJoinsByABridge) {
    const Poly a = square(0, 0, 10);
    const Poly b = square(12, 4, 2);  // to the right, 2 away
    int m = 0;
    std::vector<float> x, y;
    ch_splice(a.n(), a.x.data(), a.y.data(), b.n(), b.x.data(), b.y.data(), 1, m, x, y);
    ASSERT_GT(m, 8);
    // Every corner of both squares is in the result, in one list.
    for (const Poly* p : {&a, &b})
        for (int i = 0; i < 4; ++i) {
            bool found = false;
            for (int k = 0; k < m; ++k) found |= x[k] == p->x[i] && y[k] == p->y[i];
            EXPECT_TRUE(found) << p->x[i] << "," << p->y[i];
        }
    // The bridge goes out and back along one line, so the spliced contour
    // encloses both areas (both squares run counter-clockwise).
    double area = 0;
    for (int k = 0; k + 1 < m; ++k) area += double(x[k]) * y[k + 1] - double(x[k + 1]) * y[k];
    EXPECT_NEAR(area / 2, 100 + 4, 1e-3);
    bool bridge = false;
    for (int k = 1; k < m; ++k) bridge |= std::fabs(x[k - 1] - 10) < 1e-4f && std::fabs(x[k] - 12) < 1e-4f && std::fabs(y[k] - y[k - 1]) < 1e-4f;
    EXPECT_TRUE(bridge);
    EXPECT_NEAR(x.back(), a.x.back(), 1e-5);
    EXPECT_NEAR(y.back(), a.y.back(), 1e-5);
}

} // namespace
