// Step 5 of qmt98b: pockets of a level, the parent links and chains of
// qmt.opt, and the start points of qmt.pnt.
#include "chain/pockets/level_pockets.h"
#include "chain/pockets/pocket_chains.h"
#include "chain/pockets/steps.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "services/fileunits.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace steptest;

namespace {

using Pts = std::vector<std::pair<float, float>>;

Pts reversed(Pts p) { return Pts(p.rbegin(), p.rend()); }

// A level file as step 4 writes it: each region as a separator, its
// contours each with a separator, and a separator.
std::vector<Record> level_file(const std::vector<std::vector<Pts>>& regions) {
    std::vector<Record> r;
    for (const auto& region : regions) {
        r.push_back(xy(kSep, kSep));
        for (const Pts& c : region) {
            add_contour(r, c);
            r.push_back(xy(kSep, kSep));
        }
        r.push_back(xy(kSep, kSep));
    }
    return r;
}

// The pocket file of contours walked as given: separator, points, first
// point again; a separator at the end.
std::vector<Record> pocket_file(const std::vector<Pts>& contours) {
    std::vector<Record> r;
    for (const Pts& c : contours) {
        r.push_back(xy(kSep, kSep));
        add_contour(r, c);
        r.push_back(xy(c.front().first, c.front().second));
    }
    r.push_back(xy(kSep, kSep));
    return r;
}

// The list-directed integers of a text file, four a line.
std::vector<std::vector<int>> text_rows(const std::string& text) {
    std::vector<std::vector<int>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::vector<int> v;
        int x;
        while (ls >> x) v.push_back(x);
        if (!v.empty()) rows.push_back(v);
    }
    return rows;
}

// The level loop of step 5 over levels 1 to last (heights 0, -5, -10 ...),
// with pcont.tmp open as the step has it.
PocketTable level_pockets(int last) {
    LevelList levels;
    for (int k = 0; k <= last; ++k) levels.z.push_back(-5.0f * float(k));
    levels.last_k = last;
    PocketTable table;
    const int pcont = step_unit();
    int status = 0;
    opensq(pcont, "$TMP/pcont.tmp", 2, status);
    EXPECT_EQ(status, 0);
    find_level_pockets(levels, 1.0f, pcont, table);
    (void)rt::close(pcont);
    return table;
}

void write_options(const StepZone& zone, const std::string& levels) {
    zone.write("opt01", " 1.0 0.01 2 0\r\n");
    zone.write("qmt.lev", levels);
}

} // namespace

TEST(Step5Pockets, PocketsSmallestFirstWithTheirIslandsInReverseStoreOrder) {
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n");
    // Store order: A (outer, clockwise), B and C (islands of A), D (a
    // counter-clockwise contour inside A) with its island E, and a small
    // clockwise contour below 4 R1 that is not kept.
    const Pts a = square(0, 0, 100, 100, false);
    const Pts b = square(10, 10, 20, 20, false);
    const Pts c = square(30, 10, 40, 20, false);
    const Pts d = square(60, 60, 90, 90, true);
    const Pts e = square(70, 70, 75, 75, false);
    const Pts small = square(45, 45, 48.9f, 48.9f, false);
    zone.write_records("niv1.tmp", level_file({{a, b, c}, {d, e}, {small}}));

    const PocketTable table = level_pockets(1);

    // Pocket 1 is D (smaller box) with E; pocket 2 is A, turned round to run
    // counter-clockwise, then C and B.
    EXPECT_EQ(zone.read("pm1.1"), segmented_bytes(pocket_file({d, e})));
    EXPECT_EQ(zone.read("pm1.2"), segmented_bytes(pocket_file({reversed(a), c, b})));
    EXPECT_FALSE(zone.exists("pm1.3"));
    EXPECT_TRUE(table.exists(1, 1));
    EXPECT_TRUE(table.exists(1, 2));
    EXPECT_FALSE(table.exists(1, 3));
    EXPECT_EQ(table.at(1, 2).box.xmax, 100.0f);

    // pcont.tmp: (3i5,2f10.2) per contour written: 35 characters a line.
    std::istringstream log(zone.read("pcont.tmp"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(log, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 35u) << l;
    EXPECT_EQ(lines[0].substr(0, 15), "    1    1    1");
    EXPECT_EQ(lines[1].substr(0, 15), "    1    1   -1");
    EXPECT_EQ(lines[2].substr(0, 15), "    1    2    1");
    EXPECT_EQ(lines[3].substr(0, 15), "    1    2   -1");
    // D's inner point: its last longest segment (the closing one, x = 60
    // going down) moved 0.2 to its left, at its midpoint.
    EXPECT_EQ(lines[0].substr(15), "     60.20     75.00");
}

TEST(Step5Pockets, ContoursAreKeptFromFourR1WideOrHighOrWhenTheyAreRoom) {
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n");
    // R1 = 1: a clockwise 3.9 x 3.9 is left out, 4 x 0.1 is kept, and so
    // is a counter-clockwise 3.9 x 3.9: room for the tool's axis however
    // small (the bottom of a dimple).
    zone.write_records("niv1.tmp", level_file({{square(0, 0, 3.9f, 3.9f, true)}, {square(10, 0, 14, 0.1f, true)},
                                               {square(20, 0, 23.9f, 3.9f, false)}}));
    (void)level_pockets(1);
    // The strip is too thin for the orientation's probe of 0.1: it counts
    // as clockwise and, as an outer contour, is written turned round. The
    // pockets come smallest first.
    EXPECT_EQ(zone.read("pm1.1"), segmented_bytes(pocket_file({reversed(square(10, 0, 14, 0.1f, true))})));
    EXPECT_EQ(zone.read("pm1.2"), segmented_bytes(pocket_file({square(0, 0, 3.9f, 3.9f, true)})));
    EXPECT_FALSE(zone.exists("pm1.3"));
}

TEST(Step5Pockets, EqualBoxSumsTakeTheLaterContourFirst) {
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n");
    // 10 x 30 and 30 x 10: the same box sum of 40 in 32-bit reals.
    const Pts first = square(0, 0, 10, 30, true);
    const Pts second = square(50, 0, 80, 10, true);
    zone.write_records("niv1.tmp", level_file({{first}, {second}}));
    (void)level_pockets(1);
    EXPECT_EQ(zone.read("pm1.1"), segmented_bytes(pocket_file({second})));
    EXPECT_EQ(zone.read("pm1.2"), segmented_bytes(pocket_file({first})));
}

TEST(Step5Pockets, StartPointFromTheFirstSegmentOrTheInnerPoint) {
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n");
    // Pocket 1: first segment long: its midpoint 0.5 to the left. Pocket 2
    // (larger): first segment 0.3 long: 0.5 along towards its inner point.
    const Pts p1 = square(0, 0, 10, 10, true);
    const Pts p2 = {{20, 0}, {20.3f, 0}, {40, 0}, {40, 20}, {20, 20}, {20, 0}};
    zone.write_records("niv1.tmp", level_file({{p1}, {p2}}));
    const PocketTable table = level_pockets(1);
    EXPECT_NEAR(table.at(1, 1).start.x, 5.0f, 1e-4f);
    EXPECT_NEAR(table.at(1, 1).start.y, 0.5f, 1e-4f);
    // The inner point of p2: the last of its longest segments, the closing
    // (20, 20) -> (20, 0), its midpoint moved 0.2 to the left: (20.2, 10).
    Point2 inner{};
    contour_inner_point(int(p2.size()), &std::vector<float>{20, 20.3f, 40, 40, 20, 20}[0],
                        &std::vector<float>{0, 0, 0, 20, 20, 0}[0], inner);
    EXPECT_NEAR(inner.x, 20.2f, 1e-4f);
    EXPECT_NEAR(inner.y, 10.0f, 1e-4f);
    const Point2 s = table.at(1, 2).start;
    const float e = std::hypot(inner.x - 20.0f, inner.y - 0.0f);
    EXPECT_NEAR(s.x, 20.0f + 0.5f * (inner.x - 20.0f) / e, 1e-3f);
    EXPECT_NEAR(s.y, 0.5f * inner.y / e, 1e-3f);
}

TEST(Step5Pockets, NinetyFiveContoursEndTheSearchAndNinetyFourDoNot) {
    for (int count : {94, 95}) {
        StepZone zone;
        write_options(zone, " 1 -5.0\r\n 2 -10.0\r\n");
        std::vector<std::vector<Pts>> regions;
        for (int i = 0; i < count; ++i) {
            const float x = float(i % 10) * 10.0f, y = float(i / 10) * 10.0f;
            regions.push_back({square(x, y, x + 5, y + 5, true)});
        }
        zone.write_records("niv1.tmp", level_file(regions));
        zone.write_records("niv2.tmp", level_file({{square(0, 0, 50, 50, true)}}));
        prep_find_pockets();
        const std::string log = zone.read("kmrerror.prg");
        if (count == 94) {
            EXPECT_TRUE(zone.exists("pm1.94"));
            EXPECT_TRUE(zone.exists("pm2.1"));
            EXPECT_EQ(log.find("Limit to 100 pockets"), std::string::npos);
        } else {
            EXPECT_FALSE(zone.exists("pm1.1"));
            EXPECT_FALSE(zone.exists("pm2.1"));
            EXPECT_NE(log.find("Limit to 100 pockets"), std::string::npos);
        }
    }
}

TEST(Step5Pockets, NestedSinglePocketsOnTwoLevels) {
    const Pts top = square(10, 10, 90, 90, true);
    const Pts below = square(20, 20, 80, 80, true);
    {
        // The text form of qmt.opt.
        StepZone zone;
        write_options(zone, " 1 -5.0\r\n 2 -10.0\r\n");
        zone.write_records("niv1.tmp", level_file({{top}}));
        zone.write_records("niv2.tmp", level_file({{below}}));
        const PocketTable table = level_pockets(2);
        pocket_parent_links(table, 1.0f);
        EXPECT_EQ(text_rows(zone.read("qmt.opt")), (std::vector<std::vector<int>>{{1, 1, 1, 1}, {2, 1, 1, 1}}));
    }
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n 2 -10.0\r\n");
    zone.write_records("niv1.tmp", level_file({{top}}));
    zone.write_records("niv2.tmp", level_file({{below}}));
    prep_find_pockets();

    // The chain form, and pcont.tmp gone.
    bool ok = false;
    EXPECT_EQ(int_records(zone.records("qmt.opt", &ok)),
              (std::vector<std::vector<int>>{{1, 1, 1}, {2, 1, 1}, {9999, 9999, 9999}}));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(zone.exists("pcont.tmp"));

    // qmt.pnt: chain 1 at level 2, pocket 1, its start point well inside.
    const auto pnt = zone.records("qmt.pnt", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(pnt.size(), 1u);
    ASSERT_EQ(pnt[0].values(), 6u);
    EXPECT_EQ(pnt[0].int_at(0), 1);
    EXPECT_EQ(pnt[0].int_at(1), 2);
    EXPECT_EQ(pnt[0].int_at(2), 1);
    EXPECT_NEAR(pnt[0].real_at(3), 50.0f, 0.5f);
    EXPECT_NEAR(pnt[0].real_at(4), 50.0f, 0.5f);
    EXPECT_EQ(pnt[0].real_at(5), -10.0f);

    // Steps 6 and 7 on the same zone: the final form, both pockets closed
    // (mode 3) inside the part's outline.
    std::vector<Record> ccv = {Record().f(kSep).f(kSep).f(0)};
    for (const auto& p : dense_square(0, 0, 100, 100, true, 10)) ccv.push_back(Record().f(p.first).f(p.second).f(0));
    zone.write_records("qmt.ccv", ccv);
    zone.write("opt00", " 0.0 2.0 0.0 0.0\r\n");
    zone.write("qmt.dim", "   0.000000       100.0000    \r\n   0.000000       100.0000    \r\n");
    prep_pack_pockets();
    prep_classify_pockets();
    EXPECT_EQ(int_records(zone.records("qmt.opt", &ok)),
              (std::vector<std::vector<int>>{{1, 1, 1, 3}, {2, 1, 1, 3}, {9999, 9999, 1, 1}}));
}

TEST(Step5Pockets, ParentLinksByStartPointOrBoxes) {
    StepZone zone;
    auto entry = [](float x0, float x1, float y0, float y1, Point2 start) {
        PocketEntry e;
        e.box = {x0, x1, y0, y1};
        e.start = start;
        return e;
    };
    PocketTable table;
    table.set(1, 1, entry(0, 50, 0, 50, {1, 1}));
    table.set(1, 2, entry(60, 100, 0, 40, {61, 1}));
    zone.write_records("pm1.1", pocket_file({square(0, 0, 50, 50, true)}));
    zone.write_records("pm1.2", pocket_file({square(60, 0, 100, 40, true)}));
    // 2.1: start point inside 1.1; 2.2: start point outside 1.2 but boxes
    // within 3 R1 altogether; 2.3: its box fits under neither.
    table.set(2, 1, entry(5, 45, 5, 45, {25, 25}));
    table.set(2, 2, entry(60.5f, 99.5f, 0.5f, 39.5f, {200, 200}));
    table.set(2, 3, entry(40, 70, 0, 10, {45, 5}));
    // Level 3 holds nothing, so the pockets of level 4 are their own
    // parents.
    table.set(4, 1, entry(0, 10, 0, 10, {5, 5}));
    pocket_parent_links(table, 1.0f);
    EXPECT_EQ(text_rows(zone.read("qmt.opt")), (std::vector<std::vector<int>>{
                                                   {1, 1, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 1}, {2, 2, 1, 2}, {2, 3, 1, 0}, {4, 1, 4, 1}}));
}

TEST(Step5Pockets, ChainsFromParentLinks) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::vector<int>> chains;
    };
    const Case cases[] = {
        {"two pockets under one",
         " 1 1 1 1\r\n 2 1 1 1\r\n 2 2 1 1\r\n",
         {{1, 1, 1}, {2, 1, 1}, {9999, 9999, 9999}, {2, 2, 2}, {9999, 9999, 9999}}},
        {"a parent of 0 starts a chain of its own",
         " 1 1 1 1\r\n 2 1 1 1\r\n 3 1 2 0\r\n",
         {{1, 1, 1}, {2, 1, 1}, {9999, 9999, 9999}, {3, 1, 2}, {9999, 9999, 9999}}},
        {"a level without pockets between",
         " 1 1 1 1\r\n 3 1 3 1\r\n 4 1 3 1\r\n 4 2 3 1\r\n",
         {{1, 1, 1}, {9999, 9999, 9999}, {3, 1, 2}, {4, 1, 2}, {9999, 9999, 9999}, {4, 2, 3},
          {9999, 9999, 9999}}},
    };
    for (const Case& c : cases) {
        StepZone zone;
        zone.write("qmt.opt", c.text);
        pocket_chains();
        EXPECT_EQ(int_records(zone.records("qmt.opt")), c.chains) << c.what;
    }
}

TEST(Step5Pockets, RegionStartPointStaysOutOfTheIslands) {
    // A pocket 0..100 with a large island 30..70 in the middle: the point
    // found is in the ring, never in the island. The region is handed with
    // its separators, as the pocket file holds it.
    const auto recs = pocket_file({dense_square(0, 0, 100, 100, true, 8), dense_square(30, 30, 70, 70, false, 8)});
    PointList region;
    for (const Record& r : recs) region.push(r.real_at(0), r.real_at(1));
    Point2 p{};
    float dist = 0.0f;
    region_start_point(region.size(), region.x.data(), region.y.data(), p, dist);
    ASSERT_GE(dist, 0.0f);
    const bool in_island = p.x > 30 && p.x < 70 && p.y > 30 && p.y < 70;
    EXPECT_FALSE(in_island) << p.x << " " << p.y;
    EXPECT_TRUE(p.x > 0 && p.x < 100 && p.y > 0 && p.y < 100);
    // At least half the ring's width; the ring's corners give up to
    // 30 sqrt(2) / (1 + sqrt(2)) = 17.57.
    EXPECT_GE(dist, 14.5f);
    EXPECT_LE(dist, 17.6f);

    // Too few entries: no search, the third entry.
    const float x[] = {1, 2, 3}, y[] = {4, 5, 6};
    region_start_point(2, x, y, p, dist);
    EXPECT_LT(dist, 0.0f);
}

TEST(Step5Pockets, TheChainStartPointOfAPocketWithAnIslandIsInItsRing) {
    // The start point of qmt.pnt is searched in the region with its
    // separators: the point lies between the outer contour and the island.
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n");
    // Two islands: a wide one (15..85, its points starting at the corner
    // (85, 15)) and a small one near the outer contour's corner (0, 100).
    // The contours joined without their separators would add three bridges
    // (0, 0) -> (3, 90) -> (85, 15) -> (0, 0), and the part of the wide
    // island inside that triangle would count as inside the region with a
    // clearance of about 18 against at most about 9 in the ring.
    Pts wide = dense_square(15, 15, 85, 85, false, 14);
    wide.pop_back();
    std::rotate(wide.begin(), std::find(wide.begin(), wide.end(), std::make_pair(85.0f, 15.0f)), wide.end());
    wide.push_back(wide.front());
    ASSERT_EQ(wide.front(), std::make_pair(85.0f, 15.0f));
    zone.write_records("niv1.tmp", level_file({{dense_square(0, 0, 100, 100, true, 8), wide,
                                                dense_square(3, 90, 8, 95, false, 2)}}));
    prep_find_pockets();
    bool ok = false;
    const auto pnt = zone.records("qmt.pnt", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(pnt.size(), 1u);
    const float x = pnt[0].real_at(3), y = pnt[0].real_at(4);
    EXPECT_TRUE(x > 0 && x < 100 && y > 0 && y < 100) << x << " " << y;
    EXPECT_FALSE(x > 15 && x < 85 && y > 15 && y < 85) << x << " " << y;
    EXPECT_FALSE(x > 3 && x < 8 && y > 90 && y < 95) << x << " " << y;
}

TEST(Step5Pockets, RegionStartPointOnItsRadialGrid) {
    // A square 0..100: the first radius is 0.005 x 100 = 0.5 about the
    // centre, where the diagonal directions clear the sides most
    // (50 - 0.5 / sqrt(2)).
    {
        const auto recs = pocket_file({dense_square(0, 0, 100, 100, true, 4)});
        PointList region;
        for (const Record& r : recs) region.push(r.real_at(0), r.real_at(1));
        Point2 p{};
        float dist = 0.0f;
        region_start_point(region.size(), region.x.data(), region.y.data(), p, dist);
        EXPECT_NEAR(dist, 50.0f - 0.5f / std::sqrt(2.0f), 1e-3f);
        EXPECT_NEAR(std::hypot(p.x - 50.0f, p.y - 50.0f), 0.5f, 1e-4f);
        EXPECT_NEAR(std::fabs(p.x - 50.0f), std::fabs(p.y - 50.0f), 1e-4f);
    }
    // A strip 0..200 x 0..50: every grid point on the direction 0 up to
    // 75 from the centre clears the long sides by exactly 25; the last of
    // them wins: radius 1 + 21 x (103.08 / 30) = 73.16, at (173.16, 25).
    {
        const auto recs = pocket_file({dense_square(0, 0, 200, 50, true, 4)});
        PointList region;
        for (const Record& r : recs) region.push(r.real_at(0), r.real_at(1));
        Point2 p{};
        float dist = 0.0f;
        region_start_point(region.size(), region.x.data(), region.y.data(), p, dist);
        EXPECT_EQ(dist, 25.0f);
        EXPECT_EQ(p.y, 25.0f);
        const float dr = std::sqrt(100.0f * 100.0f + 25.0f * 25.0f) / 30.0f;
        EXPECT_NEAR(p.x, 100.0f + 1.0f + 21.0f * dr, 1e-3f);
    }
}

TEST(Step5Pockets, SelfCrossingRegions) {
    PointList pts;
    std::vector<int> ends;
    auto add = [&](const Pts& c) {
        for (const auto& p : c) pts.push(p.first, p.second);
        ends.push_back(pts.size() - 1);
    };
    add(square(0, 0, 100, 100, true));
    add(square(30, 30, 60, 60, false));
    EXPECT_EQ(region_self_crossing(pts, ends), 0);
    add(square(95, 40, 105, 50, false)); // runs across the outer contour
    EXPECT_EQ(region_self_crossing(pts, ends), 1);
}

TEST(Step5Pockets, ALevelWithoutALevelFileLosesNoLevelBelowIt) {
    // Level 2 lost its level file (an earlier step kept nothing of it);
    // level 3 still gets its pocket, its own parent, a chain of its own,
    // and all of it reaches qmt.dat through steps 6 and 7.
    StepZone zone;
    write_options(zone, " 1 -5.0\r\n 2 -10.0\r\n 3 -15.0\r\n");
    zone.write_records("niv1.tmp", level_file({{square(10, 10, 90, 90, true)}}));
    zone.write_records("niv3.tmp", level_file({{square(30, 30, 70, 70, true)}}));
    prep_find_pockets();
    EXPECT_TRUE(zone.exists("pm3.1"));
    bool ok = false;
    EXPECT_EQ(int_records(zone.records("qmt.opt", &ok)),
              (std::vector<std::vector<int>>{{1, 1, 1}, {9999, 9999, 9999}, {3, 1, 2}, {9999, 9999, 9999}}));

    prep_pack_pockets();
    const auto dat = int_records(zone.records("qmt.dat", &ok));
    ASSERT_EQ(dat.size(), 2u);
    EXPECT_EQ(dat[1][0], 3);
    EXPECT_EQ(dat[1][1], 1);
    EXPECT_FALSE(zone.exists("niv3.tmp"));
}
