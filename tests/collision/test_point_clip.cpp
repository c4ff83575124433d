// Point3 and ClipWindow.
#include <gtest/gtest.h>

#include "collision/point.h"
#include "collision/wclip.h"

namespace {

TEST(Point3, LengthNormalizeAndDistance) {
    Point3 p(3, 4, 12);
    EXPECT_FLOAT_EQ(p.length(), 13.0f);
    // normalized() is tried first because normalize() changes the point itself and returns the
    // length it had before: 13, from 9 + 16 + 144 = 169.
    Point3 c = p.normalized();
    EXPECT_FLOAT_EQ(c.length(), 1.0f);
    EXPECT_FLOAT_EQ(p.x, 3.0f);  // the copy leaves the point alone
    EXPECT_FLOAT_EQ(p.normalize(), 13.0f);
    EXPECT_FLOAT_EQ(p.x, 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(Point3::distance(Point3(1, 1, 1), Point3(1, 4, 5)), 5.0f);
}

// Each statement runs in a child process that must exit with 3. The file name and line number are
// part of the matched text, so the two checks are told apart by 36 and 51.
TEST(Point3DeathTest, ZeroLengthIsAFailedConsistencyCheck) {
    EXPECT_EXIT(Point3().normalize(), ::testing::ExitedWithCode(3),
                "^Assertion failed: norm != 0.f, file point.cpp, line 36\n$");
    EXPECT_EXIT((void)Point3().normalized(), ::testing::ExitedWithCode(3),
                "^Assertion failed: norm != 0.f, file point.cpp, line 51\n$");
}

TEST(ClipWindow, CornersOrderedAndWidenedCopy) {
    // The corners are given in reverse to show that the constructor sorts them.
    ClipWindow w(10, 10, 0, 0);
    EXPECT_EQ(w.xmin, 0);
    EXPECT_EQ(w.xmax, 10);
    EXPECT_FLOAT_EQ(w.wxmin, -0.0001f);
    EXPECT_FLOAT_EQ(w.wymax, 10.0001f);
    // A point on the widened border is outside; on the exact border inside.
    EXPECT_EQ(w.outcode(0, 5), 0u);
    // Equality with the widened border already counts as outside.
    EXPECT_EQ(w.outcode(-0.0001f, 5), unsigned(ClipWindow::kLeft));
    EXPECT_EQ(w.outcode(11, 11), unsigned(ClipWindow::kRight | ClipWindow::kAbove));
    EXPECT_EQ(w.outcode(5, -1), unsigned(ClipWindow::kBelow));
    EXPECT_TRUE(w.contains(5, 5));
    EXPECT_FALSE(w.contains(5, 10.0001f));
}

// The e fields are the expected ends after clipping and are not looked at when inside is false;
// out1 and out2 are checked in both cases.
struct ClipCase {
    const char* name;
    float x1, y1, z1, x2, y2, z2;
    bool inside;
    float ex1, ey1, ez1, ex2, ey2, ez2;
    bool out1, out2;
};

TEST(ClipWindow, SegmentsClippedWithZ) {
    const ClipCase cases[] = {
        {"through a corner", 5, 5, 1, -5, -5, 11, true, 5, 5, 1, 0, 0, 6, false, true},
        {"inside", 1, 2, 3, 4, 5, 6, true, 1, 2, 3, 4, 5, 6, false, false},
        {"both ends outside across", -5, 5, 0, 15, 5, 20, true, 0, 5, 5, 10, 5, 15, true, true},
        {"along y only", 5, -10, 0, 5, 10, 20, true, 5, 0, 10, 5, 10, 20, true, false},
        {"plunge keeps its ends", 5, 5, 10, 5, 5, -3, true, 5, 5, 10, 5, 5, -3, false, false},
        {"wholly left", -5, 0, 0, -1, 10, 0, false, 0, 0, 0, 0, 0, 0, true, true},
        {"wholly above, corner to corner", -5, 12, 0, 15, 11, 0, false, 0, 0, 0, 0, 0, 0, true, true},
    };
    // Ends are cut at the exact border and z follows in proportion: from x = -5 to 15 with z from
    // 0 to 20, x = 0 lies a quarter of the way, giving z = 5. The window puts no limit on z
    // itself.
    ClipWindow w(0, 0, 10, 10);
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Working copies, since the clip overwrites the ends it is given.
        float x1 = c.x1, y1 = c.y1, z1 = c.z1, x2 = c.x2, y2 = c.y2, z2 = c.z2;
        bool o1 = false, o2 = false;
        ASSERT_EQ(w.clipSegment3D(x1, y1, z1, o1, x2, y2, z2, o2), c.inside);
        EXPECT_EQ(o1, c.out1);
        EXPECT_EQ(o2, c.out2);
        if (!c.inside) continue;
        EXPECT_NEAR(x1, c.ex1, 1e-5);
        EXPECT_NEAR(y1, c.ey1, 1e-5);
        EXPECT_NEAR(z1, c.ez1, 1e-5);
        EXPECT_NEAR(x2, c.ex2, 1e-5);
        EXPECT_NEAR(y2, c.ey2, 1e-5);
        EXPECT_NEAR(z2, c.ez2, 1e-5);
    }
}

TEST(ClipWindow, TwoDimensionalClipAndClipEnd) {
    ClipWindow w(0, 0, 10, 10);
    float x = -5, y = 5;
    unsigned code = w.outcode(x, y);
    // Moves the end towards (5, 10): x = 0 is halfway, so y becomes 7.5, and the code is updated
    // to match the new place.
    w.clipEnd(x, y, code, 5, 10);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 7.5f);
    EXPECT_EQ(code, 0u);
    float x1 = 2, y1 = -2, x2 = 2, y2 = 12;
    bool o1 = false, o2 = false;
    ASSERT_TRUE(w.clipSegment(x1, y1, o1, x2, y2, o2));
    EXPECT_FLOAT_EQ(y1, 0);
    EXPECT_FLOAT_EQ(y2, 10);
}

} // namespace
