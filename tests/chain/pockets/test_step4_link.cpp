// Step 4 of qmt98b: pocket modes against the reference contour, fit, and
// the level files linked into regions.
#include "chain/pockets/link_levels.h"
#include "chain/pockets/steps.h"
#include "contour/offset.h"
#include "contour/orientation.h"
#include "platform/recio.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace steptest;

namespace {

PointList list_of(const std::vector<std::pair<float, float>>& pts, bool separator = true) {
    PointList l;
    for (const auto& p : pts) l.push(p.first, p.second);
    if (separator) l.push_separator();
    return l;
}

// The contours of a list (runs between separators).
std::vector<PointList> contours_of(const PointList& l) {
    std::vector<PointList> out;
    PointList cur;
    for (int i = 0; i < l.size(); ++i) {
        if (l.x[i] > 90000.0f) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push(l.x[i], l.y[i]);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::vector<PointList> regions_of(const std::vector<Record>& recs) {
    // Regions are written as: separator, contours each with a separator,
    // separator; consecutive separators mark region ends.
    std::vector<PointList> regions;
    PointList cur;
    int seps = 0;
    for (const Record& r : recs) {
        if (r.real_at(0) > 90000.0f) {
            ++seps;
            if (seps >= 2 && !cur.empty()) {
                regions.push_back(cur);
                cur.clear();
            } else if (!cur.empty()) {
                cur.push_separator();
            }
        } else {
            seps = 0;
            cur.push(r.real_at(0), r.real_at(1));
        }
    }
    return regions;
}

// qmt.ccv of the part's outline (x, y, z records after a first separator
// record).
void write_part_outline(const StepZone& zone, const std::vector<std::pair<float, float>>& outline) {
    std::vector<Record> ccv = {Record().f(kSep).f(kSep).f(0)};
    for (const auto& p : outline) ccv.push_back(Record().f(p.first).f(p.second).f(0));
    zone.write_records("qmt.ccv", ccv);
}

// The reference contour of a 0..100 outer contour with A1 = 0.
PointList reference() {
    PointList c = list_of(dense_square(0, 0, 100, 100, true, 10));
    PointList o;
    int m = 0, status = 0;
    ch_offset_contours(0.2f, c.size(), c.x.data(), c.y.data(), m, o.x, o.y, status);
    EXPECT_EQ(status, 0);
    return o;
}

} // namespace

TEST(Step4Link, LinkDistanceClampsA2ToTwiceR) {
    EXPECT_FLOAT_EQ(link_distance(5.0f, 4.0f, 12.0f), 14.5f);
    EXPECT_FLOAT_EQ(link_distance(5.0f, 6.0f, 3.0f), 8.5f);
}

TEST(Step4Link, PocketModeCases) {
    const PointList o = reference();
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> contour;
        int mode;
    };
    const Case cases[] = {
        {"wholly outside", square(200, 0, 210, 10, true), 1},
        {"crossing the reference contour", square(-10, -10, 50, 50, true), 2},
        {"wholly inside", square(10, 10, 20, 20, true), 3},
        // One vertex inside, every other point and quarter point outside:
        // never more than one point on each side at a check, and 9
        // outside at the end; the contour crosses O, so it is mode 2.
        {"one point inside", {{150, 40}, {95, 50}, {150, 60}, {150, 40}}, 2},
        // Inside but for a few points outside: still closed.
        {"inside with few outside", {{50, 50}, {60, 50}, {60, 60}, {50, 60}, {50, 99.9f}, {50, 50}}, 3},
    };
    for (const Case& c : cases) {
        const PointList t = list_of(c.contour);
        for (int before : {0, 1, 3}) {
            int mode = before;
            pocket_mode(o, t, mode);
            EXPECT_EQ(mode, c.mode) << c.what << " (mode held " << before << ")";
        }
    }
}

TEST(Step4Link, FitBelowATenthOnlyCopies) {
    PointList t = list_of({{0, 0}, {10, 0}, {10, 0.00001f}, {10, 10}, {0, 10}, {0, 0}});
    PointList u;
    fit(t, 0.05f, u);
    const PointList expect = list_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    EXPECT_EQ(u.x, expect.x);
    EXPECT_EQ(u.y, expect.y);
}

TEST(Step4Link, FitKeepsASquareAndDropsANarrowStrip) {
    PointList u;
    fit(list_of(dense_square(0, 0, 100, 100, true, 5)), 5.0f, u);
    const auto cs = contours_of(u);
    ASSERT_EQ(cs.size(), 1u);
    const Box4 b = list_box(cs[0]);
    EXPECT_NEAR(b.xmin, 0.0f, 0.1f);
    EXPECT_NEAR(b.xmax, 100.0f, 0.1f);
    EXPECT_NEAR(b.ymin, 0.0f, 0.1f);
    EXPECT_NEAR(b.ymax, 100.0f, 0.1f);
    EXPECT_EQ(orientation(cs[0]), 1);

    PointList strip;
    fit(list_of(dense_square(0, 0, 100, 8, true, 5)), 5.0f, strip);
    EXPECT_TRUE(strip.empty());
}

TEST(Step4Link, FitRetriesAFailedCounterOffsetAtHalfAMillimetreMore) {
    std::vector<float> distances;
    int calls = 0;
    OffsetRoutine offset = [&](float d, int n, const float* x, const float* y, int& m, std::vector<float>& xo,
                               std::vector<float>& yo, int& status) {
        distances.push_back(d);
        ch_offset_contours(d, n, x, y, m, xo, yo, status);
        if (++calls == 2) { // the first counter-offset fails
            status = kOffsetFailed;
            xo.clear();
            yo.clear();
            m = 0;
        }
    };
    PointList u;
    fit_with(list_of(dense_square(0, 0, 100, 100, true, 5)), 5.0f, u, offset);
    ASSERT_EQ(distances.size(), 4u);
    EXPECT_FLOAT_EQ(distances[0], 5.0f);
    EXPECT_FLOAT_EQ(distances[1], 5.0f);
    EXPECT_FLOAT_EQ(distances[2], 5.5f);
    EXPECT_FLOAT_EQ(distances[3], 5.5f);
    ASSERT_EQ(contours_of(u).size(), 1u);
}

TEST(Step4LinkDeathTest, FitStopsWhenTheOffsetFailsOrTheRetryFailsAgain) {
    const PointList t = list_of(dense_square(0, 0, 100, 100, true, 5));
    OffsetRoutine first_fails = [](float, int, const float*, const float*, int& m, std::vector<float>&,
                                   std::vector<float>&, int& status) {
        m = 0;
        status = kOffsetFailed;
    };
    int calls = 0;
    OffsetRoutine counter_fails = [&](float d, int n, const float* x, const float* y, int& m,
                                      std::vector<float>& xo, std::vector<float>& yo, int& status) {
        ch_offset_contours(d, n, x, y, m, xo, yo, status);
        if (++calls % 2 == 0) status = kOffsetFailed;
    };
    PointList u;
    // The console goes to the stream the death test reads: the record of
    // the failure, then the stop without text.
    const char* console = "^ error in subroutine fit\nStop - Program terminated.\n$";
    EXPECT_EXIT(
        {
            (void)std::freopen("/dev/stderr", "a", stdout);
            fit_with(t, 5.0f, u, first_fails);
        },
        ::testing::ExitedWithCode(0), console);
    EXPECT_EXIT(
        {
            (void)std::freopen("/dev/stderr", "a", stdout);
            fit_with(t, 5.0f, u, counter_fails);
        },
        ::testing::ExitedWithCode(0), console);
}

TEST(Step4Link, IslandsNearerThanTwiceTheLinkDistanceAreSplicedIn) {
    // O from an outline -50..150, so that the pocket 0..100 lies inside it;
    // d = 6.5, 2 d = 13. The island's right side lies `gap` from the
    // pocket's right wall.
    PointList outline = list_of(dense_square(-50, -50, 150, 150, true, 10));
    PointList o;
    int m = 0, status = 0;
    ch_offset_contours(0.2f, outline.size(), outline.x.data(), outline.y.data(), m, o.x, o.y, status);
    ASSERT_EQ(status, 0);
    struct Case {
        float gap;
        std::size_t regions;
    };
    for (const Case c : {Case{0.0f, 2}, Case{13.05f, 2}, Case{12.9f, 1}}) {
        StepZone zone;
        PointList points;
        std::vector<PieceRange> pieces;
        auto add = [&](const std::vector<std::pair<float, float>>& pts) {
            const int first = points.size();
            for (const auto& p : pts) points.push(p.first, p.second);
            pieces.push_back({first, points.size() - 1});
            points.push_separator();
        };
        add(dense_square(0, 0, 100, 100, true, 10));
        add(dense_square(90.0f - c.gap, 45, 100.0f - c.gap, 55, false, 4));
        const int unit = create_tmp_records("$TMP/niv1.tmp");
        link_level_pieces(6.5f, unit, pieces, points, o);
        (void)rt::close(unit);
        EXPECT_EQ(regions_of(zone.records("niv1.tmp")).size(), c.regions) << "gap " << c.gap;
    }
}

TEST(Step4Link, LevelFilesBecomeRegions) {
    StepZone zone;
    // Outer contour of the part (qmt.ccv: x, y, z records after a first
    // separator record), options A1 = 0, A2 = 2, R = 5, B = 4: d = 6.5.
    write_part_outline(zone, dense_square(0, 0, 100, 100, true, 10));
    zone.write("opt00", " 0.0 2.0 0.0 0.0\r\n");
    zone.write("opt02", " 5.0 1 1 4.0 0.0\r\n");

    // Level 1: an island near a pocket wall (10 away, under 2 d), a lone
    // island far from it, the pocket (counter-clockwise, inside the part)
    // and the stock's outline last.
    std::vector<Record> niv = {xy(kSep, kSep)};
    add_contour(niv, square(40, 40, 45, 45, false));
    niv.push_back(xy(kSep, kSep));
    add_contour(niv, square(85, 85, 90, 90, false));
    niv.push_back(xy(kSep, kSep));
    add_contour(niv, dense_square(30, 30, 70, 70, true, 4));
    niv.push_back(xy(kSep, kSep));
    const auto stock = dense_square(0, 0, 100, 100, true, 10);
    add_contour(niv, stock);
    niv.push_back(xy(kSep, kSep));
    zone.write_records("niv1.tmp", niv);
    // Level 2 holds only a separator; level 3 is missing; level 4, below
    // the gap, holds a pocket and is linked all the same.
    zone.write_records("niv2.tmp", {xy(kSep, kSep)});
    std::vector<Record> niv4 = {xy(kSep, kSep)};
    add_contour(niv4, dense_square(20, 20, 60, 60, true, 4));
    niv4.push_back(xy(kSep, kSep));
    zone.write_records("niv4.tmp", niv4);
    const std::string niv4_bytes = zone.read("niv4.tmp");

    prep_link_levels();

    EXPECT_FALSE(zone.exists("niv2.tmp"));
    EXPECT_FALSE(zone.exists("niv3.tmp"));
    EXPECT_NE(zone.read("niv4.tmp"), niv4_bytes);
    const auto below_gap = regions_of(zone.records("niv4.tmp"));
    ASSERT_EQ(below_gap.size(), 1u);
    const Box4 gb = list_box(below_gap[0]);
    EXPECT_NEAR(gb.xmin, 20.0f, 0.2f);
    EXPECT_NEAR(gb.xmax, 60.0f, 0.2f);
    bool ok = false;
    const auto recs = zone.records("niv1.tmp", &ok);
    ASSERT_TRUE(ok);
    const auto regions = regions_of(recs);
    ASSERT_EQ(regions.size(), 3u);

    // The counter-clockwise contours come first: the pocket with the near
    // island joined to its wall, then the stock's outline as it was read.
    // The pocket lies inside the reference contour (class 3) and still
    // takes its islands like a class-2 outer contour: a counter-clockwise
    // contour that is not the stock's outline always does.
    const auto pocket = contours_of(regions[0]);
    ASSERT_EQ(pocket.size(), 1u);
    EXPECT_EQ(orientation(pocket[0]), 1);
    const Box4 pb = list_box(pocket[0]);
    EXPECT_NEAR(pb.xmin, 30.0f, 0.2f);
    EXPECT_NEAR(pb.xmax, 70.0f, 0.2f);
    EXPECT_NEAR(pb.ymin, 30.0f, 0.2f);
    EXPECT_NEAR(pb.ymax, 70.0f, 0.2f);

    const auto outline = contours_of(regions[1]);
    ASSERT_EQ(outline.size(), 1u);
    ASSERT_EQ(outline[0].size(), int(stock.size()));
    for (std::size_t i = 0; i < stock.size(); ++i) {
        EXPECT_EQ(outline[0].x[i], stock[i].first);
        EXPECT_EQ(outline[0].y[i], stock[i].second);
    }

    // The far island stands alone, clockwise, about where it was.
    const auto island = contours_of(regions[2]);
    ASSERT_EQ(island.size(), 1u);
    EXPECT_EQ(orientation(island[0]), -1);
    const Box4 ib = list_box(island[0]);
    EXPECT_NEAR(ib.xmin, 85.0f, 0.2f);
    EXPECT_NEAR(ib.xmax, 90.0f, 0.2f);
}

namespace {

// The closed polygon through the corners (the first repeated at the end),
// each side cut into `per_side` pieces.
std::vector<std::pair<float, float>> dense_polygon(const std::vector<std::pair<float, float>>& corners,
                                                   int per_side) {
    std::vector<std::pair<float, float>> p;
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const auto a = corners[c];
        const auto b = corners[(c + 1) % corners.size()];
        for (int s = 0; s < per_side; ++s) {
            const float t = float(s) / float(per_side);
            p.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
        }
    }
    p.push_back(corners.front());
    return p;
}

bool inside(const PointList& c, float x, float y) {
    int res = 0;
    ch_inside(0, Point2{x, y}, res, c.size(), c.x.data(), c.y.data());
    return res == 1;
}

} // namespace

TEST(Step4Link, ABayWiderThanTheToolBehindAnIslandStaysInTheLevel) {
    // A plate 0..100 x 0..60 cut with a bull-nose tool: A1 = 3, A2 = 8,
    // R = 4, B = 2.4, so d = 10.9 and fit drops whatever is narrower than
    // 21.8. The level: the room of the tool 3..97 x 3..57 less a corner
    // block (which puts the contour across the reference contour: class 2),
    // and a wall (island) standing `bay` from the left side, joined to the
    // rest of the room only by 3 mm passages at its ends. The room is where
    // the tool's axis can go: a bay wider than the tool stays in the level,
    // and so does a narrower one.
    struct Case {
        float bay;
        bool kept;
    };
    for (const Case c : {Case{13.0f, true}, Case{6.0f, true}}) {
        StepZone zone;
        write_part_outline(zone, square(0, 0, 100, 60, true));
        zone.write("opt00", " 3.0 8.0 2.0 0.0\r\n");
        zone.write("opt02", " 4.0 0 0 2.4 0.0\r\n");

        const float wall = 3.0f + c.bay;
        std::vector<Record> niv = {xy(kSep, kSep)};
        add_contour(niv, dense_polygon({{3, 3}, {97, 3}, {97, 41}, {81, 41}, {81, 57}, {3, 57}}, 8));
        niv.push_back(xy(kSep, kSep));
        add_contour(niv, dense_square(wall, 6, wall + 10, 54, false, 8));
        niv.push_back(xy(kSep, kSep));
        zone.write_records("niv1.tmp", niv);

        prep_link_levels();

        bool ok = false;
        const auto regions = regions_of(zone.records("niv1.tmp", &ok));
        ASSERT_TRUE(ok);
        // A point is room for the tool when some region's contours hold it
        // an odd number of times (the outer contour without its islands).
        auto in_room = [&regions](float x, float y) {
            for (const PointList& region : regions) {
                int holding = 0;
                for (const PointList& contour : contours_of(region)) holding += inside(contour, x, y);
                if (holding % 2 == 1) return true;
            }
            return false;
        };
        EXPECT_EQ(in_room(3.0f + c.bay / 2, 30.0f), c.kept) << "bay " << c.bay;
        EXPECT_FALSE(in_room(wall + 5, 30.0f)) << "the wall, bay " << c.bay;
        EXPECT_TRUE(in_room(50, 20)) << "the room beyond the wall, bay " << c.bay;
    }
}

namespace {

// Step 4 on one level of the given contours, in a part whose outline is
// 0..100 x 0..100, cut with a flat end mill R = 4 (A1 = 4, A2 = 8,
// B = 2.4, so d = 10.9: fit drops whatever is narrower than 21.8). The
// level's regions as the step writes them.
std::vector<PointList> linked_level(const std::vector<std::vector<std::pair<float, float>>>& contours) {
    StepZone zone;
    write_part_outline(zone, dense_square(0, 0, 100, 100, true, 10));
    zone.write("opt00", " 4.0 8.0 2.0 0.0\r\n");
    zone.write("opt02", " 4.0 0 0 2.4 0.0\r\n");
    std::vector<Record> niv = {xy(kSep, kSep)};
    for (const auto& c : contours) {
        add_contour(niv, c);
        niv.push_back(xy(kSep, kSep));
    }
    zone.write_records("niv1.tmp", niv);
    prep_link_levels();
    bool ok = false;
    const auto regions = regions_of(zone.records("niv1.tmp", &ok));
    EXPECT_TRUE(ok);
    return regions;
}

// Room of the level: a point held by an odd number of the level's
// contours (an outer contour less its islands).
bool level_room(const std::vector<PointList>& regions, float x, float y) {
    int holding = 0;
    for (const PointList& region : regions)
        for (const PointList& contour : contours_of(region)) holding += inside(contour, x, y);
    return holding % 2 == 1;
}

} // namespace

TEST(Step4Link, RoomTheToolsAxisCanReachIsNotFittedAway) {
    // The level's contours are the positions of the tool's axis. Fit
    // would drop strokes narrower than 2 d, round the corners of a pocket
    // with the radius d and close the passage between two islands; the
    // step keeps all of it.
    struct Case {
        const char* what;
        std::vector<std::vector<std::pair<float, float>>> contours;
        std::vector<std::pair<float, float>> room;
        std::vector<std::pair<float, float>> material;
    };
    const std::vector<Case> cases = {
        {"strokes 5 wide",
         {dense_polygon({{10, 10}, {15, 10}, {15, 45}, {45, 45}, {45, 10}, {50, 10}, {50, 50}, {10, 50}}, 12)},
         {{12.5f, 30}, {47.5f, 30}, {30, 47.5f}, {10.3f, 49.7f}},
         {{30, 30}, {60, 30}}},
        {"the corners of a square pocket",
         {dense_square(20, 20, 60, 60, true, 12)},
         {{20.3f, 20.3f}, {59.7f, 59.7f}, {40, 40}},
         {{70, 40}}},
        {"a passage 6 wide between two islands",
         {dense_square(0, 0, 100, 100, true, 10), dense_square(30, 30, 47, 70, false, 8),
          dense_square(53, 30, 70, 70, false, 8)},
         {{50, 50}, {50, 31}, {10, 10}},
         {{40, 50}, {60, 50}}},
    };
    for (const Case& c : cases) {
        const auto regions = linked_level(c.contours);
        for (const auto& p : c.room) EXPECT_TRUE(level_room(regions, p.first, p.second)) << c.what << " at " << p.first << ", " << p.second;
        for (const auto& p : c.material)
            EXPECT_FALSE(level_room(regions, p.first, p.second)) << c.what << " at " << p.first << ", " << p.second;
    }
}

TEST(Step4LinkDeathTest, AContourWithoutRoomIsLeftOutAndStopsNothing) {
    // What the bull-nose rebuild leaves of a slot exactly as wide as the
    // tool: three points within 0.03 x 0.005, beside a pocket. The offset
    // kernel cannot grow such a sliver back; the step leaves it out and
    // links the level.
    const std::vector<std::pair<float, float>> sliver = {
        {50.0f, 50.0f}, {49.9775314f, 50.0f}, {50.0f, 49.995224f}, {50.0f, 50.0f}};
    EXPECT_EXIT(
        {
            const auto regions = linked_level({sliver, dense_square(10, 10, 40, 40, true, 8)});
            const bool linked = regions.size() == 1 && level_room(regions, 25, 25) && !level_room(regions, 49.99f, 49.999f);
            std::fprintf(stderr, linked ? "linked\n" : "not linked\n");
            std::exit(linked ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "linked");
}

TEST(Step4Link, AnIslandRoundAPocketIsNotSplicedIntoIt) {
    // A square pocket sunk into a boss on a plate: the boss (clockwise,
    // material on its inside) stands round the pocket, 8 from its walls,
    // well within 2 d. It is no island of the pocket: the plate's outline,
    // the boss and the pocket stay three contours, no slit joins the
    // pocket to the boss across the boss's material.
    const auto plate = dense_square(0, 0, 100, 100, true, 10);
    const auto boss = dense_polygon({{10, 10}, {10, 90}, {90, 90}, {90, 10}}, 10);
    const auto pocket = dense_square(30, 30, 70, 70, true, 10);
    const auto regions = linked_level({pocket, plate, boss});
    std::size_t contours = 0;
    for (const PointList& region : regions) contours += contours_of(region).size();
    EXPECT_EQ(contours, 3u);
    EXPECT_TRUE(level_room(regions, 50, 50));
    EXPECT_TRUE(level_room(regions, 5, 50));
    for (const auto& p : std::vector<std::pair<float, float>>{{20, 50}, {27, 50}, {50, 80}, {12, 12}})
        EXPECT_FALSE(level_room(regions, p.first, p.second)) << p.first << ", " << p.second;
}
