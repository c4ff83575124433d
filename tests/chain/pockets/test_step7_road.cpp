// qmt98b as a process, all seven steps, on a hand-built work zone whose
// level outlines follow the stage's convention (the side to machine on the
// left: the stock's outline counter-clockwise, material clockwise, a hole
// in the material counter-clockwise):
//
//   stock 0..120 x 0..80, sections every 1 along x and along y
//   level 1 (z 20): the stock's outline, a boss of radius 10 at (30, 40)
//   level 2 (z 10): the stock's outline, the boss grown to radius 15, a
//                   block 66..114 x 10..70 with a hole 80..100 x 25..55
//
// Expected: pocket 1.1 the stock with the boss; pocket 2.1 the hole
// (smallest first), pocket 2.2 the stock with the block and the boss; the
// chains 1.1 -> 2.1 and 2.2; modes 1 for the stock's pockets and 3 for
// the hole.
#include "chain/pockets/pocket_lists.h"
#include "contour/orientation.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

using namespace steptest;

namespace {

using Loop = std::vector<std::pair<float, float>>;

constexpr float kPi = 3.14159265f;
constexpr float kSpacing = 0.5f;  // between the points of a loop (R1 = 1)
constexpr int kPieceLength = 25;  // points of a piece

// A rectangle walked counter-clockwise (or clockwise), points kSpacing
// apart, not closed.
Loop rectangle(float x0, float y0, float x1, float y1, bool ccw) {
    Loop l;
    const auto c = square(x0, y0, x1, y1, ccw);
    for (int s = 0; s < 4; ++s) {
        const float dx = c[s + 1].first - c[s].first, dy = c[s + 1].second - c[s].second;
        const int n = int(std::lround(std::hypot(dx, dy) / kSpacing));
        for (int i = 0; i < n; ++i) l.push_back({c[s].first + dx * i / n, c[s].second + dy * i / n});
    }
    return l;
}

Loop circle(float cx, float cy, float r, bool ccw) {
    Loop l;
    const int n = int(std::lround(2 * kPi * r / kSpacing));
    for (int i = 0; i < n; ++i) {
        const float a = (ccw ? 1.0f : -1.0f) * 2 * kPi * i / n;
        l.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return l;
}

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return rc == -1 ? -1 : (rc >> 8) & 0xff;
}

// kmrcon.tab / kmrcon.res: every loop cut into pieces of kPieceLength
// points that follow each other one spacing apart; types 1 and 2 in turn
// (a type-2 piece is stored from its last point to its first).
void write_pieces(const StepZone& zone, const std::vector<std::vector<Loop>>& levels, const std::vector<float>& z) {
    std::string res, tab;
    int record = 0, type = 1;
    for (std::size_t g = 0; g < levels.size(); ++g) {
        for (const Loop& loop : levels[g]) {
            for (std::size_t first = 0; first < loop.size(); first += kPieceLength) {
                const std::size_t last = std::min(loop.size(), first + kPieceLength) - 1;
                std::vector<std::pair<float, float>> piece(loop.begin() + first, loop.begin() + last + 1);
                if (last + 1 == loop.size()) piece.push_back(loop.front()); // back to the start
                if (type != 1) piece = Loop(piece.rbegin(), piece.rend());
                const int a = record + 1;
                for (const auto& p : piece) {
                    res += Record().f(p.first).f(p.second).f(z[g]).i(0).bytes;
                    ++record;
                }
                tab += " " + std::to_string(a) + " " + std::to_string(record) + " " + std::to_string(g + 1) + " " +
                       std::to_string(type) + "\r\n";
                type = type == 1 ? 2 : 1;
            }
        }
    }
    zone.write("kmrcon.res", res);
    zone.write("kmrcon.tab", tab);
}

// usict.tmp: the first and last point of each section's stretch.
void write_sections(const StepZone& zone) {
    std::vector<Record> r;
    for (int x = 0; x <= 120; ++x) {
        r.push_back(Record().f(float(x)).f(0).f(20));
        r.push_back(Record().f(float(x)).f(80).f(20));
    }
    for (int y = 0; y <= 80; ++y) {
        r.push_back(Record().f(0).f(float(y)).f(20));
        r.push_back(Record().f(120).f(float(y)).f(20));
    }
    zone.write_records("usict.tmp", r);
}

std::vector<std::vector<int>> int_records(const std::vector<Record>& recs) {
    std::vector<std::vector<int>> out;
    for (const Record& r : recs) {
        std::vector<int> v;
        for (std::size_t i = 0; i < r.values(); ++i) v.push_back(r.int_at(i));
        out.push_back(v);
    }
    return out;
}

struct Pocket {
    std::vector<PointList> contours;
};

// The contours of each pocket of qmt.dat from qmt.rec.
std::map<std::pair<int, int>, Pocket> read_pockets(const StepZone& zone) {
    std::map<std::pair<int, int>, Pocket> out;
    const std::string rec = zone.read("qmt.rec");
    for (const Record& d : zone.records("qmt.dat")) {
        Pocket p;
        PointList cur;
        for (int r = d.int_at(2); r >= 1 && r <= d.int_at(3); ++r) {
            float x, y;
            std::memcpy(&x, rec.data() + 8 * (r - 1), 4);
            std::memcpy(&y, rec.data() + 8 * (r - 1) + 4, 4);
            if (x > 90000.0f) {
                if (!cur.empty()) p.contours.push_back(cur);
                cur.clear();
            } else {
                cur.push(x, y);
            }
        }
        out[{d.int_at(0), d.int_at(1)}] = p;
    }
    return out;
}

int orientation(const PointList& c) {
    float probe = 0.1f;
    int o = 0;
    ch_orientation(c.size(), c.x.data(), c.y.data(), probe, o);
    return o;
}

bool inside(const PointList& c, float x, float y) {
    int res = 0;
    ch_inside(0, {x, y}, res, c.size(), c.x.data(), c.y.data());
    return res == 1;
}

} // namespace

TEST(Step7Road, SevenStepsOnAHandBuiltZone) {
    StepZone zone;
    zone.write("opt00", " 0.0 2.5 0.0 0.0\r\n");
    zone.write("opt01", " 1.0 0.01 2 0\r\n");
    zone.write("opt02", " 5.0 0 0 3.0 0.0\r\n");
    zone.write("qmt.lev", " 1 20.0\r\n 2 10.0\r\n");
    const std::vector<float> z = {20.0f, 10.0f};
    write_pieces(zone,
                 {{rectangle(0, 0, 120, 80, true), circle(30, 40, 10, false)},
                  {rectangle(0, 0, 120, 80, true), circle(30, 40, 15, false), rectangle(66, 10, 114, 70, false),
                   rectangle(80, 25, 100, 55, true)}},
                 z);
    write_sections(zone);
    zone.write("dz.x", segmented_bytes({}));
    zone.write("dz.y", segmented_bytes({}));

    const std::string env = "env -i PATH=/usr/bin:/bin KMRTMPDIR=" + zone.tmp("") + " KMRHOME=" + zone.path() +
                            " ENVPATH=" + zone.path() + "/cfg";
    const int status = shell("cd " + zone.path() + " && " + env + " " + KMR_BUILD_DIR +
                             "/chain/pockets/qmt98b > " + zone.path() + "/run.out 2>&1");
    ASSERT_EQ(status, 0) << kmrtest::read_file(zone.path() + "/run.out");
    EXPECT_FALSE(zone.exists("erreur.tmp")) << kmrtest::read_file(zone.path() + "/run.out");

    // Chains and modes.
    bool ok = false;
    EXPECT_EQ(int_records(zone.records("qmt.opt", &ok)),
              (std::vector<std::vector<int>>{
                  {1, 1, 1, 1}, {2, 1, 1, 3}, {9999, 9999, 1, 1}, {2, 2, 2, 1}, {9999, 9999, 2, 2}}));
    EXPECT_TRUE(ok);

    // The pockets' contours: closed, outer counter-clockwise, islands
    // clockwise, and where the outlines put them.
    auto pockets = read_pockets(zone);
    ASSERT_EQ(pockets.size(), 3u);
    const Pocket& top = pockets[{1, 1}];
    const Pocket& hole = pockets[{2, 1}];
    const Pocket& ring = pockets[{2, 2}];
    ASSERT_EQ(top.contours.size(), 2u);
    ASSERT_EQ(hole.contours.size(), 1u);
    ASSERT_EQ(ring.contours.size(), 3u);
    for (const Pocket* p : {&top, &hole, &ring}) {
        for (std::size_t c = 0; c < p->contours.size(); ++c) {
            const PointList& pc = p->contours[c];
            EXPECT_EQ(pc.x.front(), pc.x.back());
            EXPECT_EQ(pc.y.front(), pc.y.back());
            EXPECT_EQ(orientation(pc), c == 0 ? 1 : -1);
        }
    }
    const Box4 tb = list_box(top.contours[0]);
    EXPECT_NEAR(tb.xmin, 0.0f, 0.01f);
    EXPECT_NEAR(tb.xmax, 120.0f, 0.01f);
    EXPECT_TRUE(inside(top.contours[1], 30, 40));
    EXPECT_TRUE(inside(hole.contours[0], 90, 40));
    EXPECT_FALSE(inside(hole.contours[0], 70, 40));
    // Islands of the ring: the block first (the later in store order),
    // then the boss.
    EXPECT_TRUE(inside(ring.contours[1], 70, 40));
    EXPECT_TRUE(inside(ring.contours[2], 30, 40));

    // Start points: chain 1 ends in the hole, chain 2 in the ring.
    const auto pnt = zone.records("qmt.pnt", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(pnt.size(), 2u);
    EXPECT_EQ(pnt[0].int_at(0), 1);
    EXPECT_EQ(pnt[0].int_at(1), 2);
    EXPECT_EQ(pnt[0].int_at(2), 1);
    EXPECT_TRUE(inside(hole.contours[0], pnt[0].real_at(3), pnt[0].real_at(4)));
    EXPECT_EQ(pnt[0].real_at(5), 10.0f);
    EXPECT_EQ(pnt[1].int_at(2), 2);
    const float sx = pnt[1].real_at(3), sy = pnt[1].real_at(4);
    EXPECT_TRUE(inside(ring.contours[0], sx, sy));
    EXPECT_FALSE(inside(ring.contours[1], sx, sy));
    EXPECT_FALSE(inside(ring.contours[2], sx, sy));

    for (const char* gone : {"niv1.tmp", "niv2.tmp", "pm1.1", "pm2.1", "pm2.2", "pcont.tmp", "dz.x", "dz.y",
                             "kmrcon.tab", "kmrcon.res", "usict.tmp"})
        EXPECT_FALSE(zone.exists(gone)) << gone;
    for (const char* kept : {"qmt.dim", "qmt.ccv", "qmt.crv", "qmt.rec", "qmt.dat", "opt00", "opt01", "opt02", "qmt.lev"})
        EXPECT_TRUE(zone.exists(kept)) << kept;
}
