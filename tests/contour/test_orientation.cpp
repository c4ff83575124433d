#include "contour/orientation.h"
#include "contour/scan_index.h"

#include "support_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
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
        {{9.9995f, 5}, 1, 0},  // within 0.001 of the right edge's x, inside: counted at the point
        {{10.0005f, 5}, 0, 1}, // within 0.001 of it, outside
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

// Winding number of P about the closed polygon (x, y), in doubles, by the
// signed crossings of the horizontal ray to the right of P.
int winding(Point2 p, const std::vector<float>& x, const std::vector<float>& y) {
    int w = 0;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const double xa = x[i], ya = y[i], xb = x[i + 1], yb = y[i + 1];
        const double left = (xb - xa) * (double(p.y) - ya) - (double(p.x) - xa) * (yb - ya);
        if (ya <= p.y && yb > p.y && left > 0) ++w;
        if (yb <= p.y && ya > p.y && left < 0) --w;
    }
    return w;
}

// Distance from P to the polygon's edges.
double edge_distance(Point2 p, const std::vector<float>& x, const std::vector<float>& y) {
    double best = 1e30;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const double ex = double(x[i + 1]) - x[i], ey = double(y[i + 1]) - y[i];
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0 ? ((double(p.x) - x[i]) * ex + (double(p.y) - y[i]) * ey) / len2 : 0;
        t = std::max(0.0, std::min(1.0, t));
        best = std::min(best, std::hypot(double(p.x) - x[i] - t * ex, double(p.y) - y[i] - t * ey));
    }
    return best;
}

// A point whose x lies just under 0.001 from a vertex's x: the line moved
// off the vertices by 0.001 lands on that vertex's x exactly, where both of
// its edges fail the strictly-between test. The point lies inside.
TEST(Inside, PointWhoseMovedLineLandsOnAVertex) {
    std::vector<float> y;
    std::vector<float> x = regions::read_points("wavy_pocket_four_islands.txt", y);
    std::size_t end = 0;
    while (end < x.size() && x[end] < 90000) ++end;
    x.resize(end);
    y.resize(end);
    ASSERT_GT(end, 2184u);
    ASSERT_FLOAT_EQ(x[2182], -68.788879f); // the 2183rd point
    const Point2 p{-68.789879f, -69.459648f};
    ASSERT_NE(winding(p, x, y), 0);
    int res = -1;
    ch_inside(0, p, res, int(x.size()), x.data(), y.data());
    EXPECT_EQ(res, 1);
    ch_inside(1, p, res, int(x.size()), x.data(), y.data());
    EXPECT_EQ(res, 0);
}

// Against the winding number on random closed polygons whose vertices lie on
// a 0.001 grid, at points near the vertices' x (within a few 0.001, where the
// line is moved) and anywhere in the box, every point off the contour.
TEST(Inside, AgreesWithTheWindingNumberOffTheContour) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0, 1);
    int compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const int nv = 5 + int(u(rng) * 60);
        std::vector<float> x, y;
        for (int i = 0; i < nv; ++i) {
            const double a = 2 * 3.141592653589793 * i / nv, r = 5 + 5 * u(rng);
            x.push_back(float(std::round(r * std::cos(a) * 1000) / 1000));
            y.push_back(float(std::round(r * std::sin(a) * 1000) / 1000));
        }
        if (trial % 2) {
            std::reverse(x.begin(), x.end());
            std::reverse(y.begin(), y.end());
        }
        x.push_back(x.front());
        y.push_back(y.front());
        for (int k = 0; k < 200; ++k) {
            Point2 p{};
            if (k % 2) {
                const std::size_t v = std::size_t(u(rng) * nv);
                const int steps = int(u(rng) * 7) - 3;
                p = {x[v] + 0.001f * float(steps) + float((u(rng) - 0.5) * 0.0004 * (k % 4 == 1)),
                     float((u(rng) - 0.5) * 22)};
            } else {
                p = {float((u(rng) - 0.5) * 22), float((u(rng) - 0.5) * 22)};
            }
            if (edge_distance(p, x, y) < 1e-5) continue;
            const int expected = winding(p, x, y) != 0 ? 1 : 0;
            int res = -1;
            ch_inside(0, p, res, int(x.size()), x.data(), y.data());
            ASSERT_EQ(res, expected) << "trial " << trial << ", point " << p.x << ", " << p.y;
            ch_inside(1, p, res, int(x.size()), x.data(), y.data());
            ASSERT_EQ(res, 1 - expected) << "trial " << trial << ", point " << p.x << ", " << p.y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 30000);
}

// Contour lists on a coarse grid, where many vertices share an x, edges run
// vertically and points fall exactly on edges and vertices: random stars,
// some of them clockwise, some lists holding two contours between
// separators, tried at their vertices, at the midpoints of their edges, on
// the vertical lines through their vertices and anywhere about their box.
// The points tested together, all of them and a few at a time, have the
// plain test's answers, in both modes, and the orientation is the plain one.
TEST(InsidePoints, AnswerAsThePlainTest) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0, 1);
    int inside_count = 0, compared = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const double grid = trial % 3 == 0 ? 0.5 : trial % 3 == 1 ? 0.001 : 0;
        auto snap = [&](double v) { return float(grid > 0 ? std::round(v / grid) * grid : v); };
        std::vector<float> x, y;
        const int contours = trial % 4 == 3 ? 2 : 1;
        for (int c = 0; c < contours; ++c) {
            if (c > 0) {
                x.push_back(99999);
                y.push_back(99999);
            }
            const int nv = 3 + int(u(rng) * (trial % 10 == 0 ? 300 : 40));
            const double cx = c * 7 + (u(rng) - 0.5) * 4, r0 = 1 + 6 * u(rng);
            const std::size_t first = x.size();
            for (int i = 0; i < nv; ++i) {
                const double a = 2 * 3.141592653589793 * i / nv, r = r0 * (0.3 + 0.7 * u(rng));
                x.push_back(snap(cx + r * std::cos(a)));
                y.push_back(snap(r * std::sin(a)));
            }
            if (trial % 2) {
                std::reverse(x.begin() + std::ptrdiff_t(first), x.end());
                std::reverse(y.begin() + std::ptrdiff_t(first), y.end());
            }
            x.push_back(x[first]);
            y.push_back(y[first]);
        }
        const int n = int(x.size());
        std::vector<Point2> probes;
        for (int i = 0; i < n; ++i) {
            if (x[i] > 90000) continue;
            probes.push_back({x[i], y[i]});
            probes.push_back({x[i], float(y[i] + (u(rng) - 0.5) * 8)});
            if (i + 1 < n && x[i + 1] < 90000)
                probes.push_back({(x[i] + x[i + 1]) / 2, (y[i] + y[i + 1]) / 2});
        }
        for (int k = 0; k < 100; ++k) probes.push_back({snap((u(rng) - 0.5) * 30), snap((u(rng) - 0.5) * 20)});
        std::shuffle(probes.begin(), probes.end(), rng);
        for (int mode : {0, 1}) {
            std::vector<int> together, few;
            ch_inside_points(mode, probes, together, n, x.data(), y.data());
            ASSERT_EQ(together.size(), probes.size());
            for (std::size_t from = 0; from < probes.size(); from += 7) {
                const std::vector<Point2> some(probes.begin() + std::ptrdiff_t(from),
                                               probes.begin() + std::ptrdiff_t(std::min(from + 7, probes.size())));
                ch_inside_points(mode, some, few, n, x.data(), y.data());
                for (std::size_t k = 0; k < some.size(); ++k)
                    ASSERT_EQ(few[k], together[from + k]) << "trial " << trial << ", mode " << mode;
            }
            for (std::size_t k = 0; k < probes.size(); ++k) {
                const Point2 p = probes[k];
                int plain = -1;
                ch_inside(mode, p, plain, n, x.data(), y.data());
                ASSERT_EQ(together[k], plain) << "trial " << trial << ", mode " << mode << ", point " << p.x << ", "
                                              << p.y;
                ++compared;
                inside_count += mode == 0 && plain == 1;
            }
        }
        float d = 0.1f + float(u(rng));
        int with_index = 0, without = 0;
        ch_orientation(n, x.data(), y.data(), d, with_index);
        ch_set_scan_index(false);
        ch_orientation(n, x.data(), y.data(), d, without);
        ch_set_scan_index(true);
        ASSERT_EQ(with_index, without) << "trial " << trial;
    }
    EXPECT_GT(compared, 50000);
    EXPECT_GT(inside_count, compared / 10);
}

// A contour with a coordinate that is not a number or infinite, and points
// that are not: the plain test decides them its own way (an infinite x is a
// separator to it), and the points tested together have the same answers.
TEST(InsidePoints, PointsNotFinite) {
    const float bad[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF};
    for (float b : bad)
        for (int at : {-1, 0, 5, 100})
            for (bool in_x : {true, false}) {
                Poly p;
                for (int i = 0; i <= 200; ++i) {
                    const double a = 2 * 3.141592653589793 * (i % 200) / 200;
                    p.add(float(20 * std::cos(a)), float(20 * std::sin(a)));
                }
                if (at >= 0) (in_x ? p.x : p.y)[std::size_t(at)] = b;
                std::vector<Point2> probes{{b, 5}, {5, b}, {b, b}};
                for (int i = -12; i <= 12; ++i)
                    for (int j = -12; j <= 12; ++j) probes.push_back({2.0f * float(i) + 0.3f, 2.0f * float(j) + 0.1f});
                for (int mode : {0, 1}) {
                    std::vector<int> together;
                    ch_inside_points(mode, probes, together, p.n(), p.x.data(), p.y.data());
                    for (std::size_t k = 0; k < probes.size(); ++k) {
                        const Point2 q = probes[k];
                        ASSERT_EQ(together[k], inside(mode, q, p))
                            << b << " at " << at << (in_x ? " in x" : " in y") << ", point " << q.x << ", " << q.y;
                    }
                }
            }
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
