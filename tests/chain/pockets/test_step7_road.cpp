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
#include "tests/chain/pockets/test_step7_zone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

using namespace steptest;

namespace {

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return rc == -1 ? -1 : (rc >> 8) & 0xff;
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
