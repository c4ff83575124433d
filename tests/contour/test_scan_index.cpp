// The kernel's scan indexes answer exactly as the plain scans do: offsets and
// arc records come out bit for bit the same with and without them.
#include "contour/arcs.h"
#include "contour/offset.h"
#include "contour/scan_index.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using shapes::ContourList;

constexpr double kPi = 3.141592653589793;

struct Result {
    int status = 0;
    std::vector<float> x, y;
};

Result offset_with(bool indexed, float d, const ContourList& l) {
    ch_set_scan_index(indexed);
    Result r;
    int m = 0;
    ch_offset_contours(d, l.n(), l.x.data(), l.y.data(), m, r.x, r.y, r.status);
    r.x.resize(std::size_t(m));
    r.y.resize(std::size_t(m));
    ch_set_scan_index(true);
    return r;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The offset of l by d with and without the indexes, and then pass after
// pass of the result, up to `passes` passes: every list the same to the bit.
void expect_same_offsets(const ContourList& l, float d, int passes, const std::string& what) {
    ContourList cur = l;
    for (int pass = 1; pass <= passes && cur.n() > 0; ++pass) {
        const Result a = offset_with(true, d, cur), b = offset_with(false, d, cur);
        ASSERT_EQ(a.status, b.status) << what << ", pass " << pass;
        ASSERT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y))
            << what << ", pass " << pass << ": " << a.x.size() << " against " << b.x.size() << " points";
        cur.x = a.x;
        cur.y = a.y;
    }
}

ContourList pocket_with_islands(int points, double radius) {
    ContourList l;
    l.add(shapes::wavy_boundary(points, radius));
    const int island = std::max(points / 10, 40);
    for (int i = 0; i < 4; ++i) {
        const double a = kPi / 2 * i + 0.4;
        l.add(shapes::circle(0.45 * radius * std::cos(a), 0.45 * radius * std::sin(a), 0.12 * radius, island, true));
    }
    return l;
}

TEST(ScanIndex, OffsetsOfPocketsWithIslandsPassAfterPass) {
    for (int points : {300, 800, 2000})
        for (float d : {1.0f, 3.0f}) {
            SCOPED_TRACE(std::to_string(points) + " points, d = " + std::to_string(d));
            expect_same_offsets(pocket_with_islands(points, 70), d, points > 1000 ? 4 : 30, "wavy pocket");
        }
}

// The pockets of the offset benchmark beside the peer: a wavy boundary of up
// to 9,900 points with four islands, inside every budget of the offset, so
// that the first pass must succeed, and as the plain scans give it.
TEST(ScanIndex, FirstPassesOfLargePocketsSucceed) {
    struct Case {
        int points;
        float d;
    };
    const Case cases[] = {{5000, 1}, {5000, 3}, {8000, 1}, {8000, 3}, {9900, 1}, {9900, 3}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.points) + " points, d = " + std::to_string(c.d);
        const ContourList l = pocket_with_islands(c.points, 100);
        const Result a = offset_with(true, c.d, l);
        EXPECT_EQ(a.status, 0) << what;
        EXPECT_FALSE(a.x.empty()) << what;
        expect_same_offsets(l, c.d, 1, what);
    }
}

TEST(ScanIndex, OffsetsOfShapes) {
    struct Case {
        std::string name;
        ContourList list;
        float d;
    };
    std::vector<Case> cases;
    auto one = [](const shapes::Poly& p) {
        ContourList l;
        l.add(p);
        return l;
    };
    cases.push_back({"square ccw", one(shapes::square(0, 0, 10)), 1});
    cases.push_back({"square cw", one(shapes::square(0, 0, 10, true)), 1});
    cases.push_back({"dense circle", one(shapes::circle(0, 0, 40, 2000)), 5});
    cases.push_back({"big distance, island", one(shapes::circle(0, 0, 30, 300, true)), 15});
    cases.push_back({"big distance", one(shapes::square(0, 0, 100)), 12});
    cases.push_back({"neck", one(shapes::polygon({{0, 0}, {10, 0}, {10, 4.5}, {14, 4.5}, {14, 0}, {24, 0}, {24, 10},
                                                  {14, 10}, {14, 5.5}, {10, 5.5}, {10, 10}, {0, 10}})),
                     1});
    {
        ContourList l;
        l.add(shapes::square(0, 0, 60));
        l.add(shapes::square(10, 10, 10, true));
        l.add(shapes::square(21, 10, 10, true));
        cases.push_back({"two close islands", l, 1});
    }
    cases.push_back({"subdivided square", one(shapes::subdivide(shapes::square(0, 0, 50), 0.3)), 2});
    for (const Case& c : cases) expect_same_offsets(c.list, c.d, 20, c.name);
}

// Under the sanitizers, where the plain scans run many times slower, a
// quarter of the pockets.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomPockets = 50;
#else
constexpr int kRandomPockets = 200;
#endif

TEST(ScanIndex, OffsetsOfRandomPockets) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < kRandomPockets; ++trial) {
        ContourList l;
        l.add(shapes::random_star(rng, 0, 0, 50, 20 + int(u(rng) * 150), false));
        const int islands = int(u(rng) * 4);
        for (int k = 0; k < islands; ++k)
            l.add(shapes::random_star(rng, (u(rng) - 0.5) * 40, (u(rng) - 0.5) * 40, 2 + u(rng) * 8,
                                      6 + int(u(rng) * 40), true));
        const float d = float(0.3 + u(rng) * 5);
        expect_same_offsets(l, d, 3, "random pocket " + std::to_string(trial));
        if (HasFatalFailure()) return;
    }
}

// Arc records of one polyline with and without the indexes.
void expect_same_arcs(const std::vector<float>& x, const std::vector<float>& y, const std::string& what) {
    Result a, b;
    std::vector<float> ar, br;
    int ma = 0, mb = 0;
    ch_set_scan_index(true);
    ch_find_arcs(int(x.size()), x.data(), y.data(), 0.01f, 500, ma, a.x, a.y, ar, a.status);
    ch_set_scan_index(false);
    ch_find_arcs(int(x.size()), x.data(), y.data(), 0.01f, 500, mb, b.x, b.y, br, b.status);
    ch_set_scan_index(true);
    ASSERT_EQ(ma, mb) << what;
    EXPECT_EQ(a.status, b.status) << what;
    EXPECT_TRUE(same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(ar, br)) << what;
}

// Arc recognition straight on polylines: circles sampled finely and coarsely,
// with noise, joined by straight runs, and every circle of each.
TEST(ScanIndex, ArcRecordsOfPolylines) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 0.002);
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<float> x, y;
        double px = 0, py = 0;
        const int stretches = 2 + trial % 5;
        for (int s = 0; s < stretches; ++s) {
            const double r = 0.5 + 40.0 * ((trial * 7 + s * 3) % 11) / 10.0, turn = kPi * (0.3 + 0.2 * s);
            const int count = 10 + (trial * 13 + s * 29) % 300;
            const double cx = px, cy = py + r;
            for (int i = 0; i <= count; ++i) {
                const double a = -kPi / 2 + turn * i / count;
                x.push_back(float(cx + r * std::cos(a) + noise(rng)));
                y.push_back(float(cy + r * std::sin(a) + noise(rng)));
            }
            px = x.back() + 5;
            py = y.back();
            for (int i = 1; i <= 10; ++i) {
                x.push_back(float(x.back() + 0.5));
                y.push_back(y.back());
            }
            px = x.back();
            py = y.back();
        }
        expect_same_arcs(x, y, "trial " + std::to_string(trial));
        if (HasFatalFailure()) return;
    }
}

// Dense closed loops, where every circle candidate fits long stretches and
// the blocks pass whole as fits: circles and wavy loops of many sizes,
// far from the origin or not, exact or with noise below, about and above
// the tolerance.
TEST(ScanIndex, ArcRecordsOfDenseLoops) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    const double noises[] = {0, 1e-4, 3e-3, 8e-3, 2e-2};
    for (int trial = 0; trial < 40; ++trial) {
        const int count = 60 + int(u(rng) * 2500);
        const double r = 0.3 + u(rng) * u(rng) * 450;
        const double cx = trial % 3 == 0 ? (u(rng) - 0.5) * 2000 : 0, cy = trial % 3 == 0 ? (u(rng) - 0.5) * 2000 : 0;
        const double wave = trial % 4 == 1 ? 0.1 * u(rng) : 0;
        std::normal_distribution<double> noise(0, noises[trial % 5]);
        std::vector<float> x, y;
        for (int i = 0; i <= count; ++i) {
            const double a = 2 * kPi * (i % count) / count;
            const double rr = r * (1 + wave * std::sin(7 * a));
            x.push_back(float(cx + rr * std::cos(a) + (i % count ? noise(rng) : 0)));
            y.push_back(float(cy + rr * std::sin(a) + (i % count ? noise(rng) : 0)));
        }
        x.back() = x.front();
        y.back() = y.front();
        expect_same_arcs(x, y, "loop " + std::to_string(trial) + ": " + std::to_string(count) + " points, r " +
                                   std::to_string(r));
        if (HasFatalFailure()) return;
    }
}

// Points on circles whose runs break off near the shortest run: between
// short steps, whose chords fit, come long ones, whose chords bow more than
// the tolerance away from the circle, and now and then a point pushed off
// the circle by about the tolerance; every stretch of fits is some 0 to 10
// segments long, so that runs end just short of, at and just past the
// minimum, at the start, in the middle and at the end of the polyline.
TEST(ScanIndex, ArcRecordsOfCirclesWithBrokenRuns) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0, 1);
    const double tol = 0.01;
    for (int trial = 0; trial < 80; ++trial) {
        const double r = 2 + u(rng) * u(rng) * 450;
        const double cx = trial % 4 == 0 ? (u(rng) - 0.5) * 1000 : 0, cy = trial % 4 == 0 ? (u(rng) - 0.5) * 1000 : 0;
        // Angle of a chord with sagitta s: 2 acos(1 - s / r).
        const double short_step = 2 * std::acos(1 - tol * (0.1 + 0.6 * u(rng)) / r);
        const double long_step = 2 * std::acos(1 - tol * (1.5 + 2.5 * u(rng)) / r);
        const double push = trial % 3 == 0 ? 0 : 0.05;
        std::vector<float> x, y;
        double a = u(rng) * 2 * kPi;
        const int stretches = 3 + int(u(rng) * 30);
        for (int k = 0; k < stretches; ++k) {
            const int fits = int(u(rng) * 11);
            for (int i = 0; i <= fits; ++i) {
                double rr = r;
                if (u(rng) < push) rr += (u(rng) < 0.5 ? -1 : 1) * tol * (0.5 + 1.5 * u(rng));
                x.push_back(float(cx + rr * std::cos(a)));
                y.push_back(float(cy + rr * std::sin(a)));
                if (i < fits) a += short_step;
            }
            a += long_step;
        }
        if (trial % 5 == 1) {
            x.push_back(x.front());
            y.push_back(y.front());
        }
        expect_same_arcs(x, y, "broken runs " + std::to_string(trial) + ", r " + std::to_string(r));
        if (HasFatalFailure()) return;
    }
}

// Curves whose curvature changes slowly along them (k(s) = k0 + k1 s), so
// that each candidate circle meets the curve only gradually, sampled
// finely and coarsely, with and without noise.
TEST(ScanIndex, ArcRecordsOfCurvesOfChangingCurvature) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 40; ++trial) {
        const double step = 0.03 + u(rng) * u(rng) * 1.5;
        const int count = 100 + int(u(rng) * 1500);
        const double k0 = (u(rng) - 0.3) * 0.2, k1 = (u(rng) - 0.5) * 1e-3 / (step * count);
        std::normal_distribution<double> noise(0, trial % 3 == 0 ? 2e-3 : 0);
        std::vector<float> x, y;
        double px = 0, py = 0, heading = 0;
        for (int i = 0; i < count; ++i) {
            x.push_back(float(px + noise(rng)));
            y.push_back(float(py + noise(rng)));
            heading += (k0 + k1 * i * step) * step;
            px += step * std::cos(heading);
            py += step * std::sin(heading);
        }
        expect_same_arcs(x, y, "curve " + std::to_string(trial) + ", step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
}

// Dense small circles away from the origin, as an offset leaves around an
// island: the float rounding of points so close together scatters the
// candidates' circles by more than the tolerance, so that each meets the
// loop only here and there, after long stretches where it runs alongside
// it just off the band.
TEST(ScanIndex, ArcRecordsOfDenseSmallCircles) {
    struct Case {
        int count;
        double cx, cy, r;
    };
    const Case cases[] = {{800, 41.5, 17.5, 13}, {1600, -30, 60, 8}, {2400, 100, -100, 20}, {3000, 0, 0, 13}};
    for (const Case& c : cases) {
        std::vector<float> x, y;
        for (int i = 0; i <= c.count; ++i) {
            const double a = 2 * kPi * (i % c.count) / c.count;
            x.push_back(float(c.cx + c.r * std::cos(a)));
            y.push_back(float(c.cy + c.r * std::sin(a)));
        }
        expect_same_arcs(x, y, std::to_string(c.count) + " points, r " + std::to_string(c.r));
        if (HasFatalFailure()) return;
    }
}

// The skip of the search along a polyline: every point between Pi and the
// point found lies nearer to Pi than the reach, and the point found lies at
// least the reach along the polyline from Pi (within rounding).
TEST(ScanIndex, FirstPointBeyondAReach) {
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 2 + int(u(rng) * 400);
        std::vector<float> x, y;
        for (int i = 0; i < n; ++i) {
            const double jump = u(rng) < 0.1 ? 5 : 0.2;
            x.push_back(float((x.empty() ? 0 : x.back()) + (u(rng) - 0.3) * jump));
            y.push_back(float((y.empty() ? 0 : y.back()) + (u(rng) - 0.5) * jump));
        }
        PolylineBoxes tree;
        tree.build(n, x.data(), y.data());
        ASSERT_TRUE(tree.usable());
        for (int probe = 0; probe < 50; ++probe) {
            const int i = 1 + int(u(rng) * n) % n;
            const double reach = u(rng) < 0.2 ? 0 : u(rng) * u(rng) * 20;
            const int j = tree.first_beyond(i, reach);
            ASSERT_GT(j, i);
            ASSERT_LE(j, n + 1);
            double along = 0;
            for (int k = i + 1; k <= std::min(j, n); ++k) {
                along += std::hypot(double(x[k - 1]) - x[k - 2], double(y[k - 1]) - y[k - 2]);
                if (k < j) {
                    EXPECT_LT(std::hypot(double(x[k - 1]) - x[i - 1], double(y[k - 1]) - y[i - 1]), reach)
                        << "trial " << trial << ", point " << k << " before " << j;
                }
            }
            if (j <= n) {
                EXPECT_GE(along, reach - 1e-9) << "trial " << trial << ", from " << i;
            }
        }
    }
}

// The skip along unit steps on a line, for every reach from none to past the
// end: the first point at least the reach along from Pi, near Pi (looked at
// one by one), farther on (found by doubling and halving) and beyond Pn.
TEST(ScanIndex, FirstPointBeyondAReachOnUnitSteps) {
    const int n = 40;
    std::vector<float> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(float(i));
        y.push_back(3);
    }
    PolylineBoxes tree;
    tree.build(n, x.data(), y.data());
    ASSERT_TRUE(tree.usable());
    for (const int i : {1, 2, 17, 30, 35, 39, 40}) {
        EXPECT_EQ(tree.first_beyond(i, 0), std::min(i + 1, n + 1)) << "from " << i;
        for (int k = 0; k <= 24; ++k)
            EXPECT_EQ(tree.first_beyond(i, k + 0.5), std::min(i + k + 1, n + 1)) << "from " << i << ", reach " << k;
    }
}

// A point that is not a number, or an infinite one, on a circle: the plain
// tests decide such points their own way, and the records stay the same.
TEST(ScanIndex, ArcRecordsWithPointsNotFinite) {
    for (float bad : {std::nanf(""), HUGE_VALF, -HUGE_VALF})
        for (int at : {0, 5, 150}) {
            std::vector<float> x, y;
            for (int i = 0; i <= 200; ++i) {
                x.push_back(float(20 * std::cos(2 * kPi * i / 200)));
                y.push_back(float(20 * std::sin(2 * kPi * i / 200)));
            }
            x[std::size_t(at)] = bad;
            expect_same_arcs(x, y, "point " + std::to_string(at) + " = " + std::to_string(bad));
        }
}

} // namespace
