// Step 3: stock box and outer contour.
#include "chain/pockets/outer_contour.h"
#include "chain/pockets/steps.h"
#include "tests/chain/pockets/support_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stagetest;

namespace {

// Checks how the stretch ends in usict.tmp become the stock box and the outer contour. The small
// tests call the helpers directly: filing ends into lists A and B, choosing a spacing, looking up
// an end's height and finding the first run of a list. The larger ones fill a StageZone with opt01
// and usict.tmp, call prep_outer_contour and read back qmt.dim, qmt.crv and qmt.ccv. Contours are
// judged mainly by signed area, so their exact points may vary. S marks separators.
const float S = 99999.0f;
using Records = std::vector<std::vector<float>>;

// Sections of the rectangle [0, w] x [0, h] every `step`: stretches along y
// at each x (list A) with height za, along x at each y (list B) with zb.
Records rectangle_sections(float w, float h, float step, float za, float zb) {
    Records r;
    // The slack of 1e-3 keeps the last section when the summed x lands just above w. For w = 20
    // and step 2 this gives 11 sections, so 22 records.
    for (float x = 0; x <= w + 1e-3f; x += step) {
        r.push_back({x, 0, za});
        r.push_back({x, h, za});
    }
    for (float y = 0; y <= h + 1e-3f; y += step) {
        r.push_back({0, y, zb});
        r.push_back({w, y, zb});
    }
    return r;
}

// Shoelace sum, positive for a counter-clockwise run. It adds no closing term, so the run must
// repeat its first point at the end; `from` has to skip the separator, whose huge coordinates
// would swamp the area.
double signed_area(const Records& recs, std::size_t from) {
    double a = 0;
    for (std::size_t i = from; i + 1 < recs.size(); ++i)
        a += static_cast<double>(recs[i][0]) * recs[i + 1][1] - static_cast<double>(recs[i + 1][0]) * recs[i][1];
    return a / 2;
}

TEST(StretchEnds, PairsAreFiledByDirectionAndAllWidenTheBox) {
    StageZone zone;
    // Ends are read in pairs. The first pair drifts 0.005 in x and the second 0.005 in y, and both
    // must still count as straight.
    zone.write("usict.tmp", segmented_reals({{0, 0, 1}, {0.005f, 20, 1},     // along y: A
                                             {0, 5, 2}, {20, 5.005f, 2},     // along x: B
                                             {-3, -4, 3}, {30, 40, 3}}));    // slanted: neither
    StretchEnds e = read_stretch_ends();
    EXPECT_EQ(e.lists.a.size(), 2u);
    EXPECT_EQ(e.lists.b.size(), 2u);
    EXPECT_FLOAT_EQ(e.lists.a[1].y, 20.0f);
    EXPECT_FLOAT_EQ(e.lists.b[0].z, 2.0f);
    // All four limits come from the slanted pair, which proves that a pair in neither list still
    // widens the box.
    EXPECT_FLOAT_EQ(e.xmin, -3);
    EXPECT_FLOAT_EQ(e.xmax, 30);
    EXPECT_FLOAT_EQ(e.ymin, -4);
    EXPECT_FLOAT_EQ(e.ymax, 40);
    EXPECT_FALSE(exists(zone.tmp("usict.tmp")));
}

TEST(StretchEnds, SpacingFromTheFirstStepBetweenSectionLines) {
    StageZone zone;
    // Two stretches on x = 0, then x = 2, then x = 5.
    zone.write("usict.tmp", segmented_reals({{0, 0, 0}, {0, 4, 0}, {0, 6, 0}, {0, 9, 0}, {2, 0, 0}, {2, 9, 0},
                                             {5, 0, 0}, {5, 9, 0}}));
    StretchEnds e = read_stretch_ends();
    // The second stretch on x = 0 is no step, and the later step from 2 to 5 is ignored.
    EXPECT_FLOAT_EQ(e.spacing, 2.0f);
    EXPECT_FLOAT_EQ(chaining_spacing(2.0f, 2.05f), 2.0f);
    EXPECT_FLOAT_EQ(chaining_spacing(2.0f, 3.0f), 3.0f);
    EXPECT_FLOAT_EQ(chaining_spacing(0.0f, 1.5f), 1.5f);
}

TEST(SectionPointZ, FirstFreeEndOfListAThenListB) {
    SectionEndLists l;
    l.a = {{0, 0, 1}, {0, 10, 2}};
    l.b = {{0, 0, 3}, {10, 0, 4}};
    l.build_index();
    // The order of these lookups matters, because a successful one uses up its end.
    EXPECT_FLOAT_EQ(l.section_point_z({0.00005f, 0}), 1.0f);  // A first
    EXPECT_FLOAT_EQ(l.section_point_z({0, 0}), 3.0f);         // then B's end at the same place
    EXPECT_FLOAT_EQ(l.section_point_z({0, 0}), 99999.0f);     // none left there
    // An offset of 0.0002 is a miss, while 0.00005 above was a hit. A miss uses nothing up, so the
    // exact lookup that follows still gets 4.
    EXPECT_FLOAT_EQ(l.section_point_z({10, 0.0002f}), 99999.0f);
    EXPECT_FLOAT_EQ(l.section_point_z({10, 0}), 4.0f);
}

TEST(FirstRunRange, FirstRunOrTheWholeList) {
    const float a[] = {S, 1, 2, 3, S, 4, S};
    int f = 0, l = 0;
    first_run_range(7, a, f, l);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(l, 3);
    const float b[] = {S, S};
    first_run_range(2, b, f, l);
    // With separators only there is no run, and the range covers both entries, 0 to 1.
    EXPECT_EQ(f, 0);
    EXPECT_EQ(l, 1);
}

std::string dim_bytes(const std::string& x, const std::string& y) { return " " + x + "\r\n" + " " + y + "\r\n"; }

TEST(OuterContour, StockBoxContourAndHeights) {
    StageZone zone;
    zone.opt01(2.0f, 0.01f, 1);
    // Height 1 goes with list A and 2 with list B, so a height in the contour can be traced to a
    // section end.
    zone.write("usict.tmp", segmented_reals(rectangle_sections(20, 10, 2, 1, 2)));
    prep_outer_contour();
    EXPECT_FALSE(exists(zone.tmp("usict.tmp")));
    EXPECT_EQ(kmrtest::read_file(zone.tmp("qmt.dim")),
              dim_bytes("  0.0000000E+00   20.00000    ", "  0.0000000E+00   10.00000    "));
    Records crv = read_real_records(zone.tmp("qmt.crv"));
    ASSERT_GT(crv.size(), 10u);
    EXPECT_EQ(crv[0], (std::vector<float>{S, S, 0}));
    EXPECT_GT(signed_area(crv, 1), 199.0);  // counter-clockwise, the whole rectangle
    // Closed: the first point again with its own height.
    EXPECT_EQ(crv.back(), crv[1]);
    // Every height is a section end's.
    for (std::size_t i = 1; i < crv.size(); ++i) EXPECT_TRUE(crv[i][2] == 1.0f || crv[i][2] == 2.0f) << i;
    Records ccv = read_real_records(zone.tmp("qmt.ccv"));
    EXPECT_EQ(ccv[0], (std::vector<float>{S, S, 0}));
    EXPECT_GE(ccv.size(), 5u);
    // The ccv contour has fewer points than crv, yet must keep nearly the full area of 200, with
    // all heights set to 0.
    EXPECT_LT(ccv.size(), crv.size());
    EXPECT_GT(signed_area(ccv, 1), 199.0);
    for (std::size_t i = 1; i < ccv.size(); ++i) EXPECT_EQ(ccv[i][2], 0.0f);
}

TEST(OuterContour, AnLShapedPartRunsCounterClockwise) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    // L: [0, 10] x [0, 4] and [0, 4] x [0, 10].
    Records r;
    for (int i = 0; i <= 10; ++i) {
        const float x = static_cast<float>(i);
        r.push_back({x, 0, 0});
        // No section ends at the inner corner (4, 4): x = 4 runs up to 10 and y = 4 runs out to
        // 10.
        r.push_back({x, x <= 4 ? 10.0f : 4.0f, 0});
    }
    for (int j = 0; j <= 10; ++j) {
        const float y = static_cast<float>(j);
        r.push_back({0, y, 0});
        r.push_back({y <= 4 ? 10.0f : 4.0f, y, 0});
    }
    zone.write("usict.tmp", segmented_reals(r));
    prep_outer_contour();
    Records ccv = read_real_records(zone.tmp("qmt.ccv"));
    ASSERT_GE(ccv.size(), 6u);
    // The L covers 40 + 40 - 16 = 64. Stepping straight from (5, 4) to (4, 5) past the inner
    // corner would add 0.5, which the tolerance of 1 allows.
    EXPECT_NEAR(signed_area(ccv, 1), 64.0, 1.0);
}

TEST(OuterContour, TooManyEndPointsStopAfterQmtDim) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    Records r;
    // 5001 stretches give 10002 end points, with x reaching 5000.
    for (int i = 0; i < 5001; ++i) {
        r.push_back({static_cast<float>(i), 0, 0});
        r.push_back({static_cast<float>(i), 5, 0});
    }
    zone.write("usict.tmp", segmented_reals(r));
    // The stop is an exit with status 0, so it runs in a child process. The files written there
    // stay on disk for the check below.
    EXPECT_EXIT(prep_outer_contour(), ::testing::ExitedWithCode(0), "");
    // The child wrote qmt.dim before its stop.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("qmt.dim")),
              dim_bytes("  0.0000000E+00   5000.000    ", "  0.0000000E+00   5.000000    "));
}

} // namespace
