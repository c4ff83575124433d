#include "contour/clipping.h"

#include "support_shapes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shapes::ContourList;
using shapes::Poly;

struct Out {
    std::vector<float> x, y;
};

Out clip(const ContourList& a, const Poly& b, int mode) {
    Out o;
    int n = -1;
    ch_clip_contours(a.x.data(), a.y.data(), a.n(), b.x.data(), b.y.data(), b.n(), mode, o.x, o.y, n);
    EXPECT_EQ(n, int(o.x.size()));
    return o;
}

ContourList list_of(std::initializer_list<Poly> polys) {
    ContourList l;
    for (const Poly& p : polys) l.add(p);
    return l;
}

Poly poly(std::initializer_list<std::pair<double, double>> pts) {
    Poly p;
    for (const auto& q : pts) p.add(q.first, q.second);
    return p;
}

// The output as points, separators as (99999, 99999).
void expect_points(const Out& o, std::initializer_list<std::pair<double, double>> want, const char* what) {
    ASSERT_EQ(o.x.size(), want.size()) << what;
    std::size_t k = 0;
    for (const auto& w : want) {
        EXPECT_NEAR(o.x[k], w.first, 1e-3) << what << " point " << k;
        EXPECT_NEAR(o.y[k], w.second, 1e-3) << what << " point " << k;
        ++k;
    }
}

constexpr double S = 99999;

TEST(ClipContours, ContourInsideOrOutsideAsAWhole) {
    const ContourList a = list_of({shapes::square(0, 0, 10)});
    const Poly inside = shapes::square(2, 3, 4);
    const Out in0 = clip(a, inside, kClipKeepInside);
    expect_points(in0, {{S, S}, {2, 3}, {6, 3}, {6, 7}, {2, 7}, {2, 3}, {S, S}}, "inside, mode 0");
    EXPECT_TRUE(clip(a, inside, kClipKeepOutside).x.empty());
    EXPECT_TRUE(clip(a, inside, 7).x.empty());
    const Poly outside = shapes::square(20, 3, 4);
    EXPECT_TRUE(clip(a, outside, kClipKeepInside).x.empty());
    expect_points(clip(a, outside, 7), {{S, S}, {20, 3}, {24, 3}, {24, 7}, {20, 7}, {20, 3}, {S, S}}, "outside, mode 7");
    // A hole of A (a second contour around B) makes B outside.
    const ContourList holed = list_of({shapes::square(0, 0, 10), shapes::square(1, 2, 6, true)});
    EXPECT_TRUE(clip(holed, inside, kClipKeepInside).x.empty());
}

TEST(ClipContours, ClosedContourCrossingTwiceIsReassembledAcrossItsStart) {
    const ContourList a = list_of({shapes::square(0, 0, 10)});
    // Starts outside A, crosses its right side twice.
    const Poly b = poly({{15, 2}, {15, 8}, {5, 8}, {5, 2}, {15, 2}});
    expect_points(clip(a, b, kClipKeepInside), {{S, S}, {10, 8}, {5, 8}, {5, 2}, {10, 2}, {S, S}}, "mode 0");
    expect_points(clip(a, b, kClipKeepOutside), {{S, S}, {10, 2}, {15, 2}, {15, 8}, {10, 8}, {S, S}}, "mode 1");
    // Starting inside, the inside part is the one split by the start.
    const Poly c = poly({{5, 8}, {5, 2}, {15, 2}, {15, 8}, {5, 8}});
    expect_points(clip(a, c, kClipKeepInside), {{S, S}, {10, 8}, {5, 8}, {5, 2}, {10, 2}, {S, S}}, "mode 0 from inside");
    expect_points(clip(a, c, kClipKeepOutside), {{S, S}, {10, 2}, {15, 2}, {15, 8}, {10, 8}, {S, S}}, "mode 1 from inside");
}

TEST(ClipContours, ShortPiecesAreDropped) {
    const ContourList a = list_of({shapes::square(0, 0, 10)});
    EXPECT_TRUE(clip(a, poly({{5, 5}, {5.049, 5}}), kClipKeepInside).x.empty());
    expect_points(clip(a, poly({{5, 5}, {5.051, 5}}), kClipKeepInside), {{S, S}, {5, 5}, {5.051, 5}, {S, S}}, "0.051");
    // A crossing piece whose outside part is too short keeps only the inside.
    expect_points(clip(a, poly({{5, 5}, {10.04, 5}}), kClipKeepInside), {{S, S}, {5, 5}, {10, 5}, {S, S}}, "tail");
    EXPECT_TRUE(clip(a, poly({{5, 5}, {10.04, 5}}), kClipKeepOutside).x.empty());
}

TEST(ClipContours, CrossingsCloserThanAThousandthCountOnce) {
    // Two contours of A whose facing sides lie 0.0004 apart: the crossings of
    // B's segment there differ by 0.00002 in its parameter, and only the
    // later one is kept.
    const ContourList a = list_of({poly({{0, 0}, {5, 0}, {5, 10}, {0, 10}, {0, 0}}),
                                   poly({{5.0004, 0}, {10, 0}, {10, 10}, {5.0004, 10}, {5.0004, 0}})});
    const Out o = clip(a, poly({{-5, 5}, {15, 5}}), kClipKeepInside);
    expect_points(o, {{S, S}, {0, 5}, {5.0004, 5}, {10, 5}, {S, S}}, "merged crossing");
    EXPECT_NEAR(o.x[2], 5.0004, 1e-5);
}

TEST(ClipContours, VertexOnAnEdgeSplitsOnlyWhenItCrosses) {
    const ContourList a = list_of({shapes::square(0, 0, 10)});
    // Entering through a vertex on A's bottom side: the first segment's
    // crossing at its end Q counts (the piece restarts as X, Q, the same
    // point twice), the second segment's at its start P does not.
    expect_points(clip(a, poly({{5, -5}, {5, 0}, {5, 5}}), kClipKeepInside),
                  {{S, S}, {5, 0}, {5, 0}, {5, 5}, {S, S}}, "enters");
    expect_points(clip(a, poly({{5, -5}, {5, 0}, {5, 5}}), kClipKeepOutside), {{S, S}, {5, -5}, {5, 0}, {S, S}}, "enters, outside");
    // Touching the side from outside and leaving again: nothing inside.
    const Poly touch = poly({{2, -5}, {5, 0}, {8, -5}});
    EXPECT_TRUE(clip(a, touch, kClipKeepInside).x.empty());
    expect_points(clip(a, touch, kClipKeepOutside), {{S, S}, {2, -5}, {5, 0}, {8, -5}, {S, S}}, "touch, outside");
    // Crossing exactly through a corner of A.
    expect_points(clip(a, poly({{-5, -5}, {5, 5}}), kClipKeepInside), {{S, S}, {0, 0}, {5, 5}, {S, S}}, "corner");
}

TEST(ClipContours, SeparatorsOfBothLists) {
    ContourList a;
    a.x.push_back(99999);
    a.y.push_back(99999);
    a.add(shapes::square(0, 0, 10));
    // Points after A's last separator are not a contour.
    a.x.insert(a.x.end(), {20, 30, 30, 20});
    a.y.insert(a.y.end(), {0, 0, 10, 0});
    Poly b;
    b.add(99999, 99999); // leading separator skipped
    for (const Poly& p : {shapes::square(1, 1, 2), shapes::square(25, 2, 1)}) {
        b.x.insert(b.x.end(), p.x.begin(), p.x.end());
        b.y.insert(b.y.end(), p.y.begin(), p.y.end());
        b.add(99999, 99999);
    }
    b.x.insert(b.x.end(), {4, 6}); // a last contour without separator
    b.y.insert(b.y.end(), {5, 5});
    expect_points(clip(a, b, kClipKeepInside),
                  {{S, S}, {1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}, {S, S}, {S, S}, {4, 5}, {6, 5}, {S, S}}, "mode 0");
    const Out o = clip(a, b, kClipKeepOutside);
    expect_points(o, {{S, S}, {25, 2}, {26, 2}, {26, 3}, {25, 3}, {25, 2}, {S, S}}, "mode 1");
}

TEST(ClipContours, OddScanlineParityFallsBackToTheSecondTest) {
    // A's contour is open on its left side, so a horizontal scanline meets
    // it an odd number of times.
    const ContourList a = list_of({poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}})});
    // A horizontal piece: the second test uses vertical scanlines (even).
    expect_points(clip(a, poly({{2, 5}, {8, 5}}), kClipKeepInside), {{S, S}, {2, 5}, {8, 5}, {S, S}}, "horizontal");
    // A vertical piece: horizontal scanlines (odd) in both tests, kept in no mode.
    EXPECT_TRUE(clip(a, poly({{5, 2}, {5, 8}}), kClipKeepInside).x.empty());
    EXPECT_TRUE(clip(a, poly({{5, 2}, {5, 8}}), kClipKeepOutside).x.empty());
    // A piece without a segment longer than 0.1 (|dx| + |dy|) is tested at
    // its middle point.
    Poly stairs;
    for (int i = 0; i <= 40; ++i) stairs.add(4 + 0.04 * i, 5);
    const Out o = clip(a, stairs, kClipKeepInside);
    ASSERT_EQ(o.x.size(), 43u);
    EXPECT_EQ(o.x[1], 4.0f);
    EXPECT_NEAR(o.x[41], 5.6, 1e-5);
    EXPECT_TRUE(clip(a, stairs, kClipKeepOutside).x.empty());
}

} // namespace
