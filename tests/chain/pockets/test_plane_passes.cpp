// Step 2: plane passes over hand-built plan files.
#include "chain/pockets/frame.h"
#include "chain/pockets/plane_passes.h"
#include "chain/pockets/steps.h"
#include "tests/chain/pockets/support_stage.h"

#include "platform/recio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

// Runs the plane passes on small plan files and compares the plan and niv files they leave. A pass
// reads the open pieces of a plan file, moves those it can close to the level file and writes the
// others back, joined where ends were paired. The first tests call the helpers alone, the
// PlanePass tests run one pass through run_pass, and the PlanePasses tests run the whole step over
// the levels with prep_plane_passes. Points are stored as (x, y) records, and records of S
// separate the runs.
const float S = 99999.0f;
using Piece = std::vector<Point2>;

std::string xy_file(const std::vector<Point2>& records) {
    std::vector<std::string> r;
    for (Point2 p : records) r.push_back(f32(p.x) + f32(p.y));
    return segmented(r);
}

// A plan file as an ordinary pass writes it: each piece between two
// separators.
std::string plan_of(const std::vector<Piece>& pieces) {
    // Two neighbouring pieces end up with two separators between them, as in S A S S B S. The byte
    // comparisons below depend on this layout.
    std::vector<Point2> recs;
    for (const Piece& p : pieces) {
        recs.push_back({S, S});
        recs.insert(recs.end(), p.begin(), p.end());
        recs.push_back({S, S});
    }
    return xy_file(recs);
}

std::vector<Point2> xy_records(const std::string& path) {
    std::vector<Point2> out;
    for (const auto& r : read_real_records(path)) out.push_back({r.at(0), r.at(1)});
    return out;
}

// The runs of a file of (x, y) records.
std::vector<Piece> runs_of(const std::vector<Point2>& recs) {
    std::vector<Piece> out;
    Piece cur;
    for (Point2 p : recs) {
        // Anything from 99990 up counts as a separator, so test coordinates must stay below that.
        // Doubled separators yield no empty run.
        if (p.x >= 99990.0f) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(p);
        }
    }
    // The last run counts even when no separator follows it.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Returns segments + 1 points, both ends included: (0, 0) to (10, 0) in 5 segments gives x = 0, 2,
// 4, 6, 8, 10. `segments` must be above zero, since it is the divisor.
Piece line(Point2 a, Point2 b, int segments) {
    Piece p;
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        p.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
    return p;
}

// One pass over plan1.tmp with a level file niv1.tmp; the changed flag.
int run_pass(const StageZone& zone, int p, float r, int f = 0) {
    (void)zone;
    PassState st;
    st.p = p;
    st.r = r;
    st.f = f;
    // The $TMP paths must lead to the caller's zone, so a StageZone has to be alive. The level
    // file is closed again before returning because the tests read it back.
    const int level = create_work_file("$TMP/niv1.tmp");
    // The residual list holds just a separator, so a single pass here has no loose points to
    // bridge a gap with.
    const int changed = plane_pass(st, {{S, S, S}}, "$TMP/plan1.tmp", level, 0.0f);
    (void)rt::close(level);
    return changed;
}

// Compares each axis on its own, so two points may be up to 1.4 times `tol` apart and still match.
bool same(Point2 a, Point2 b, float tol = 1e-4f) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }

TEST(PassHelpers, LeastSegmentsOfAClosablePiece) {
    // The need rises to 10 in pass 1 and then eases to 3, where it stays. A lone piece is treated
    // apart: one of four points closes in pass 1, as a test below shows.
    const int want[][2] = {{-1, 4}, {0, 4}, {1, 10}, {2, 6}, {3, 3}, {4, 3}, {50, 3}};
    for (auto [p, n] : want) EXPECT_EQ(pass_min_points(p), n) << p;
}

TEST(PassHelpers, PointOnFold) {
    // A point is on the fold when it is close to the segment, its foot falls strictly inside, and
    // it is not practically at b. The cases place the distance limit between 0.04 and 0.06.
    struct Case {
        Point2 q, a, b;
        int want;
    } cases[] = {
        {{1, 0.04f}, {0, 0}, {2, 0}, 1},     // foot inside, 0.04 away
        {{1, 0.06f}, {0, 0}, {2, 0}, 0},     // too far from the segment
        {{-0.5f, 0}, {0, 0}, {2, 0}, 0},     // foot outside the segment
        {{0.001f, 0.0f}, {0, 0}, {2, 0}, 0}, // foot at the end (not strictly inside)
        {{1.9995f, 0.0005f}, {0, 0}, {2, 0}, 0}, // within 0.002 (|dx| + |dy|) of B
        {{1.99f, 0.005f}, {0, 0}, {2, 0}, 1},    // 0.015 from B: still on the fold
    };
    for (const Case& c : cases) EXPECT_EQ(point_on_fold(c.q, c.a, c.b), c.want) << c.q.x << " " << c.q.y;
}

TEST(ShortestLinkPath, DirectEdgeWithinTheFirstLimit) {
    std::vector<int> path;
    float length = 0;
    shortest_link_path(1.0f, 4.0f, 2, {{0, 0}, {0.8f, 0}}, path, length);
    EXPECT_FLOAT_EQ(length, 0.8f);
    // Path entries are node numbers counted from 1, here the start and the target.
    EXPECT_EQ(path, (std::vector<int>{1, 2}));
}

TEST(ShortestLinkPath, ThroughNodesInListOrderWithZerosInFront) {
    // Nodes: E (0, 0), two loose points, T (3, 0); edges up to 1.
    std::vector<int> path;
    float length = 0;
    shortest_link_path(1.0f, 1.0f, 5, {{0, 0}, {2, 0}, {1, 0}, {10, 10}, {3, 0}}, path, length);
    EXPECT_FLOAT_EQ(length, 3.0f);
    // The path has one entry per node and is filled from the back. Node 3 at (1, 0) comes before
    // node 2 at (2, 0), three edges of 1 make the length 3, and unused node 4 leaves one zero in
    // front.
    EXPECT_EQ(path, (std::vector<int>{0, 1, 3, 2, 5}));
}

TEST(ShortestLinkPath, LimitGrowsAttemptByAttempt) {
    // The gap of 2.5 is crossed at the third limit: r = 1, step 1.
    std::vector<int> path;
    float length = 0;
    shortest_link_path(1.0f, 5.0f, 2, {{0, 0}, {2.5f, 0}}, path, length);
    // The limits tried are 1, 2 and 3, and 3 is the first to reach across 2.5.
    EXPECT_FLOAT_EQ(length, 2.5f);
    // Beyond the largest limit there is no path.
    shortest_link_path(1.0f, 2.0f, 2, {{0, 0}, {2.5f, 0}}, path, length);
    // Limits 1 and 2 both fall short of 2.5. Length 0 with an all-zero path means no link, and it
    // replaces the result of the call before.
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(path, (std::vector<int>{0, 0}));
}

TEST(ShortestLinkPath, MoreThan300NodesStop) {
    // All nodes coincide, so the count alone decides between stopping and returning.
    std::vector<Point2> nodes(301, Point2{0, 0});
    std::vector<int> path;
    float length = 0;
    EXPECT_EXIT(shortest_link_path(1.0f, 2.0f, 301, nodes, path, length), ::testing::ExitedWithCode(0), "");
    shortest_link_path(1.0f, 2.0f, 300, nodes, path, length);  // 300 is allowed
}

TEST(ResidualPoints, Step1PointsThenOutsidePointsBothFilesDeleted) {
    StageZone zone;
    zone.write("residu.tnp", segmented_reals({{1, 2, 3}, {4, 5, 6}}));
    zone.write("residu.tmp", segmented_reals({{7, 8, 9}}));
    std::vector<ResidualPoint> l = read_residual_points();
    // One leading separator plus three points, so the points start at index 1.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].x, S);
    EXPECT_EQ(l[0].z, S);
    EXPECT_EQ(l[1].x, 1.0f);
    EXPECT_EQ(l[3].z, 9.0f);
    EXPECT_FALSE(exists(zone.tmp("residu.tnp")));
    EXPECT_FALSE(exists(zone.tmp("residu.tmp")));
}

TEST(ResidualPoints, OutsidePointsOnlyWhileTheListHoldsFewerThan9999) {
    StageZone zone;
    // The separator and 9998 points make 9999 entries, which leaves no room for a point from
    // residu.tmp. That file is still deleted.
    std::vector<std::vector<float>> many(9998, {1, 1, 1});
    zone.write("residu.tnp", segmented_reals(many));
    zone.write("residu.tmp", segmented_reals({{7, 8, 9}, {7, 8, 9}}));
    EXPECT_EQ(read_residual_points().size(), 9999u);  // separator + 9998 + 0
    EXPECT_FALSE(exists(zone.tmp("residu.tmp")));
}

// ---------------------------------------------------------------- passes

TEST(PlanePass, LonePieceOfFourPointsClosesInPassOneWhateverItsGap) {
    StageZone zone;
    zone.write("plan1.tmp", plan_of({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}));
    // The ends lie 10 apart with r = 1, yet the piece closes because no other piece exists. The
    // flag stays 0, since in these tests it is a join that sets it.
    EXPECT_EQ(run_pass(zone, 1, 1.0f), 0);
    // A level contour repeats its first point and ends with one separator; unlike a plan piece, it
    // has none in front.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("niv1.tmp")),
              xy_file({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {S, S}}));
    EXPECT_TRUE(holds_no_records(zone.tmp("plan1.tmp")));
}

TEST(PlanePass, LonePieceOfThreePointsIsDropped) {
    StageZone zone;
    zone.write("plan1.tmp", plan_of({{{0, 0}, {10, 0}, {10, 10}}}));
    EXPECT_EQ(run_pass(zone, 1, 1.0f), 0);
    // The dropped piece leaves a lone separator in the plan file and nothing in the level file.
    EXPECT_EQ(kmrtest::read_file(zone.tmp("plan1.tmp")), xy_file({{S, S}}));
    EXPECT_TRUE(holds_no_records(zone.tmp("niv1.tmp")));
}

TEST(PlanePass, EmptyPlanFileIsLeftAsItIs) {
    StageZone zone;
    // With no piece to work on, the file is not rewritten: even the stray point stays.
    const std::string bytes = xy_file({{S, S}, {3, 3}, {S, S}});  // a single point is no piece
    zone.write("plan1.tmp", bytes);
    EXPECT_EQ(run_pass(zone, 1, 1.0f), 0);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("plan1.tmp")), bytes);
}

// Two open pieces: A along y = 0, B starting `gap` above A's end.
std::vector<Piece> pair_of_pieces(float gap) {
    // A ends at (10, 0) and B starts at (10, gap), so `gap` is exactly the distance to be paired.
    return {line({0, 0}, {10, 0}, 5), line({10, gap}, {10, gap + 10}, 5)};
}

TEST(PlanePass, EndsOnePointFourRApartArePairedInPassOne) {
    StageZone zone;
    const float r = 1.0f;
    std::vector<Piece> pieces = pair_of_pieces(1.4f * r);
    zone.write("plan1.tmp", plan_of(pieces));
    EXPECT_EQ(run_pass(zone, 1, r), 1);
    Piece joined = pieces[0];
    // Joining appends B's six points to A's six. No point is merged, moved or added in the gap.
    joined.insert(joined.end(), pieces[1].begin(), pieces[1].end());
    EXPECT_EQ(kmrtest::read_file(zone.tmp("plan1.tmp")), plan_of({joined}));
}

TEST(PlanePass, EndsTwoPointFiveRApartArePairedOnlyInPassThree) {
    const float r = 1.0f;
    for (int p : {1, 2, 3}) {
        // Each pass number gets a fresh zone, so none of them sees the result of an earlier one.
        StageZone zone;
        std::vector<Piece> pieces = pair_of_pieces(2.5f * r);
        zone.write("plan1.tmp", plan_of(pieces));
        EXPECT_EQ(run_pass(zone, p, r), p == 3 ? 1 : 0) << p;
        EXPECT_EQ(runs_of(xy_records(zone.tmp("plan1.tmp"))).size(), p == 3 ? 1u : 2u) << p;
    }
}

TEST(PlanePass, ClosablePieceNearAnotherEndWaitsForPassFour) {
    const float r = 1.0f;
    // A square of 12 segments whose ends are 0.5 apart, and a piece whose
    // end lies 2 from the square's start.
    Piece square = line({0.5f, 0}, {10, 0}, 3);
    // The same() test skips the corner already stored by the side before. That gives 4 + 3 + 3 + 3
    // = 13 points, or 12 segments.
    for (Point2 q : line({10, 0}, {10, 10}, 3)) if (!same(q, square.back())) square.push_back(q);
    for (Point2 q : line({10, 10}, {0, 10}, 3)) if (!same(q, square.back())) square.push_back(q);
    for (Point2 q : line({0, 10}, {0, 0}, 3)) if (!same(q, square.back())) square.push_back(q);
    // This piece ends at (-2, 0), which is 2 from the square's last point (0, 0) and 2.5 from its
    // first.
    const Piece other = line({-2, -30}, {-2, 0}, 2);
    for (int p : {1, 2, 3, 4}) {
        StageZone zone;
        zone.write("plan1.tmp", plan_of({square, other}));
        (void)run_pass(zone, p, r);
        // The square's 12 segments exceed the 10 asked for in pass 1, so it is the neighbouring
        // end and not its size that holds it back until pass 4.
        EXPECT_EQ(runs_of(xy_records(zone.tmp("niv1.tmp"))).size(), p == 4 ? 1u : 0u) << p;
    }
}

TEST(PlanePass, CrossingEndSegmentsCloseAtTheCrossing) {
    StageZone zone;
    // First segment (0, 0) -> (10, 0) and last segment (1, -1) -> (1, 9)
    // cross at (1, 0).
    zone.write("plan1.tmp", plan_of({{{0, 0}, {10, 0}, {10, 9}, {5, 9}, {1, 9}, {1, -1}}}));
    (void)run_pass(zone, 1, 1.0f);
    std::vector<Point2> recs = xy_records(zone.tmp("niv1.tmp"));
    // Six points, the closing point and a separator. Both end points have moved to the crossing
    // (1, 0), which then appears a third time as the closing point.
    ASSERT_EQ(recs.size(), 8u);
    EXPECT_TRUE(same(recs[0], {1, 0}));
    EXPECT_TRUE(same(recs[5], {1, 0}));
    EXPECT_TRUE(same(recs[6], {1, 0}));
    EXPECT_EQ(recs[7].x, S);
}

TEST(PlanePass, SpikeIsLeftOutAndOnlyTheFirstOfTwo) {
    StageZone zone;
    // (5, 0.01) lies on the segment (6, 0) -> (4, 0.02) of its two
    // successors: a spike. (6, 0), right after it, is written whatever it is.
    Piece p = {{0, 0}, {5, 0.01f}, {6, 0}, {4, 0.02f}, {8, 0}, {10, 0}, {10, 10}, {0, 10}};
    zone.write("plan1.tmp", plan_of({p}));
    (void)run_pass(zone, 1, 1.0f);
    std::vector<Point2> recs = xy_records(zone.tmp("niv1.tmp"));
    // Taken alone, (6, 0) would count as a spike too: it is about 0.01 from the segment (4, 0.02)
    // -> (8, 0). It stays because the point before it was left out.
    bool spike_written = false, next_written = false;
    for (Point2 q : recs) {
        if (same(q, {5, 0.01f})) spike_written = true;
        if (same(q, {6, 0})) next_written = true;
    }
    EXPECT_FALSE(spike_written);
    EXPECT_TRUE(next_written);  // it follows a left-out point
}

// ---------------------------------------------------------------- step 2

void step2_zone(const StageZone& zone, float a1) {
    zone.opt01(1.0f, 0.01f, 1);
    zone.opt00(a1);
    // Three levels with heights 5, 4 and 3. The plan files are left to each test, since their
    // presence decides how far the level loop runs.
    zone.levels({5.0f, 4.0f, 3.0f});
}

TEST(PlanePasses, LevelLoopEndsAtTheFirstMissingPlanFile) {
    StageZone zone;
    step2_zone(zone, 0.0f);
    const std::string square = plan_of({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
    zone.write("plan1.tmp", square);
    // Level 3 gets the same good square as level 1, so only the absence of plan2.tmp can explain
    // why it is left alone.
    zone.write("plan3.tmp", square);
    prep_plane_passes();
    EXPECT_EQ(runs_of(xy_records(zone.tmp("niv1.tmp"))).size(), 1u);
    EXPECT_FALSE(exists(zone.tmp("plan1.tmp")));
    EXPECT_FALSE(exists(zone.tmp("niv2.tmp")));
    EXPECT_FALSE(exists(zone.tmp("niv3.tmp")));
    EXPECT_TRUE(exists(zone.tmp("plan3.tmp")));
    EXPECT_FALSE(exists(zone.tmp("bullnose.tmp")));
}

TEST(PlanePasses, GapIsBridgedThroughTheLevelsLoosePoints) {
    StageZone zone;
    step2_zone(zone, 0.0f);
    // A U open by 8 at the top; loose points of level 1 (z = 5) close it,
    // points of another height do not count.
    Piece u = line({0, 10}, {0, 0}, 5);
    for (Point2 q : line({0, 0}, {8, 0}, 4)) if (!same(q, u.back())) u.push_back(q);
    for (Point2 q : line({8, 0}, {8, 10}, 5)) if (!same(q, u.back())) u.push_back(q);
    // The second piece keeps the U from being a lone piece, which would close straight across its
    // gap without using the loose points.
    const Piece far_piece = line({100, 100}, {101, 100}, 1);
    zone.write("plan1.tmp", plan_of({u, far_piece}));
    std::vector<std::vector<float>> loose;
    // Nine points from x = 7.2 down to 0.8, spaced 0.8 apart like the steps to the U's ends at x =
    // 8 and x = 0.
    for (int i = 1; i < 10; ++i) loose.push_back({8.0f - 0.8f * static_cast<float>(i), 10.0f, 5.0f});
    // This point lies only 0.5 off the chain, but has the height of level 2, so level 1 must
    // ignore it.
    loose.push_back({4.0f, 10.5f, 4.0f});
    zone.write("residu.tnp", segmented_reals(loose));
    prep_plane_passes();
    std::vector<Piece> contours = runs_of(xy_records(zone.tmp("niv1.tmp")));
    ASSERT_EQ(contours.size(), 1u);
    const Piece& c = contours[0];
    EXPECT_TRUE(same(c.front(), c.back()));
    int loose_used = 0;
    for (Point2 q : c) {
        EXPECT_FALSE(same(q, {4.0f, 10.5f}));
        // The x range leaves out the U's own ends at x = 0 and x = 8, so only bridging points are
        // counted.
        if (std::fabs(q.y - 10.0f) < 1e-4f && q.x > 0.5f && q.x < 7.5f) ++loose_used;
    }
    EXPECT_EQ(loose_used, 9);
    EXPECT_FALSE(exists(zone.tmp("residu.tnp")));
}

TEST(PlanePasses, BullnoseRebuildRunsOnlyAboveAThousandth) {
    // 0.001 sits right on the limit and must not start the rebuild. The 0.01 in the check below
    // merely tells the two test values apart.
    for (float a1 : {0.001f, 0.5f}) {
        StageZone zone;
        step2_zone(zone, a1);
        // The four sides are separate pieces that share corner points, so the step has to join
        // them before one contour can close.
        zone.write("plan1.tmp", plan_of({line({0, 0}, {20, 0}, 4), line({20, 0}, {20, 20}, 4),
                                         line({20, 20}, {0, 20}, 4), line({0, 20}, {0, 0}, 4)}));
        prep_plane_passes();
        EXPECT_EQ(exists(zone.tmp("bullnose.tmp")), a1 > 0.01f) << a1;
        EXPECT_EQ(runs_of(xy_records(zone.tmp("niv1.tmp"))).size(), 1u) << a1;
    }
}

} // namespace

namespace {

TEST(PlanePass, MoreThan1000PiecesAnd10000PointsInOnePass) {
    StageZone zone;
    // 1100 pieces of 11 points, far apart: none closes or pairs, all are
    // written back.
    std::vector<Piece> pieces;
    // That makes 12100 points. Neighbouring pieces lie 10 apart and each piece's own ends about 10
    // apart, far beyond r = 1, so the plan file must come back byte for byte.
    for (int i = 0; i < 1100; ++i) {
        const float y = 10.0f * static_cast<float>(i);
        pieces.push_back(line({0, y}, {10, y + 1}, 10));
    }
    zone.write("plan1.tmp", plan_of(pieces));
    EXPECT_EQ(run_pass(zone, 1, 1.0f), 0);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("plan1.tmp")), plan_of(pieces));
}

} // namespace
