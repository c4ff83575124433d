// qmt98b's seven steps as a process on the bundled sample work zones
// (samplezone sample, qmt98a, samplezone pieces, qmt98b), checked against
// what qmt98c relies on: every pocket of qmt.dat once in qmt.opt with a
// mode of 1, 2 or 3, its records in qmt.rec closed contours (outer
// counter-clockwise, islands clockwise), one start point per chain, and
// the work files gone.
#include "chain/pockets/pocket_lists.h"
#include "contour/orientation.h"
#include "tests/chain/pockets/test_step4_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace steptest;
namespace fs = std::filesystem;

namespace {

const std::string kBuild = KMR_BUILD_DIR;

int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return rc == -1 ? -1 : (rc >> 8) & 0xff;
}

struct SampleRun {
    std::string error;  // why the zone could not be made (the test skips)
    int status = -1;    // qmt98b's exit status
    std::string tmp;
};

SampleRun run_sample(const kmrtest::TempDir& dir, const std::string& sample) {
    SampleRun r;
    const std::string zone = dir.file(sample);
    const std::string maker = kBuild + "/tools/samplezone/samplezone";
    const std::string log = " > " + dir.file(sample + ".log") + " 2>&1";
    if (!fs::exists(maker) || !fs::exists(kBuild + "/chain/levels/qmt98a")) {
        r.error = "samplezone or qmt98a not built";
        return r;
    }
    if (shell(maker + " sample " + sample + " --zone " + zone + log) != 0 ||
        shell("cd " + zone + " && . ./zone.env && " + kBuild + "/chain/levels/qmt98a" + log) != 0 ||
        shell(maker + " pieces --zone " + zone + log) != 0) {
        r.error = "the sample zone could not be made: " + kmrtest::read_file(dir.file(sample + ".log"));
        return r;
    }
    r.tmp = zone + "/tmp";
    r.status = shell("cd " + zone + " && . ./zone.env && " + kBuild + "/chain/pockets/qmt98b" + log);
    return r;
}

std::vector<Record> records_of(const std::string& path, bool& ok) {
    return parse_segmented(kmrtest::read_file(path), &ok);
}

void check_outputs(const std::string& tmp, const std::string& sample) {
    SCOPED_TRACE(sample);
    EXPECT_FALSE(fs::exists(tmp + "/erreur.tmp"));
    std::vector<int> left_pocket_levels;
    for (const auto& e : fs::directory_iterator(tmp)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("pm", 0) == 0) left_pocket_levels.push_back(std::atoi(name.c_str() + 2));
        EXPECT_NE(name.rfind("niv", 0), 0u) << name;
        EXPECT_NE(name, "pcont.tmp");
        EXPECT_NE(name, "dz.x");
        EXPECT_NE(name, "dz.y");
    }

    // An empty qmt.dat (no record written) may hold no bytes at all.
    bool ok = false;
    const std::string dat_bytes = kmrtest::read_file(tmp + "/qmt.dat");
    const auto dat = dat_bytes.empty() ? std::vector<Record>{} : records_of(tmp + "/qmt.dat", ok);
    ASSERT_TRUE(ok || dat_bytes.empty());
    // Pocket files stay only past the first level without a pocket 1,
    // where the packing ends.
    int last_packed = 0;
    for (const Record& d : dat) last_packed = std::max(last_packed, d.int_at(0));
    for (int k : left_pocket_levels) EXPECT_GT(k, last_packed + 1) << "pm" << k;
    const std::string rec = kmrtest::read_file(tmp + "/qmt.rec");
    ASSERT_EQ(rec.size() % 8, 0u);
    const std::size_t nrec = rec.size() / 8;
    auto at = [&](int r) {
        Point2 p;
        std::memcpy(&p.x, rec.data() + 8 * (r - 1), 4);
        std::memcpy(&p.y, rec.data() + 8 * (r - 1) + 4, 4);
        return p;
    };

    // qmt.dat: consecutive ranges from record 1; each pocket's records
    // begin and end with a separator and hold closed contours, the first
    // counter-clockwise and the others clockwise.
    std::set<std::pair<int, int>> pockets;
    std::set<int> levels_with_pockets;
    int expect_first = 1;
    for (const Record& d : dat) {
        const int k = d.int_at(0), j = d.int_at(1), first = d.int_at(2), last = d.int_at(3);
        SCOPED_TRACE("pocket " + std::to_string(k) + "." + std::to_string(j));
        EXPECT_TRUE(pockets.insert({k, j}).second);
        levels_with_pockets.insert(k);
        ASSERT_EQ(first, expect_first);
        ASSERT_GE(last, first + 4);
        ASSERT_LE(static_cast<std::size_t>(last), nrec);
        expect_first = last + 1;
        EXPECT_GT(at(first).x, 90000.0f);
        EXPECT_GT(at(last).x, 90000.0f);
        std::vector<PointList> contours;
        PointList cur;
        for (int r = first; r <= last; ++r) {
            const Point2 p = at(r);
            if (p.x > 90000.0f) {
                if (!cur.empty()) contours.push_back(cur);
                cur.clear();
            } else {
                cur.push(p);
            }
        }
        ASSERT_FALSE(contours.empty());
        for (std::size_t c = 0; c < contours.size(); ++c) {
            const PointList& pc = contours[c];
            ASSERT_GE(pc.size(), 4);
            EXPECT_EQ(pc.x.front(), pc.x.back());
            EXPECT_EQ(pc.y.front(), pc.y.back());
            EXPECT_EQ(orientation(pc), c == 0 ? 1 : -1) << "contour " << c;
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(expect_first - 1), nrec);

    // qmt.opt: every pocket once, modes 1 to 3, chain ends (9999, 9999, g,
    // g) naming each chain position once.
    const bool no_chains = kmrtest::read_file(tmp + "/qmt.opt").empty();
    const auto opt = no_chains ? std::vector<Record>{} : records_of(tmp + "/qmt.opt", ok);
    ASSERT_TRUE(ok || no_chains);
    std::set<std::pair<int, int>> placed;
    std::set<int> positions;
    int chains = 0;
    bool open_chain = false;
    for (const Record& o : opt) {
        ASSERT_EQ(o.values(), 4u);
        if (o.int_at(0) == 9999) {
            EXPECT_TRUE(open_chain);
            EXPECT_EQ(o.int_at(2), o.int_at(3));
            EXPECT_TRUE(positions.insert(o.int_at(2)).second);
            ++chains;
            open_chain = false;
        } else {
            EXPECT_TRUE(placed.insert({o.int_at(0), o.int_at(1)}).second);
            EXPECT_GE(o.int_at(3), 1);
            EXPECT_LE(o.int_at(3), 3);
            open_chain = true;
        }
    }
    EXPECT_FALSE(open_chain);
    EXPECT_EQ(placed, pockets);

    // qmt.pnt: one start point per chain, at the level's height.
    const bool no_points = kmrtest::read_file(tmp + "/qmt.pnt").empty();
    const auto pnt = no_points ? std::vector<Record>{} : records_of(tmp + "/qmt.pnt", ok);
    ASSERT_TRUE(ok || no_points);
    // (qmt.pnt is written in step 5, before the packing: when the packing
    // ended early it also names chains that step 7 no longer holds.)
    const bool all_packed = left_pocket_levels.empty();
    if (all_packed) {
        EXPECT_EQ(static_cast<int>(pnt.size()), chains);
    }
    for (std::size_t c = 0; c < pnt.size(); ++c) {
        EXPECT_EQ(pnt[c].int_at(0), static_cast<int>(c) + 1);
        if (all_packed) {
            EXPECT_TRUE(pockets.count({pnt[c].int_at(1), pnt[c].int_at(2)}));
        }
    }
}

} // namespace

TEST(Step7Samples, EverySampleRunsAllSevenSteps) {
    kmrtest::TempDir dir("kmr-pockets2-samples-");
    for (const char* sample : {"boss", "hemisphere", "wall"}) {
        const SampleRun r = run_sample(dir, sample);
        if (!r.error.empty()) GTEST_SKIP() << r.error;
        ASSERT_EQ(r.status, 0) << sample << ": " << kmrtest::read_file(dir.file(std::string(sample) + ".log"));
        check_outputs(r.tmp, sample);
    }
}
