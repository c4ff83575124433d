// samplezone pieces: the pieces of every level, the option files and the
// loose points, the rules they keep, and the zones it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/tools/samplezone/support_samplezone.h"
#include "tools/samplezone/samplezone.h"

namespace sz = samplezone;

namespace {

struct TabRow {
    int first, last, group, type;
};

std::vector<TabRow> read_tab(const std::string& path) {
    std::istringstream in(kmrtest::read_file(path));
    std::vector<TabRow> rows;
    TabRow r{};
    while (in >> r.first >> r.last >> r.group >> r.type) rows.push_back(r);
    return rows;
}

std::string tab_text(const std::vector<TabRow>& rows) {
    std::ostringstream out;
    for (const TabRow& r : rows) out << r.first << " " << r.last << " " << r.group << " " << r.type << "\r\n";
    return out.str();
}

// Record n (from 1) of kmrcon.res: x, y, z and the unused word.
void res_point(const std::string& bytes, int n, float p[3]) {
    std::memcpy(p, bytes.data() + 16 * (n - 1), 12);
}

// The points of a loop round (40, 40): the crossings on the grid's edges lie
// on the circle, the points put between them to keep the steps short lie
// on the chords, at most a chord's sag inside (chord^2 / 8 radius, the
// chord crossing a cell of pitch 1 being at most sqrt(2) long).
void expect_on_circle(const std::vector<std::pair<float, float>>& points, double radius) {
    ASSERT_FALSE(points.empty());
    std::size_t exact = 0;
    for (const auto& p : points) {
        double d = std::hypot(p.first - 40, p.second - 40);
        EXPECT_LT(d, radius + 1e-4);
        EXPECT_GT(d, radius - 2.0 / (8 * radius) - 1e-4);
        exact += std::fabs(d - radius) < 1e-4;
    }
    EXPECT_GT(exact, points.size() / 4);
}

class Pieces : public ::testing::Test {
protected:
    kmrtest::TempDir dir{"sz-pieces-"};
    std::string zone() const { return dir.file("z"); }
    std::string tmp(const std::string& name) const { return zone() + "/tmp/" + name; }

    // A zone of a sample with the levels qmt98a would list for it.
    void make(const std::string& sample, const std::string& levels) {
        auto run = sztest::samplezone("sample " + sample + " --zone " + zone(), dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        kmrtest::write_file(tmp("qmt.lev"), levels);
    }
};

constexpr const char* kBossLevels =
    "           1   25.00000\r\n           2   22.00000\r\n           3   19.00000\r\n"
    "           4   16.00000\r\n           5   13.00000\r\n           6   10.00000\r\n"
    "           7   7.000000\r\n           8   4.000000\r\n";

TEST_F(Pieces, OneGroupPerLevelAtTheLevelsHeight) {
    make("boss", kBossLevels);
    auto run = sztest::samplezone("pieces --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("8 levels"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("checked the pieces"), std::string::npos) << run.output;
    EXPECT_EQ(sz::check_pieces(zone()), "");

    auto rows = read_tab(tmp("kmrcon.tab"));
    std::string res = kmrtest::read_file(tmp("kmrcon.res"));
    ASSERT_FALSE(rows.empty());
    std::vector<int> groups;
    std::vector<std::pair<float, float>> on_circle;
    bool type1 = false, other = false;
    const float heights[] = {25, 22, 19, 16, 13, 10, 7, 4};
    for (const TabRow& r : rows) {
        if (groups.empty() || groups.back() != r.group) groups.push_back(r.group);
        type1 = type1 || r.type == 1;
        other = other || r.type != 1;
        EXPECT_GE(r.last - r.first, 2);
        for (int k = r.first; k <= r.last; ++k) {
            float p[3];
            res_point(res, k, p);
            ASSERT_EQ(p[2], heights[r.group - 1]) << "record " << k;
            // A flat end: the part's own outline. At 16 that is the boss's
            // rim, inside the grid's edge round the space the tool may enter.
            if (r.group == 4 && std::hypot(p[0] - 40, p[1] - 40) < 30) on_circle.push_back({p[0], p[1]});
        }
    }
    EXPECT_EQ(groups, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    expect_on_circle(on_circle, 15);
    EXPECT_TRUE(type1 && other);
    EXPECT_EQ(res.size() % 16, 0u);
    EXPECT_EQ(static_cast<int>(res.size() / 16), rows.back().last);

    // opt01: R1 the pitch, R2, I1; opt02: R, two integers, B, a real.
    std::istringstream o1(kmrtest::read_file(tmp("opt01")));
    float r1 = 0, r2 = 0;
    int i1 = 0, i4 = -1;
    o1 >> r1 >> r2 >> i1 >> i4;
    EXPECT_EQ(r1, 1.0f);
    EXPECT_EQ(r2, 0.01f);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(i4, 0);
    std::istringstream o2(kmrtest::read_file(tmp("opt02")));
    float r = 0, b = 0, last = -1;
    int j1 = -1, j2 = -1;
    o2 >> r >> j1 >> j2 >> b >> last;
    EXPECT_EQ(r, 5.0f);
    EXPECT_EQ(b, 3.0f);
    EXPECT_FALSE(kmrtest::read_file(tmp("residu.tmp")).size());
}

// A ball end's pieces lie on the tool centre's outline: at 28 (centre
// height, the boss's top being 25 and the ball's radius 6), the space the
// tool may enter is where the ball's centre stays below the level and its
// touch of 0.001, beyond sqrt(36 - 3.001^2) of the rim.
TEST_F(Pieces, ABallEndTracesTheToolCentre) {
    auto run = sztest::samplezone("make --part boss --tool ball --radius 6 --pitch 1 --step 3 --zone " + zone(),
                                  dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    kmrtest::write_file(tmp("qmt.lev"), "1 28.0\n");
    run = sztest::samplezone("pieces --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    std::string res = kmrtest::read_file(tmp("kmrcon.res"));
    std::vector<std::pair<float, float>> points;
    for (std::size_t k = 1; k <= res.size() / 16; ++k) {
        float p[3];
        res_point(res, static_cast<int>(k), p);
        if (std::hypot(p[0] - 40, p[1] - 40) < 30) points.push_back({p[0], p[1]});  // not the grid's edge
    }
    expect_on_circle(points, 15 + std::sqrt(36 - 3.001 * 3.001));
}

TEST_F(Pieces, LoosePointsBridgeTheGapTheyLeave) {
    make("wall", "1 26.0\n2 21.0\n3 16.0\n4 11.0\n5 6.0\n");
    auto run = sztest::samplezone("pieces --zone " + zone(), dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("loose points at level 3"), std::string::npos) << run.output;
    std::string loose = kmrtest::read_file(tmp("residu.tmp"));
    ASSERT_GT(loose.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(loose[0]), 75);
    EXPECT_EQ(static_cast<unsigned char>(loose[1]), 12);  // records of three reals
    EXPECT_EQ(sz::check_pieces(zone()), "");
    // Without them the gap breaks the loop.
    kmrtest::write_file(tmp("residu.tmp"), "");
    std::remove(tmp("residu.tmp").c_str());
    EXPECT_NE(sz::check_pieces(zone()).find("level 3: the piece ending at"), std::string::npos);
}

TEST_F(Pieces, BrokenTablesBreakTheRules) {
    make("boss", kBossLevels);
    ASSERT_EQ(sztest::samplezone("pieces --zone " + zone(), dir.path()).status, 0);
    const auto rows = read_tab(tmp("kmrcon.tab"));
    const std::string res = kmrtest::read_file(tmp("kmrcon.res"));
    struct Case {
        const char* what;
        std::vector<TabRow> rows;
        const char* message;
    };
    std::vector<TabRow> no_last = rows, short_piece = rows, outside = rows, swapped = rows;
    while (no_last.back().group == 8) no_last.pop_back();
    short_piece[0].last = short_piece[0].first + 1;
    outside.back().last += 5;
    std::swap(swapped[1], swapped[2]);
    const Case cases[] = {
        {"a level without group", no_last, "7 groups for the 8 levels"},
        {"a short piece", short_piece, "shorter than the least piece length 2"},
        {"a piece past the points", outside, "outside kmrcon.res"},
        {"two pieces out of turn", swapped, "neither joins the next piece nor closes its loop"},
    };
    for (const Case& c : cases) {
        kmrtest::write_file(tmp("kmrcon.tab"), tab_text(c.rows));
        EXPECT_NE(sz::check_pieces(zone()).find(c.message), std::string::npos)
            << c.what << ": " << sz::check_pieces(zone());
    }
    // A point off its level.
    kmrtest::write_file(tmp("kmrcon.tab"), tab_text(rows));
    std::string moved = res;
    float z = 24.5f;
    std::memcpy(&moved[16 * 4 + 8], &z, 4);
    kmrtest::write_file(tmp("kmrcon.res"), moved);
    EXPECT_NE(sz::check_pieces(zone()).find("level 1: record 5 lies at z 24.5, not at the level's 25"), std::string::npos)
        << sz::check_pieces(zone());
}

// Every loop keeps the space the tool may enter on its left: at 16 the
// grid's edge runs counter-clockwise and the boss's rim clockwise; above
// the part only the grid's edge is left.
TEST_F(Pieces, LoopsKeepTheSpaceToEnterOnTheirLeft) {
    make("boss", "1 16.0\n2 40.0\n");
    ASSERT_EQ(sztest::samplezone("pieces --zone " + zone(), dir.path()).status, 0);
    const auto rows = read_tab(tmp("kmrcon.tab"));
    const std::string res = kmrtest::read_file(tmp("kmrcon.res"));
    // The pieces of a loop follow each other (types other than 1 stored
    // reversed); the signed area of each group's loops, inner and outer.
    double rim = 0, edge[3] = {0, 0, 0};
    for (const TabRow& r : rows) {
        std::vector<std::pair<float, float>> pts;
        for (int k = r.first; k <= r.last; ++k) {
            float p[3];
            res_point(res, k, p);
            pts.push_back({p[0], p[1]});
        }
        if (r.type != 1) std::reverse(pts.begin(), pts.end());
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const double a = double(pts[k].first) * pts[k + 1].second - double(pts[k + 1].first) * pts[k].second;
            const bool inner = std::hypot(pts[k].first - 40, pts[k].second - 40) < 30;
            (inner ? rim : edge[r.group]) += a;
        }
    }
    EXPECT_LT(rim, 0) << "the boss's rim clockwise";
    EXPECT_GT(edge[1], 0) << "the grid's edge counter-clockwise";
    EXPECT_GT(edge[2], 0) << "above the part, the grid's edge alone";
}

TEST_F(Pieces, ZonesItRefuses) {
    make("boss", kBossLevels);
    std::remove(tmp("qmt.lev").c_str());
    auto run = sztest::samplezone("pieces --zone " + zone(), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("qmt.lev: run qmt98a in the zone first"), std::string::npos) << run.output;

    for (const char* name : {"kmrcon.tab", "kmrcon.res", "opt01", "opt02"})
        EXPECT_TRUE(kmrtest::read_file(tmp(name)).empty()) << name;
}

}  // namespace
