// The crossing rules of one section at one level, the turn angle, the
// thinning of the second pass and the point store, in process on files of
// a temporary directory.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "chain/levels/levels.h"
#include "chain/levels/sections.h"
#include "platform/recio.h"
#include "tests/chain/levels/support_zone.h"
#include "tests/support/temp_dir.h"

using namespace lvtest;

namespace {

constexpr int kDzUnit = 41;
constexpr int kSectionUnit = 42;
constexpr int kPointUnit = 43;

struct P {
    float u, z;
};

// Writes the section's points at c = 5 into the store, runs the crossing
// rules at height `level` for `direction` and gives the records written.
std::vector<Crossing> crossings(int direction, const std::vector<P>& points, float level) {
    kmrtest::TempDir dir("kmr-crossings-");
    section_points_clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float x = direction == 1 ? 5.0f : points[i].u;
        const float y = direction == 1 ? points[i].u : 5.0f;
        section_point_put(kPointUnit, static_cast<int>(i + 1), x, y, points[i].z);
    }
    rt::OpenOptions opts;
    opts.status = rt::Status::New;
    opts.form = rt::Form::Unformatted;
    EXPECT_EQ(rt::open(kDzUnit, dir.file("dz"), opts), rt::kOk);
    rt::write_raw(kDzUnit, 2.0f, static_cast<std::int32_t>(direction - 1));
    section_level_crossings(kDzUnit, kPointUnit, direction, 1, static_cast<int>(points.size()), level);
    rt::close(kDzUnit);
    section_points_clear();
    return crossings_of(read_bytes(dir.file("dz")));
}

struct Along {
    float u;
    int kind;
};

void expect_along(const std::vector<Crossing>& got, const std::vector<Along>& want, int direction, float level) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const float along = direction == 1 ? got[i].y : got[i].x;
        const float across = direction == 1 ? got[i].x : got[i].y;
        EXPECT_NEAR(along, want[i].u, 2e-6f);
        EXPECT_EQ(across, 5.0f);
        EXPECT_EQ(got[i].z, level);
        EXPECT_EQ(got[i].kind, want[i].kind);
    }
}

struct CrossingCase {
    const char* name;
    std::vector<P> points;
    float level;
    std::vector<Along> want;
};

} // namespace

TEST(Crossings, RulesOfOneSectionAtOneLevel) {
    const std::vector<CrossingCase> cases = {
        {"all below the level: both ends, moved 0.02 outwards", {{0, 1}, {1, 2}, {2, 1}}, 10, {{-0.02f, 1}, {2.02f, 2}}},
        {"9 then 11 around 10: the midpoint", {{0, 9}, {1, 11}}, 10, {{-0.02f, 1}, {0.5f, 2}}},
        {"all above: nothing", {{0, 12}, {1, 11}}, 10, {}},
        {"falling into the level and rising out", {{0, 12}, {2, 8}, {4, 12}}, 10, {{1.0f, 1}, {3.0f, 2}}},
        // A first point of 10.0005 counts as 10.0015.
        {"first point within 0.001", {{0, 10.0005f}, {1, 9}}, 10, {{0.0015f / 1.0015f, 1}, {1.02f, 2}}},
        // An inner point of 10.0005 counts as 10.001.
        {"inner point within 0.001", {{0, 9}, {1, 10.0005f}, {2, 9}}, 10,
         {{-0.02f, 1}, {1.0f / 1.001f, 2}, {1.0f + 0.001f / 1.001f, 1}, {2.02f, 2}}},
        // The last point within 0.001 of the level counts as above it, as the
        // first one does: the stretch is closed where the section rises to it.
        {"last point within 0.001", {{0, 9}, {1, 9}, {2, 9.9995f}}, 10, {{-0.02f, 1}, {1.0f + 1.0f / 1.001f, 2}}},
        {"reversed: first point within 0.001", {{0, 9.9995f}, {1, 9}, {2, 9}}, 10, {{0.0005f / 1.0005f, 1}, {2.02f, 2}}},
        // A gap: the crossing out of the material is moved 0.02 forward into
        // the gap, the one back into it 0.02 back into the gap.
        {"crossings around a gap", {{0, 5}, {1, 5}, {2, 99999}, {3, 99999}, {4, 5}, {5, 5}}, 10,
         {{-0.02f, 1}, {1.0f + 5.0f / 99994.0f + 0.02f, 2}, {3.0f + 99989.0f / 99994.0f - 0.02f, 1}, {5.02f, 2}}},
        {"a section of one point", {{3, 1}}, 10, {{2.98f, 1}, {3.02f, 2}}},
    };
    for (int direction : {1, 2}) {
        for (const CrossingCase& cc : cases) {
            SCOPED_TRACE(std::string(cc.name) + (direction == 1 ? " (dz.x)" : " (dz.y)"));
            expect_along(crossings(direction, cc.points, cc.level), cc.want, direction, cc.level);
        }
    }
}

TEST(Crossings, LevelCrossingInterpolatesInSixtyFourBits) {
    float x = 0, y = 0;
    level_crossing(0, 0, 0, 3, 6, 3, x, y, 1);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    // Far from the origin: the 64-bit work gives the exactly rounded result.
    level_crossing(1000.0f, 0, 9.0f, 1001.0f, 0, 11.0f, x, y, 10.0f);
    EXPECT_EQ(x, 1000.5f);
}

TEST(Crossings, TurnAngle) {
    const float o[3] = {0, 0, 0}, ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, back[3] = {-1, 0, 0}, tiny[3] = {0.001f, 0, 0};
    float a = 0;
    section_turn_angle(o, ex, o, ey, a);
    EXPECT_NEAR(a, std::acos(0.0f), 1e-6f);
    section_turn_angle(o, ex, ex, back, a);  // the sense of the segments does not count
    EXPECT_EQ(a, 0.0f);
    section_turn_angle(o, tiny, o, tiny, a);  // l1 x l2 below 0.00001
    EXPECT_EQ(a, 99999.0f);
}

namespace {

struct Loaded {
    int nsec = 0;
    std::vector<SectionRange> table;
    std::vector<std::array<float, 3>> points;
};

// Loads a hand-built usi file of `flag` against the levels given (c = 0).
Loaded load(std::int32_t flag, const std::vector<Section>& sections, const std::vector<float>& levels) {
    kmrtest::TempDir dir("kmr-load-");
    write_bytes(dir.file("usi"), section_file(flag, sections));
    levels_state().levels = levels;
    section_points_clear();
    rt::OpenOptions opts;
    opts.status = rt::Status::Old;
    opts.form = rt::Form::Unformatted;
    EXPECT_EQ(rt::open(kSectionUnit, dir.file("usi"), opts), rt::kOk);
    Loaded out;
    load_section_points(out.nsec, 0.0f, kPointUnit, kSectionUnit);
    EXPECT_FALSE(rt::is_connected(kSectionUnit));
    out.table = section_table();
    const int n = out.table.empty() ? 0 : out.table.back().last;
    for (int k = 1; k <= n; ++k) {
        std::array<float, 3> p{};
        section_point_get(kPointUnit, k, p[0], p[1], p[2]);
        out.points.push_back(p);
    }
    section_points_clear();
    levels_state() = LevelsState{};
    return out;
}

std::vector<float> along_of(const Loaded& l) {
    std::vector<float> u;
    for (const auto& p : l.points) u.push_back(p[1]);
    return u;
}

} // namespace

TEST(Thinning, StraightSlopesKeepTheirEnds) {
    Section s{2, {}};
    for (int u = 0; u <= 10; ++u) s.points.push_back({static_cast<float>(u), 10.0f - static_cast<float>(u)});
    Loaded l = load(0, {s}, {});
    EXPECT_EQ(l.nsec, 1);
    EXPECT_EQ(along_of(l), (std::vector<float>{0, 10}));
    EXPECT_EQ(l.points[0][0], 2.0f);  // usi.x: (x, y) = (c, u)
}

TEST(Thinning, InteriorPointsStayOnlyWhereASegmentSpansALevel) {
    // A bumpy section: no three points on a line, heights 0 to 3.
    Section s{1, {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 3}, {6, 0}, {7, 1}}};
    // No level: the first two and the last two stay.
    EXPECT_EQ(along_of(load(0, {s}, {})), (std::vector<float>{0, 1, 6, 7}));
    // A level at 2.005 (within the 0.01 margin of the segments reaching 2):
    // points 3 to 6 touch segments reaching 2 or more.
    EXPECT_EQ(along_of(load(0, {s}, {2.005f})), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A level at 2.5: only points 4 to 6 touch the segments to height 3.
    EXPECT_EQ(along_of(load(0, {s}, {2.5f})), (std::vector<float>{0, 1, 4, 5, 6, 7}));
    // Five points are always kept.
    Section five{1, {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}};
    EXPECT_EQ(along_of(load(0, {five}, {})), (std::vector<float>{0, 1, 2, 3, 4}));
}

TEST(Thinning, GapPointsAreNeverThinnedAway) {
    // A lone point without material between two points of one slope would
    // look collinear to the turn test; it stays, and so does the gap.
    Section s{0, {{0, 5}, {1, 99999}, {2, 5}, {3, 6}}};
    EXPECT_EQ(along_of(load(0, {s}, {})), (std::vector<float>{0, 1, 2, 3}));
    // Points without material are never dropped as interior points either.
    Section run{0, {{0, 5}, {1, 5}, {2, 99999}, {3, 99999}, {4, 99999}, {5, 5}, {6, 5}, {7, 5}}};
    EXPECT_EQ(along_of(load(0, {run}, {})), (std::vector<float>{0, 1, 2, 3, 4, 6, 7}));
}

TEST(Thinning, SectionTableAndDirections) {
    Section a{3, {{0, 1}, {1, 2}}};
    Section none{99999, {}};
    Section b{4, {{7, 1}}};
    Loaded l = load(1, {a, none, b}, {});
    EXPECT_EQ(l.nsec, 3);
    ASSERT_EQ(l.table.size(), 3u);
    EXPECT_EQ(l.table[0].first, 1);
    EXPECT_EQ(l.table[0].last, 2);
    EXPECT_EQ(l.table[1].first, 3);  // a section start above 90000: no point
    EXPECT_EQ(l.table[1].last, 2);
    EXPECT_EQ(l.table[2].first, 3);
    EXPECT_EQ(l.table[2].last, 3);
    // usi.y: (x, y) = (u, c)
    EXPECT_EQ(l.points[2][0], 7.0f);
    EXPECT_EQ(l.points[2][1], 4.0f);
}

TEST(Thinning, LongSectionsAndManySectionsGrowTheirTables) {
    // More than 10000 points in one section and more than 10000 sections.
    Section zigzag{0, {}};
    for (int i = 0; i < 10050; ++i) zigzag.points.push_back({static_cast<float>(i), static_cast<float>(i % 2)});
    std::vector<Section> many(10020, Section{1, {{0, 1}}});
    many.insert(many.begin(), zigzag);
    Loaded l = load(0, many, {0.5f});
    EXPECT_EQ(l.nsec, 10021);
    EXPECT_EQ(l.table.front().last, 10050);
    EXPECT_EQ(l.table.back().last, 10050 + 10020);
}

TEST(PointStore, PointsBeyondTwoMillionGoToTheDirectFile) {
    kmrtest::TempDir dir("kmr-points-");
    rt::OpenOptions opts;
    opts.status = rt::Status::Unknown;
    opts.form = rt::Form::Unformatted;
    opts.access = rt::Access::Direct;
    opts.recl = 12;
    ASSERT_EQ(rt::open(kPointUnit, dir.file("kmrfic.tmp"), opts), rt::kOk);
    section_points_clear();
    section_point_put(kPointUnit, 2000000, 1, 2, 3);
    section_point_put(kPointUnit, 2000002, 4, 5, 6);
    float x = 0, y = 0, z = 0;
    section_point_get(kPointUnit, 2000002, x, y, z);
    EXPECT_EQ(x, 4.0f);
    EXPECT_EQ(z, 6.0f);
    section_point_get(kPointUnit, 2000000, x, y, z);
    EXPECT_EQ(y, 2.0f);
    section_point_get(kPointUnit, 2000003, x, y, z);  // beyond the file's end
    EXPECT_EQ(x, 99999.0f);
    rt::close(kPointUnit);
    section_points_clear();
    // Record n at byte (n - 1) x 12; records up to 2,000,000 never written.
    Bytes file = read_bytes(dir.file("kmrfic.tmp"));
    ASSERT_EQ(file.size(), 2000002u * 12u);
    Bytes last(file.end() - 12, file.end());
    EXPECT_EQ(last, rec_f({4, 5, 6}));
    Bytes before(file.end() - 24, file.end() - 12);
    EXPECT_EQ(before, Bytes(12, 0));
}
