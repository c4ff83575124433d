// Flat levels: the vote between the two directions (qmt98a as a process,
// zrep.tmp read by hand), the part base's flat faces and the moves of the
// levels off the flat levels (in process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chain/levels/flat_levels.h"
#include "chain/levels/levels.h"
#include "partbase/partbase.h"
#include "services/environment.h"
#include "tests/chain/levels/support_zone.h"
#include "tests/support/temp_dir.h"

using namespace lvtest;

namespace {

// A height with flat segments in sections first .. last of a direction.
struct Flat {
    float height;
    int first, last;
};

// Sections 0 .. count - 1; each climbs through its flat heights in the
// order given, a flat segment 6 long per height, a steep step of 1 between.
std::vector<Section> flat_sections(int count, const std::vector<Flat>& flats) {
    std::vector<Section> out;
    for (int i = 0; i < count; ++i) {
        Section s{static_cast<float>(i), {}};
        float u = 0;
        s.points.push_back({u, 0.5f});
        for (const Flat& f : flats) {
            if (i < f.first || i > f.last) continue;
            u += 1;
            s.points.push_back({u, f.height});
            u += 6;
            s.points.push_back({u, f.height});
        }
        out.push_back(s);
    }
    return out;
}

struct Rep {
    int number;
    float height;
};

std::vector<Rep> zrep(const Zone& z) {
    std::vector<Rep> out;
    bool ok = false;
    for (const Bytes& r : records_of(read_bytes(z.tmp("zrep.tmp")), &ok)) out.push_back({i32_at(r, 0), f32_at(r, 1)});
    EXPECT_TRUE(ok);
    return out;
}

void expect_zrep(const std::vector<Rep>& got, const std::vector<float>& heights) {
    ASSERT_EQ(got.size(), heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(got[i].number, static_cast<int>(i + 1));
        EXPECT_NEAR(got[i].height, heights[i], 1e-5f);
    }
}

} // namespace

TEST(FlatVote, ThresholdFive) {
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    z.write_zmax(3, "20\r\n");
    // Counts x / y: 2.00 7 / 5 (mean), 4.00 7 / 3 (the x height), 6.00 3 / 7
    // (dropped), 8.00 7 / none (dropped), 12.00 and 12.04 (one candidate of
    // count 6) / 12.02 7 (mean of 12.00 and 12.02).
    z.write_sections(flat_sections(7, {{2.0f, 0, 6}, {4.0f, 0, 6}, {6.0f, 0, 2}, {8.0f, 0, 6}, {12.0f, 0, 2}, {12.04f, 3, 5}}),
                     flat_sections(7, {{2.02f, 0, 4}, {4.02f, 0, 2}, {6.02f, 0, 6}, {12.02f, 0, 6}}));
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    expect_zrep(zrep(z), {12.01f, 4.0f, 2.01f});
    EXPECT_FALSE(exists(z.tmp("zplat.x")));
    EXPECT_FALSE(exists(z.tmp("zplat.y")));
}

TEST(FlatVote, ThresholdEightAveragesWhenOnlyOneCountIsBelow) {
    Zone z;
    // T = trunc(2 (p4 - p3)) + 5 = 8.
    z.write_tool({{2, 3}, {4, 1.5f}, {19, 3}});
    z.write_zmax(3, "20\r\n");
    z.write_sections(flat_sections(9, {{2.0f, 0, 8}, {4.0f, 0, 2}, {6.0f, 0, 6}}),
                     flat_sections(9, {{2.02f, 0, 2}, {4.02f, 0, 8}, {6.02f, 0, 2}}));
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    expect_zrep(zrep(z), {4.01f, 2.01f});
}

TEST(FlatVote, TheSectionsFillAtMostTwoThousandFlatLevels) {
    // 2001 heights 0.1 apart, each flat in all 5 sections of both
    // directions: the highest 2000 are kept, the lowest one is not.
    std::vector<Flat> flats;
    for (int i = 0; i <= 2000; ++i) flats.push_back({1.0f + 0.1f * static_cast<float>(i), 0, 4});
    Zone z;
    z.write_tool({{2, 3}, {19, 3}});
    z.write_zmax(3, "300\r\n");
    z.write_sections(flat_sections(5, flats), flat_sections(5, flats));
    RunResult r = z.run_qmt98a();
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<Rep> rep = zrep(z);
    ASSERT_EQ(rep.size(), 2000u);
    EXPECT_EQ(rep.front().number, 1);
    EXPECT_NEAR(rep.front().height, 201.0f, 1e-3f);
    EXPECT_EQ(rep.back().number, 2000);
    EXPECT_NEAR(rep.back().height, 1.1f, 1e-3f);
}

TEST(FlatVote, OnlyLongAndLevelSegmentsAreFlat) {
    // 6 long with a change of 0.01 is flat (0.01 <= 0.0105), 4 long is not;
    // a fall of 0.01 over 6 is as flat as a rise, a fall of 1 is not.
    struct Case {
        const char* name;
        float d, dz;
        bool flat;
    };
    const std::vector<Case> cases = {
        {"6 long, +0.01", 6, 0.01f, true},
        {"6 long, -0.01", 6, -0.01f, true},
        {"4 long, +0.01", 4, 0.01f, false},
        {"6 long, -1", 6, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone z;
        z.write_tool({{2, 3}, {19, 3}});
        z.write_zmax(3, "20\r\n");
        std::vector<Section> s(6, Section{0, {{0, 0.5f}, {1, 5.0f}, {1 + c.d, 5.0f + c.dz}}});
        for (int i = 0; i < 6; ++i) s[static_cast<std::size_t>(i)].c = static_cast<float>(i);
        z.write_sections(s, s);
        RunResult r = z.run_qmt98a();
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<Rep> rep = zrep(z);
        EXPECT_EQ(rep.size(), c.flat ? 1u : 0u);
        if (c.flat && !rep.empty()) {
            EXPECT_NEAR(rep[0].height, 5.0f + c.dz, 1e-5f);
        }
    }
}

namespace {

// A part base in a temporary zone, written through the part base's writers;
// each face is a closed rectangle of display points.
class PartBaseZone {
public:
    // In a temporary directory of its own, or in the zone directory given.
    explicit PartBaseZone(const std::string& zone = "") : dir_("kmr-faces-") {
        std::filesystem::create_directories(dir_.file("tmp"));
        setenv("KMRZONE", zone.empty() ? dir_.path().c_str() : zone.c_str(), 1);
        setenv("KMRTMPDIR", dir_.file("tmp").c_str(), 1);
        setenv("KMRUNITS", "mm", 1);
        env_testing::reset();
        bsmode(2);
        int status = 0;
        bsopen(status);
        bsopenv(status);
        bsmode(3);
    }
    ~PartBaseZone() {
        bscloseall();
        bsmode(1);
        unsetenv("KMRZONE");
        unsetenv("KMRTMPDIR");
        unsetenv("KMRUNITS");
        env_testing::reset();
    }
    // Returns the entity's record number.
    int face(float x0, float x1, float y0, float y1, float z0, float z1, int flag = 1) {
        int n = 0, status = 0;
        bsadd(1, n, status);
        bsset3(n, flag, status);
        bslinkv(n, status);
        bsaddv(x0, y0, z0);
        bsaddv(x1, y0, z1);
        bsaddv(99999, 99999, 99999);  // a break inside the chain
        bsaddv(x1, y1, z1);
        bsaddv(x0, y1, z0);
        return n;
    }
    void close() {
        bsaddv(kChainEnd, kChainEnd, kChainEnd);
        bssavev();
        bscloseall();
        bsmode(1);
    }

private:
    kmrtest::TempDir dir_;
};

} // namespace

TEST(FlatFaces, FacesOfThePartBaseJoinTheFlatLevels) {
    PartBaseZone pb;
    pb.face(0, 10, 0, 10, 4.98f, 5.01f);        // flat: 6.01 replaces the 6.00 of the sections
    pb.face(20, 20.5f, 0, 0.5f, 3.0f, 3.0f);     // 0.5 x 0.5 with w = 1: ignored
    pb.face(0, 10, 20, 30, 7.0f, 7.2f);          // 0.2 high: not flat
    pb.face(0, 10, 40, 50, 2.0f, 2.0f, 2);       // flag 2: left out
    pb.face(0, 10, 60, 70, 8.0f, 8.0f);          // flat, no flat level near: appended
    pb.close();
    LevelsState& st = levels_state();
    st = LevelsState{};
    st.flat_levels = {9.5f, 6.0f};
    float lowest = 0;
    part_flat_faces(kFaceFlatness, 1.0f, lowest);
    ASSERT_EQ(st.flat_levels.size(), 3u);
    EXPECT_EQ(st.flat_levels[0], 9.5f);
    EXPECT_FLOAT_EQ(st.flat_levels[1], 6.01f);
    EXPECT_FLOAT_EQ(st.flat_levels[2], 9.0f);
    EXPECT_FLOAT_EQ(lowest, 5.01f);
    st = LevelsState{};
}

TEST(FlatFaces, EntitiesOfTheFirstKindTakeTheirChainFromField9) {
    // An entity whose field 1 is 0 is of kind 1: its display points start at
    // the record that field 9 names; field 8 is not looked at. One of kind 3
    // (field 1 = 2) is left out, and so is a kind-1 entity without field 9.
    PartBaseZone pb;
    auto make_kind = [](int n, float field1, bool chain_in_9) {
        int chain = 0, status = 0;
        bsget8(n, chain, status);
        bssetf(n, 1, field1, status);
        bssetf(n, 9, chain_in_9 ? static_cast<float>(chain) : 0.0f, status);
        bssetf(n, 8, 0.0f, status);
    };
    make_kind(pb.face(0, 10, 0, 10, 3.0f, 3.02f), 0.0f, true);     // flat: 4.02
    make_kind(pb.face(0, 10, 20, 30, 6.0f, 6.0f), 0.0f, false);    // no chain
    make_kind(pb.face(0, 10, 40, 50, 1.0f, 1.0f), 2.0f, true);     // kind 3
    const int kind2 = pb.face(0, 10, 60, 70, 8.0f, 8.0f);          // field 1 = 1: kind 2, field 8
    pb.close();
    int field1 = 0, status = 0;
    float value = 0;
    bsgetf(kind2, 1, field1, value, status);
    EXPECT_EQ(value, 1.0f);
    LevelsState& st = levels_state();
    st = LevelsState{};
    float lowest = 0;
    part_flat_faces(kFaceFlatness, 1.0f, lowest);
    ASSERT_EQ(st.flat_levels.size(), 2u);
    EXPECT_FLOAT_EQ(st.flat_levels[0], 4.02f);
    EXPECT_FLOAT_EQ(st.flat_levels[1], 9.0f);
    EXPECT_FLOAT_EQ(lowest, 3.02f);
    st = LevelsState{};
}

TEST(FlatFaces, MoreThanTwoThousandFlatLevelsNeverOverflow) {
    PartBaseZone pb;
    for (int i = 0; i < 2100; ++i) pb.face(0, 10, 0, 10, static_cast<float>(i), static_cast<float>(i));
    pb.close();
    LevelsState& st = levels_state();
    st = LevelsState{};
    st.flat_levels.assign(kFlatLevelsFromSections, -500.0f);
    float lowest = 0;
    part_flat_faces(kFaceFlatness, 1.0f, lowest);
    EXPECT_EQ(st.flat_levels.size(), static_cast<std::size_t>(kFlatLevelsFromSections + 2100));
    EXPECT_EQ(st.flat_levels.back(), 2100.0f);
    EXPECT_EQ(lowest, 0.0f);
    st = LevelsState{};
}

TEST(FlatFaces, NoPartBaseGivesNoFace) {
    PartBaseZone pb;
    pb.close();
    std::filesystem::remove(std::string(std::getenv("KMRZONE")) + "/basepart.bas");
    levels_state() = LevelsState{};
    float lowest = 0;
    part_flat_faces(kFaceFlatness, 1.0f, lowest);
    EXPECT_TRUE(levels_state().flat_levels.empty());
    EXPECT_EQ(lowest, 1000000.0f);
}

TEST(FlatFaces, LevelsMoveOffFlatLevels) {
    LevelsState& st = levels_state();
    st = LevelsState{};
    st.flat_levels = {10.02f};
    float moved_to = 0;
    int moved = 0;
    // m = 0.15, c = 1: 9.0 + 1 lies within 0.05 of 10.02: moved to 8.97.
    level_shift_off_flat(9.0f, 1.0f, 0.15f, moved_to, moved);
    EXPECT_EQ(moved, 1);
    EXPECT_NEAR(moved_to, 8.97f, 1e-5f);
    level_shift_off_flat(8.5f, 1.0f, 0.15f, moved_to, moved);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(moved_to, 8.5f);
    // The last flat level in list order that is near decides.
    st.flat_levels = {10.02f, 10.0f};
    level_shift_off_flat(9.0f, 1.0f, 0.15f, moved_to, moved);
    EXPECT_NEAR(moved_to, 8.95f, 1e-5f);
    int found = 0;
    flat_level_merge(10.015f, found);  // the first within 0.02 is replaced
    EXPECT_EQ(found, 1);
    EXPECT_EQ(st.flat_levels[0], 10.015f);
    flat_level_merge(11.0f, found);
    EXPECT_EQ(found, 0);
    st = LevelsState{};
}

TEST(FlatFaces, TheLowestFaceMovesTheLevelAboveIt) {
    // c = 0.06, step 0.502: the stepped list from 9.94 (10 - c) ends at
    // -0.1, a centre height of -0.04, below the lowest face at -0.035; the
    // face lies less than c + p4 + 0.2 and more than c / 2 below the bottom
    // 0, so the level under it moves to U + p10 + m = -0.035 + 0.15.
    for (bool with_face : {false, true}) {
        SCOPED_TRACE(with_face);
        Zone z;
        z.write_tool({{2, 3}, {3, 0.06f}, {19, 0.502f}});
        std::vector<Section> s;
        for (int c = 0; c < 3; ++c) s.push_back({static_cast<float>(c), {{0, 10}, {10, 0}}});
        z.write_sections(s, s);
        z.write_zmax(3, "20\r\n");
        if (with_face) {
            PartBaseZone pb(z.zone(""));
            pb.face(0, 10, 0, 10, -0.035f, -0.035f);
            pb.close();
        }
        RunResult r = z.run_qmt98a();
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> lev = lines_of(z.tmp("qmt.lev"));
        ASSERT_EQ(lev.size(), 21u);
        EXPECT_NEAR(std::stof(lev.back().substr(13)), with_face ? -0.035f + 0.15f + 0.06f : -0.04f, 1e-4f);
        EXPECT_NEAR(std::stof(lev[19].substr(13)), 9.94f - 19 * 0.502f + 0.06f, 1e-4f);
    }
}
