// The bull-nose level rebuild on hand-built level files.
#include "chain/pockets/bullnose.h"
#include "chain/pockets/steps.h"
#include "tests/chain/pockets/support_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

// Separator value for both coordinates. runs_of_file ends a run at any x of 90000 or more, so
// coordinates in these tests must stay below that.
const float S = 99999.0f;
using Loop = std::vector<Point2>;

// Closed rectangle, counter-clockwise (ccw) or clockwise, n points a side.
Loop rect(float x0, float y0, float x1, float y1, bool ccw, int n = 4) {
    Loop l;
    const Point2 c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Each side adds its start corner and n - 1 points along it; its end corner comes from the
    // next side. With the closing point a loop has 4n + 1 points: 17 for n = 4, and for n = 1 just
    // the corners, the first one twice.
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < n; ++i) {
            const Point2 a = c[s], b = c[(s + 1) % 4];
            const float t = static_cast<float>(i) / static_cast<float>(n);
            l.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    l.push_back(l.front());
    // Reversed only after closing, so a clockwise loop also starts and ends at (x0, y0).
    if (!ccw) std::reverse(l.begin(), l.end());
    return l;
}

// A level file as step 2 writes it.
std::string level_file(const std::vector<Loop>& loops) {
    // One separator opens the file and one follows each loop, so two loops give three separators.
    std::vector<std::string> recs{f32(S) + f32(S)};
    for (const Loop& l : loops) {
        for (Point2 p : l) recs.push_back(f32(p.x) + f32(p.y));
        recs.push_back(f32(S) + f32(S));
    }
    return segmented(recs);
}

std::vector<Loop> loops_of(const std::string& path) { return runs_of_file(path); }

// Goes through piece_box itself, so the box checks of the level tests rest on the piece_box test
// below.
PieceBox box_of(const Loop& l) {
    std::vector<float> x, y;
    for (Point2 p : l) {
        x.push_back(p.x);
        y.push_back(p.y);
    }
    return piece_box(static_cast<int>(x.size()), x.data(), y.data());
}

// The tolerance holds for each side separately; 0 demands exact values.
void expect_box(const PieceBox& b, float x0, float x1, float y0, float y1, float tol = 0.02f) {
    EXPECT_NEAR(b.xmin, x0, tol);
    EXPECT_NEAR(b.xmax, x1, tol);
    EXPECT_NEAR(b.ymin, y0, tol);
    EXPECT_NEAR(b.ymax, y1, tol);
}

// The tests compare this record byte for byte: a blank, two right-aligned fields of 12 and CR LF,
// 27 characters in all. The first number counts levels, the second the regions summed over them.
std::string bullnose_record(int levels, int regions) {
    char line[64];
    std::snprintf(line, sizeof line, " %12d%12d\r\n", levels, regions);
    return line;
}

TEST(BullnoseHelpers, PieceBoxSkipsSeparatorsAndStartsEmpty) {
    const float x[] = {1, S, -2, 4}, y[] = {5, S, 0, 3};
    PieceBox b = piece_box(4, x, y);
    expect_box(b, -2, 4, 0, 5, 0);
    // Only the separator is passed here, so the box keeps its start values. Its minimum lies above
    // its maximum, which lets the first real point replace both.
    PieceBox e = piece_box(1, x + 1, y + 1);
    expect_box(e, 1e7f, -1e7f, 1e7f, -1e7f, 0);
}

TEST(BullnoseHelpers, BoxInStoreWithinAHundredth) {
    std::vector<PieceBox> store{{0, 10, 0, 10}, {20, 30, 20, 30}};
    EXPECT_EQ(box_in_store(store, {0.005f, 9.995f, 0, 10}), 1);
    // One side off by 0.02 is enough to miss, though the other three agree exactly.
    EXPECT_EQ(box_in_store(store, {20, 30.02f, 20, 30}), 0);
    EXPECT_EQ(box_in_store({}, {0, 10, 0, 10}), 0);
}

TEST(BullnoseHelpers, EnclosingRunClockwise) {
    auto list = [](const std::vector<Loop>& loops) {
        std::pair<std::vector<float>, std::vector<float>> l;
        for (const Loop& p : loops) {
            for (Point2 q : p) {
                l.first.push_back(q.x);
                l.second.push_back(q.y);
            }
            l.first.push_back(S);
            l.second.push_back(S);
        }
        return l;
    };
    // want is 1 only when a run that encloses the others is clockwise; a counter-clockwise one, or
    // none at all, gives 0.
    struct Case {
        std::vector<Loop> loops;
        int want;
    } cases[] = {
        {{rect(4, 4, 6, 6, true), rect(0, 0, 10, 10, false)}, 1},  // enclosing run clockwise
        {{rect(4, 4, 6, 6, false), rect(0, 0, 10, 10, true)}, 0},  // enclosing run counter-clockwise
        {{rect(0, 0, 10, 10, false), rect(4, 4, 6, 6, true)}, 1},  // the first run encloses
        {{rect(0, 0, 3, 3, true), rect(5, 5, 8, 8, true)}, 0},     // none encloses after the first
        // A sliver first (what the offset leaves of a slot as wide as the
        // tool, too thin for the orientation's probe): passed over.
        {{rect(0, 0, 0.06f, 0.19f, true), rect(20, 0, 30, 10, true), rect(40, 0, 50, 10, true)}, 0},
        {{rect(0, 0, 0.06f, 0.19f, true), rect(-10, -10, 60, 20, false)}, 1},
    };
    for (const Case& c : cases) {
        auto [x, y] = list(c.loops);
        // The count includes the separators, also the last one: two loops of 17 points make 36
        // entries.
        EXPECT_EQ(enclosing_run_clockwise(static_cast<int>(x.size()), x.data(), y.data()), c.want);
    }
}

TEST(BullnoseHelpers, ContourOnSectionEnds) {
    // The extra end at (50, 50) has no contour point near it and must not matter: the contour's
    // points are looked up among the ends, not the reverse.
    SectionEnds ends({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {50, 50}});
    const float x[] = {0.005f, 10, 10, 0}, y[] = {0, 0.01f, 10, 10};
    EXPECT_EQ(ends.contour_on_section_ends(4, x, y), 1);
    // (5, 0) lies on the line between two ends but is not itself an end, and one such point is
    // enough for 0.
    const float x2[] = {0, 5}, y2[] = {0, 0};
    EXPECT_EQ(ends.contour_on_section_ends(2, x2, y2), 0);
}

TEST(Bullnose, RegionIsOffsetByA1AndIslandsGrow) {
    // The zone must exist before the rebuild runs: its constructor points this process's
    // environment at the temporary $TMP where bullnose_levels finds the level files.
    StageZone zone;
    zone.write("niv1.tmp", level_file({rect(0, 0, 100, 100, true), rect(40, 40, 60, 60, false)}));
    bullnose_levels(2.0f);
    std::vector<Loop> loops = loops_of(zone.tmp("niv1.tmp"));
    ASSERT_EQ(loops.size(), 2u);
    // With A1 = 2 the outer 0..100 shrinks to 2..98, while the island 40..60 grows to 38..62.
    expect_box(box_of(loops[0]), 2, 98, 2, 98);
    expect_box(box_of(loops[1]), 38, 62, 38, 62);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(1, 1));
    // Framing: a separator, the result, two separators at its end.
    std::vector<std::vector<float>> recs = read_real_records(zone.tmp("niv1.tmp"));
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs[0][0], S);
    EXPECT_EQ(recs[recs.size() - 1][0], S);
    EXPECT_EQ(recs[recs.size() - 2][0], S);
}

TEST(Bullnose, IslandOnSectionEndsIsLeftOutOnThisAndLaterLevels) {
    StageZone zone;
    // One point a side, so every point of the island is also written as a section end below.
    const Loop island = rect(40, 40, 60, 60, false, 1);
    std::vector<std::vector<float>> usict;
    for (Point2 p : island) usict.push_back({p.x, p.y, 0});
    zone.write("usict.tmp", segmented_reals(usict));
    zone.write("niv1.tmp", level_file({rect(0, 0, 100, 100, true), island}));
    // On level 2 the same box, now with more points that are no section ends.
    zone.write("niv2.tmp", level_file({rect(0, 0, 100, 100, true), rect(40, 40, 60, 60, false, 3)}));
    bullnose_levels(2.0f);
    EXPECT_EQ(loops_of(zone.tmp("niv1.tmp")).size(), 1u);
    EXPECT_EQ(loops_of(zone.tmp("niv2.tmp")).size(), 1u);
    EXPECT_TRUE(exists(zone.tmp("usict.tmp")));  // step 3 deletes it
    // Each level counts one region; the islands left out do not change the number.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(2, 2));
}

TEST(Bullnose, AllClockwiseLevelKeepsAnEmptyFileAndDoesNotStop) {
    StageZone zone;
    zone.write("niv1.tmp", level_file({rect(0, 0, 10, 10, false)}));
    zone.write("niv2.tmp", level_file({rect(0, 0, 100, 100, true)}));
    bullnose_levels(1.0f);
    // A level without any counter-clockwise contour has no region, yet it still counts as a level:
    // two levels, one region.
    EXPECT_TRUE(holds_no_records(zone.tmp("niv1.tmp")));
    EXPECT_EQ(loops_of(zone.tmp("niv2.tmp")).size(), 1u);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(2, 1));
}

TEST(Bullnose, NarrowRegionEndsTheRebuildAndDeeperLevelsAreRemoved) {
    StageZone zone;
    zone.write("niv1.tmp", level_file({rect(0, 0, 100, 100, true)}));
    zone.write("niv2.tmp", level_file({rect(0, 0, 1.4f, 50, true)}));  // 1.4 A1 wide
    zone.write("niv3.tmp", level_file({rect(0, 0, 100, 100, true)}));
    bullnose_levels(1.0f);
    EXPECT_EQ(loops_of(zone.tmp("niv1.tmp")).size(), 1u);
    // Moving both long sides in by 1 needs a width of 2, so nothing is left of 1.4. Unlike the
    // all-clockwise level above, this one loses its file, and so does the sound level 3 after it.
    EXPECT_FALSE(exists(zone.tmp("niv2.tmp")));
    EXPECT_FALSE(exists(zone.tmp("niv3.tmp")));
    // The level count stays 3 although the rebuild ended at level 2. The collapsed region is
    // counted, that of level 3 is not: 1 + 1 = 2.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(3, 2));
}

TEST(Bullnose, IslandWithBothProbesOutsideIsNotAttached) {
    StageZone zone;
    // The island's third point and third from the end lie outside the
    // outer contour: it is not part of the region (and not written).
    zone.write("niv1.tmp", level_file({rect(0, 0, 50, 50, true), rect(60, 60, 70, 70, false)}));
    // The probed points of the island are (60, 65) and (65, 60), both beyond the outer contour's
    // 50.
    bullnose_levels(1.0f);
    std::vector<Loop> loops = loops_of(zone.tmp("niv1.tmp"));
    ASSERT_EQ(loops.size(), 1u);
    expect_box(box_of(loops[0]), 1, 49, 1, 49);
}

TEST(Bullnose, IslandInsideANestedOuterBelongsToTheInnerOne) {
    StageZone zone;
    // Outer A (0..100), its island B (10..90, clockwise), outer C inside B
    // (20..80) and an island D inside C (40..60).
    zone.write("niv1.tmp", level_file({rect(0, 0, 100, 100, true), rect(10, 10, 90, 90, false),
                                       rect(20, 20, 80, 80, true), rect(40, 40, 60, 60, false)}));
    bullnose_levels(1.0f);
    std::vector<Loop> loops = loops_of(zone.tmp("niv1.tmp"));
    // Region A with B, region C with D.
    ASSERT_EQ(loops.size(), 4u);
    // D also lies within A, so the order shows the attachment: each outer is followed by its own
    // islands. Were D given to A, it would come before C.
    expect_box(box_of(loops[0]), 1, 99, 1, 99);
    expect_box(box_of(loops[1]), 9, 91, 9, 91);
    expect_box(box_of(loops[2]), 21, 79, 21, 79);
    expect_box(box_of(loops[3]), 39, 61, 39, 61);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(1, 2));
}

TEST(Bullnose, ThreeLevelsFiveRegions) {
    StageZone zone;
    zone.write("niv1.tmp", level_file({rect(0, 0, 20, 20, true)}));
    zone.write("niv2.tmp", level_file({rect(0, 0, 20, 20, true), rect(30, 0, 50, 20, true)}));
    zone.write("niv3.tmp", level_file({rect(0, 0, 20, 20, true), rect(30, 0, 50, 20, true)}));
    bullnose_levels(1.0f);
    // Regions add up over the levels: 1 + 2 + 2 = 5.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("bullnose.tmp")), bullnose_record(3, 5));
    EXPECT_EQ(loops_of(zone.tmp("niv3.tmp")).size(), 2u);
}

} // namespace

namespace {

TEST(Bullnose, MoreThanAHundredIslandsOnSectionEndsAreAllStored) {
    StageZone zone;
    // 120 islands of four section end points each on level 1; the same
    // boxes on level 2 are left out through the store.
    std::vector<Loop> level1{rect(0, 0, 1000, 100, true)}, level2{rect(0, 0, 1000, 100, true)};
    std::vector<std::vector<float>> usict;
    for (int i = 0; i < 120; ++i) {
        // Islands are 4 wide at a spacing of 8; the last spans 957..961, inside the outer
        // contour's 1000.
        const float x = 5.0f + 8.0f * static_cast<float>(i);
        Loop island = rect(x, 40, x + 4, 44, false, 1);
        for (Point2 p : island) usict.push_back({p.x, p.y, 0});
        level1.push_back(island);
        // Two points a side add midpoints 2 away from the nearest corner, so these loops fail the
        // section end test and only their stored boxes can leave them out.
        level2.push_back(rect(x, 40, x + 4, 44, false, 2));
    }
    zone.write("usict.tmp", segmented_reals(usict));
    zone.write("niv1.tmp", level_file(level1));
    zone.write("niv2.tmp", level_file(level2));
    bullnose_levels(1.0f);
    EXPECT_EQ(loops_of(zone.tmp("niv1.tmp")).size(), 1u);
    // A single box missing from the store would leave its island here as a second loop.
    EXPECT_EQ(loops_of(zone.tmp("niv2.tmp")).size(), 1u);
}

} // namespace
