// qmt98b as a process in a temporary work zone: the stops of steps 1 to 3,
// their console texts, exit statuses and crash marker, and which inputs
// each step deletes.
#include "tests/chain/pockets/support_stage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

using Records = std::vector<std::vector<float>>;

// Steps 1 and 2 find an empty table and a level list.
void quiet_first_steps(const StageZone& zone) {
    zone.opt01(1.0f, 0.01f, 1);
    zone.opt00(0.0f);
    zone.levels({5.0f});
    zone.pieces({}, {});
}

std::string last_line(const std::string& out) {
    std::vector<std::string> l = lines(out);
    return l.empty() ? "" : l.back();
}

TEST(StageStops, WithoutUsictStep3WritesAnEmptyBoxAndStopsOnABadContour) {
    StageZone zone;
    quiet_first_steps(zone);
    zone.write("residu.tmp", segmented_reals({{1, 1, 5}}));
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(last_line(r.out), " qmt98b_2a, bad contour") << r.out;
    EXPECT_NE(r.out.find(" Calculation in progress ...    3 of 7   "), std::string::npos);
    EXPECT_EQ(r.out.find(" Calculation in progress ...    4 of 7   "), std::string::npos);
    EXPECT_EQ(kmrtest::read_file(zone.tmp("qmt.dim")),
              std::string(" ") + "  0.1000000E+08 -0.1000000E+08\r\n" + " " + "  0.1000000E+08 -0.1000000E+08\r\n");
    // qmt.crv holds its first record only.
    EXPECT_EQ(read_real_records(zone.tmp("qmt.crv")), (Records{{99999, 99999, 0}}));
    EXPECT_TRUE(exists(zone.tmp("erreur.tmp")));
    // Step 1 deleted its inputs, step 2 the loose points and the plan file.
    for (const char* gone : {"kmrcon.tab", "kmrcon.res", "residu.tmp", "residu.tnp", "plan1.tmp"})
        EXPECT_FALSE(exists(zone.tmp(gone))) << gone;
    for (const char* kept : {"opt00", "opt01", "qmt.lev", "niv1.tmp"}) EXPECT_TRUE(exists(zone.tmp(kept))) << kept;
}

TEST(StageStops, MoreThan10000EndPointsInAList) {
    StageZone zone;
    quiet_first_steps(zone);
    Records r;
    for (int i = 0; i < 5001; ++i) {
        r.push_back({0, static_cast<float>(i), 0});
        r.push_back({7, static_cast<float>(i), 0});
    }
    zone.write("usict.tmp", segmented_reals(r));
    RunResult run = run_qmt98b(zone);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(last_line(run.out), " nx > 10000") << run.out;
    EXPECT_TRUE(exists(zone.tmp("qmt.dim")));
    EXPECT_FALSE(exists(zone.tmp("qmt.crv")));
    EXPECT_FALSE(exists(zone.tmp("usict.tmp")));
    EXPECT_TRUE(exists(zone.tmp("erreur.tmp")));
}

TEST(StageStops, PieceBeyondTheEndOfKmrconResEndsWithStatusOne) {
    StageZone zone;
    quiet_first_steps(zone);
    zone.pieces({{0, 0}, {1, 0}, {2, 0}}, {{1, 9, 1, 1}});
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kmrcon.res"), std::string::npos) << r.err;
    EXPECT_TRUE(exists(zone.tmp("erreur.tmp")));
}

TEST(StageStops, MissingKmrconResIsCreatedEmpty) {
    StageZone zone;
    quiet_first_steps(zone);
    zone.write("kmrcon.tab", "");
    std::filesystem::remove(zone.tmp("kmrcon.res"));
    zone.write("usict.tmp", segmented_reals({}));
    RunResult r = run_qmt98b(zone);
    EXPECT_EQ(r.status, 0);
    // The run went on to step 3 (no contour there) and step 1 deleted the
    // file it created.
    EXPECT_EQ(last_line(r.out), " qmt98b_2a, bad contour");
    EXPECT_FALSE(exists(zone.tmp("kmrcon.res")));
}

} // namespace
