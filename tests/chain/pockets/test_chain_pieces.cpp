// Step 1: chaining the contour pieces into plan files.
#include "chain/pockets/chain_pieces.h"
#include "chain/pockets/frame.h"
#include "chain/pockets/steps.h"
#include "services/messages.h"
#include "tests/chain/pockets/support_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

using Points = std::vector<std::vector<float>>;
using Rows = std::vector<std::vector<int>>;

// Both values of a separator record; a run in a plan file has one before it and one after it, so
// two runs in a row meet with two separators.
const float S = 99999.0f;

// The bytes of a plan file whose records are the given (x, y) pairs.
std::string plan_bytes(const std::vector<std::pair<float, float>>& records) {
    // Tests that compare these bytes with the file check the record framing along with the values.
    std::vector<std::string> r;
    for (auto [x, y] : records) r.push_back(f32(x) + f32(y));
    return segmented(r);
}

std::vector<std::pair<float, float>> xy_records(const std::string& path) {
    std::vector<std::pair<float, float>> out;
    for (const auto& r : read_real_records(path)) {
        // An EXPECT is needed here because the ASSERT macros return without a value and so only
        // work in void functions. The size test below then keeps a short record from being read
        // past its end.
        EXPECT_EQ(r.size(), 2u);
        if (r.size() >= 2) out.push_back({r[0], r[1]});
    }
    return out;
}

// Points of a piece along y = c from x0 with a step of 1.
void add_piece(Points& pts, int n, float x0, float c) {
    // The n points span n - 1 units: 5 points from 0 end at 4. The third value, 1, matters only
    // where a piece ends up in residu.tnp, which keeps it.
    for (int i = 0; i < n; ++i) pts.push_back({x0 + static_cast<float>(i), c, 1.0f});
}

TEST(ChainPieces, FiveGroupValuesInThreeRunsGiveThreePlanFiles) {
    StageZone zone;
    zone.opt01(100.0f, 0.01f, 1);
    Points pts;
    for (int g = 0; g < 5; ++g) add_piece(pts, 3, 0.0f, static_cast<float>(10 * g));
    // A row holds the first and last point number, counted from 1 and both included, then the
    // group value and the type. A new plan file starts where the group value changes: 7, 7, 3, 3,
    // 9 gives three, numbered in table order and not by value.
    zone.pieces(pts, {{1, 3, 7, 1}, {4, 6, 7, 1}, {7, 9, 3, 1}, {10, 12, 3, 1}, {13, 15, 9, 1}});
    prep_chain_pieces();
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(exists(zone.tmp("plan" + std::to_string(k) + ".tmp"))) << k;
    EXPECT_FALSE(exists(zone.tmp("plan4.tmp")));
    EXPECT_FALSE(exists(zone.tmp("kmrcon.tab")));
    EXPECT_FALSE(exists(zone.tmp("kmrcon.res")));
    // Each plan file holds the two pieces of its group (the last the fifth).
    auto ys = [&](int k) {
        std::vector<float> y;
        // Drops the separators and folds equal neighbouring y values into one, so each piece,
        // drawn at its own constant y, shows up as a single number.
        for (auto [px, py] : xy_records(zone.tmp("plan" + std::to_string(k) + ".tmp")))
            if (px < 99990.0f && (y.empty() || y.back() != py)) y.push_back(py);
        return y;
    };
    EXPECT_EQ(ys(1), (std::vector<float>{0.0f, 10.0f}));
    EXPECT_EQ(ys(2), (std::vector<float>{20.0f, 30.0f}));
    EXPECT_EQ(ys(3), (std::vector<float>{40.0f}));
    EXPECT_TRUE(holds_no_records(zone.tmp("residu.tnp")));
}

TEST(ChainPieces, RunOf5000PointsIsWrittenAsBuffersOf4990And10) {
    StageZone zone;
    zone.opt01(5.0f, 0.01f, 1);
    // A zig-zag: the simplification keeps every point.
    Points pts;
    for (int i = 0; i < 5000; ++i) pts.push_back({0.5f * static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
    zone.pieces(pts, {{1, 5000, 1, 1}});
    prep_chain_pieces();
    std::vector<std::pair<float, float>> want;
    want.push_back({S, S});
    // A buffer repeats its first and its last point, so 4990 points take 4992 records and 10
    // points take 12. With the two separators the file has 5006 records.
    auto buffer = [&](int from, int to) {
        want.push_back({pts[from][0], pts[from][1]});
        for (int i = from; i <= to; ++i) want.push_back({pts[i][0], pts[i][1]});
        want.push_back({pts[to][0], pts[to][1]});
    };
    // No separator stands between the two buffers: they are parts of one run, and only the doubled
    // points show where one ends and the next begins.
    buffer(0, 4989);
    buffer(4990, 4999);
    want.push_back({S, S});
    EXPECT_EQ(kmrtest::read_file(zone.tmp("plan1.tmp")), plan_bytes(want));
}

TEST(ChainPieces, RunIsCutAt9999PointsAndTheNextEntryStartsTheNextRun) {
    StageZone zone;
    zone.opt01(5.0f, 0.01f, 1);
    Points pts;
    for (int i = 0; i < 10001; ++i) pts.push_back({0.5f * static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
    zone.pieces(pts, {{1, 10001, 1, 1}});
    prep_chain_pieces();
    std::vector<std::pair<float, float>> recs = xy_records(zone.tmp("plan1.tmp"));
    // Run 1: 4990 + 4990 + 19 points, run 2: 2 points, each buffer framed by
    // its ends: 9999 + 6 and 2 + 2 records, and four separators.
    ASSERT_EQ(recs.size(), 9999u + 6u + 2u + 2u + 4u);
    // Index of the separator that opens run 2. Run 1 takes 9999 points, 6 doubled buffer ends and
    // 2 separators, 10007 records, so its closing separator is at 10006.
    const std::size_t run2 = 9999 + 6 + 2;
    EXPECT_EQ(recs[run2 - 1].first, S);
    EXPECT_EQ(recs[run2].first, S);
    // The cut neither loses nor repeats a point: run 1 ends with pts[9998] and run 2 goes on with
    // pts[9999].
    EXPECT_FLOAT_EQ(recs[run2 + 1].first, pts[9999][0]);
    EXPECT_FLOAT_EQ(recs[recs.size() - 2].first, pts[10000][0]);
}

TEST(ChainPieces, ShortPiecesGoToResiduAndALongGapStartsANewRun) {
    StageZone zone;
    // The third value is the least length of a piece, measured as last - first and not as a number
    // of points: with 3, a piece needs at least four points.
    zone.opt01(1.0f, 0.01f, 3);
    Points pts;
    add_piece(pts, 5, 0.0f, 0.0f);       // 1-5: chained
    add_piece(pts, 3, 0.0f, 7.0f);       // 6-8: last - first = 2 < 3, short
    add_piece(pts, 5, 5.5f, 0.0f);       // 9-13: starts 1.5 after the first one's end: new run
    zone.pieces(pts, {{1, 5, 1, 1}, {6, 8, 1, 1}, {9, 13, 1, 1}});
    prep_chain_pieces();
    std::vector<std::vector<float>> res = read_real_records(zone.tmp("residu.tnp"));
    ASSERT_EQ(res.size(), 3u);
    // Short pieces keep all three values and their order, whereas a plan file record holds only x
    // and y.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(res[i], (std::vector<float>{static_cast<float>(i), 7.0f, 1.0f}));
    std::vector<std::pair<float, float>> recs = xy_records(zone.tmp("plan1.tmp"));
    // The later of the two equally long pieces gives the start: sep, 5.5,
    // [...], 9.5, sep, sep, 0, [...], 4, sep.
    ASSERT_GE(recs.size(), 8u);
    EXPECT_EQ(recs.front().first, S);
    EXPECT_EQ(recs.back().first, S);
    int separators = 0;
    for (auto [x, y] : recs) separators += x == S ? 1 : 0;
    EXPECT_EQ(separators, 4);
    EXPECT_FLOAT_EQ(recs[1].first, 5.5f);
    // The second run ends at 4, so the piece was walked from 0 to 4, although its end at 4 is the
    // one nearer to 9.5, where the first run stopped.
    EXPECT_FLOAT_EQ(recs[recs.size() - 2].first, 4.0f);
}

TEST(ChainPieces, PiecesMeetingWithinTheBreakDistanceShareOneRun) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    Points pts;
    add_piece(pts, 5, 0.0f, 0.0f);
    pts.push_back({5.0f, 0.3f, 0.0f});  // 1.044 from (4, 0): within 1.1 R1
    // This step inside the second piece is about 2.88 long, well over 1.1, yet the test expects a
    // single run: the break distance applies to links between pieces, not to steps within one.
    pts.push_back({6.0f, 3.0f, 0.0f});
    zone.pieces(pts, {{1, 5, 1, 1}, {6, 7, 1, 1}});
    prep_chain_pieces();
    int separators = 0;
    for (auto [x, y] : xy_records(zone.tmp("plan1.tmp"))) separators += x == S ? 1 : 0;
    EXPECT_EQ(separators, 2);
}

TEST(ChainPieces, GroupOfShortPiecesOnlyGivesAnEmptyPlanFile) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 5);
    Points pts;
    add_piece(pts, 3, 0.0f, 0.0f);
    add_piece(pts, 8, 0.0f, 5.0f);
    zone.pieces(pts, {{1, 3, 1, 1}, {4, 11, 2, 1}});
    prep_chain_pieces();
    // The first group's only piece has length 2, below the least length of 5. Its empty plan file
    // is still made, so the second group keeps the number 2.
    EXPECT_TRUE(holds_no_records(zone.tmp("plan1.tmp")));
    EXPECT_EQ(read_real_records(zone.tmp("residu.tnp")).size(), 3u);
    // Only a lower bound is checked, since the simplification may drop inner points of a straight
    // piece.
    EXPECT_GT(xy_records(zone.tmp("plan2.tmp")).size(), 4u);
}

TEST(ChainPieces, EmptyTableGivesAnEmptyPlan1) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    zone.pieces({}, {});
    // An empty table differs from a missing one: here the step completes and leaves an empty
    // plan1.tmp, while without kmrcon.tab the program stops before that file exists.
    prep_chain_pieces();
    EXPECT_TRUE(holds_no_records(zone.tmp("plan1.tmp")));
    EXPECT_TRUE(holds_no_records(zone.tmp("residu.tnp")));
    EXPECT_FALSE(exists(zone.tmp("plan2.tmp")));
}

TEST(ChainPieces, FilesOfAnEarlierRunAreRemovedFirst) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    for (const char* n : {"plan2.tmp", "plan7.tmp", "niv1.tmp", "niv3.tmp", "pm1.1", "pm2.12"}) zone.write(n, "old");
    Points pts;
    add_piece(pts, 4, 0.0f, 0.0f);
    zone.pieces(pts, {{1, 4, 1, 1}});
    // The single group produces plan1.tmp and no more, so any other plan, niv or pm file found
    // afterwards could only be an old one.
    prep_chain_pieces();
    EXPECT_TRUE(exists(zone.tmp("plan1.tmp")));
    for (const char* n : {"plan2.tmp", "plan7.tmp", "niv1.tmp", "niv3.tmp", "pm1.1", "pm2.12"})
        EXPECT_FALSE(exists(zone.tmp(n))) << n;
}

// ------------------------------------------------------------ chaining

ContourPiece piece(int first, int last, int type, Point2 a, Point2 b) {
    // The two end points are given apart from the point numbers. Tests that also use a PointTable
    // must keep them equal to the table's records first and last.
    ContourPiece p;
    p.first = first;
    p.last = last;
    p.type = type;
    p.first_point = a;
    p.last_point = b;
    return p;
}

TEST(ChainStart, LongestPieceOfTypeOneOrElseOfAnotherType) {
    // Length is last - first. In the first case the lengths are 4, 4 and 19: the long type 2 piece
    // loses because a type 1 piece reaches 4, and the tie goes to the later one, giving (3, 3). In
    // the second the type 1 piece has only 2, so the type 2 piece of length 5 supplies its last
    // point, (4, 4).
    struct Case {
        std::vector<ContourPiece> pieces;
        Point2 want;
    } cases[] = {
        // A type-1 piece of 4 segments gives its first point; equal lengths: the later.
        {{piece(1, 5, 1, {1, 1}, {2, 2}), piece(6, 10, 1, {3, 3}, {4, 4}), piece(11, 30, 2, {5, 5}, {6, 6})}, {3, 3}},
        // Type-1 pieces shorter than 4: the last point of the longest other one.
        {{piece(1, 3, 1, {1, 1}, {2, 2}), piece(4, 9, 2, {3, 3}, {4, 4}), piece(10, 12, 0, {5, 5}, {6, 6})}, {4, 4}},
        // Nothing long enough anywhere.
        {{piece(1, 3, 1, {1, 1}, {2, 2}), piece(4, 4, 2, {3, 3}, {3, 3})}, {-99999, -99999}},
        {{}, {-99999, -99999}},
    };
    for (const Case& c : cases) {
        // Without a usable piece, and for an empty list, the result is -99999 in both coordinates,
        // which has the opposite sign to a separator.
        Point2 s = chain_start_point(c.pieces);
        EXPECT_EQ(s.x, c.want.x);
        EXPECT_EQ(s.y, c.want.y);
    }
}

struct PointTable {
    std::vector<Point2> pts;  // record i at pts[i - 1]
};

// Stands in for the file reader of chain_group, which hands the context back untyped. It replaces
// the contents of out and does not append.
void read_table(void* context, std::int32_t first, std::int32_t last, std::vector<Point2>& out) {
    const PointTable& t = *static_cast<const PointTable*>(context);
    // Turns a range counted from 1 with both ends included into a half-open iterator range:
    // records 4 to 5 become pts[3] and pts[4]. Both numbers must lie within the table.
    out.assign(t.pts.begin() + (first - 1), t.pts.begin() + last);
}

TEST(ChainGroup, TypeTwoIsEnteredAtItsLastPointEvenWhenItsFirstIsNearer) {
    PointTable t{{{0, 0}, {1, 0}, {2, 0}, {2.1f, 0}, {5, 0}}};
    std::vector<ContourPiece> pieces{piece(1, 3, 1, {0, 0}, {2, 0}), piece(4, 5, 2, {2.1f, 0}, {5, 0})};
    std::vector<float> x, y;
    chain_group(pieces, {0, 0}, 10.0f, read_table, &t, x, y);
    // From (2, 0) the near end at 2.1 is 0.1 away and the far end 3, yet 5 comes first and the
    // piece is walked backwards. The link of 3 is below the limit of 10, so no separator is put
    // in; the list closes with one.
    EXPECT_EQ(x, (std::vector<float>{0, 1, 2, 5, 2.1f, S}));
}

TEST(ChainGroup, EntryBetweenTheLastTwoPointsSwapsWithTheLast) {
    // List ... A (0, 0), B (2, 0); the next piece enters at P (1, 0.1) and
    // goes on to Q (3, 0): the list becomes A, P, B, Q.
    PointTable t{{{-2, 0}, {0, 0}, {2, 0}, {1, 0.1f}, {3, 0}}};
    std::vector<ContourPiece> pieces{piece(1, 3, 1, {-2, 0}, {2, 0}), piece(4, 5, 1, {1, 0.1f}, {3, 0})};
    std::vector<float> x, y;
    chain_group(pieces, {-2, 0}, 2.2f, read_table, &t, x, y);
    // Without the swap x would run 0, 2, 1, 3 and double back on itself.
    EXPECT_EQ(x, (std::vector<float>{-2, 0, 1, 2, 3, S}));
    // The 0.1 sits at the same place as x = 1, which shows that both lists were swapped together.
    EXPECT_EQ(y, (std::vector<float>{0, 0, 0.1f, 0, 0, S}));
}

TEST(ChainGroup, NearestEndWinsAndALongLinkBreaksTheList) {
    PointTable t{{{0, 0}, {1, 0}, {10, 0}, {11, 0}, {1.5f, 0}, {2, 0}}};
    std::vector<ContourPiece> pieces{piece(1, 2, 1, {0, 0}, {1, 0}), piece(3, 4, 1, {10, 0}, {11, 0}),
                                     piece(5, 6, 1, {1.5f, 0}, {2, 0})};
    std::vector<float> x, y;
    chain_group(pieces, {0, 0}, 1.1f, read_table, &t, x, y);
    // From (1, 0) the third piece is 0.5 away and the second 9, so the third is taken first. The
    // step from 2 to 10 then exceeds 1.1 and gets a separator.
    EXPECT_EQ(x, (std::vector<float>{0, 1, 1.5f, 2, S, 10, 11, S}));
}

} // namespace

namespace {

TEST(ChainPieces, MoreThan5000PiecesInAGroupAreAllChained) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    // 5200 pieces of two points each along a line, 0.5 apart: one chained
    // run of 10400 points, written as runs of 9999 and 401.
    Points pts;
    Rows rows;
    for (int i = 0; i < 5200; ++i) {
        pts.push_back({static_cast<float>(i), static_cast<float>(i % 2) * 0.1f, 0});
        pts.push_back({static_cast<float>(i) + 0.5f, static_cast<float>(i % 2) * 0.1f, 0});
        // Piece i owns the records 2i + 1 and 2i + 2. The link to the next piece goes 0.5 along x
        // and 0.1 along y, about 0.51, which is within the break distance.
        rows.push_back({2 * i + 1, 2 * i + 2, 1, 1});
    }
    zone.pieces(pts, rows);
    prep_chain_pieces();
    std::vector<std::pair<float, float>> recs = xy_records(zone.tmp("plan1.tmp"));
    int separators = 0;
    float xmax = 0;
    for (auto [x, y] : recs) {
        if (x == S) ++separators;
        else xmax = std::max(xmax, x);
    }
    // Four separators mean two runs, which come from the cut at 9999 points; a gap in the chain
    // would add two more.
    EXPECT_EQ(separators, 4);
    // 5199 + 0.5 is the end of the last piece, so the chain got as far as piece 5200.
    EXPECT_FLOAT_EQ(xmax, 5199.5f);
}

} // namespace

namespace {

TEST(ChainPieces, StepOneNamesTheProgramInTheNameBuffer) {
    StageZone zone;
    zone.opt01(1.0f, 0.01f, 1);
    zone.pieces({}, {});
    // Another name goes in first, so the check cannot succeed on text left by an earlier test in
    // the same process.
    set_program_name("someone else");
    prep_chain_pieces();
    const std::string want = "@(#)qmt98b\t1.17 02/14/00 KELMOR VERSION \"";
    EXPECT_EQ(std::string(kmrsccs, want.size()), want);
    // The character after the text is a blank and not a terminator, which is why the comparison
    // above takes a fixed number of characters.
    EXPECT_EQ(kmrsccs[want.size()], ' ');
}

} // namespace
