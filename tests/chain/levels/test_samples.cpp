// qmt98a on the bundled sample work zones of the sample work zone maker:
// the maker writes the zone, qmt98a runs in it as the chain would run it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/chain/levels/support_zone.h"
#include "tests/support/stage_zone.h"
#include "tests/support/temp_dir.h"

using namespace lvtest;

namespace {

const std::string kMaker = "tools/samplezone/samplezone";

float parameter_of(const std::string& par, int i) {
    std::vector<std::string> lines = lines_of(par);
    return lines.size() >= static_cast<std::size_t>(i) ? std::stof(lines[static_cast<std::size_t>(i) - 1].substr(0, 14)) : 0.0f;
}

} // namespace

class Samples : public ::testing::TestWithParam<const char*> {};

TEST_P(Samples, Qmt98aRunsOnTheSampleZone) {
    if (!exists(built(kMaker))) GTEST_SKIP() << "the sample work zone maker is not built";
    kmrtest::TempDir dir("kmr-sample-");
    const std::string zone = dir.file(GetParam());
    Zone runner;
    RunResult made = runner.run(built(kMaker), {"sample", GetParam(), "--zone", zone});
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<std::string> env = kmrtest::zone_environment(zone);
    std::string tmp;
    for (const std::string& e : env)
        if (e.rfind("KMRTMPDIR=", 0) == 0) tmp = e.substr(10);
    ASSERT_FALSE(tmp.empty());

    RunResult r = run_in(zone, env, built("chain/levels/qmt98a"));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(exists(tmp + "/erreur.tmp")) << r.output;

    // qmt.lev: the levels from the top down at the tool's step, the last one
    // at most one step lower (the bottom).
    const float step = parameter_of(tmp + "/outil.par", 19);
    std::vector<std::string> lev = lines_of(tmp + "/qmt.lev");
    ASSERT_GE(lev.size(), 2u);
    std::vector<float> heights;
    for (std::size_t k = 0; k < lev.size(); ++k) {
        EXPECT_EQ(std::stoi(lev[k].substr(0, 13)), static_cast<int>(k + 1));
        heights.push_back(std::stof(lev[k].substr(13)));
    }
    for (std::size_t k = 1; k + 1 < heights.size(); ++k) EXPECT_NEAR(heights[k - 1] - heights[k], step, 1e-4f);
    EXPECT_GT(heights[heights.size() - 2] - heights.back(), 0.0f);
    EXPECT_LE(heights[heights.size() - 2] - heights.back(), step + 1e-4f);

    // usict.tmp: pairs of stretch ends with material.
    bool ok = false;
    std::vector<Bytes> stretches = records_of(read_bytes(tmp + "/usict.tmp"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(stretches.empty());
    EXPECT_EQ(stretches.size() % 2, 0u);
    for (const Bytes& s : stretches) {
        ASSERT_EQ(s.size(), 12u);
        EXPECT_LT(f32_at(s, 2), 99990.0f);
    }

    // dz.x and dz.y: one run of crossings per level, the kinds alternating
    // in, out within each level, every crossing at its level's height.
    for (const char* name : {"dz.x", "dz.y"}) {
        SCOPED_TRACE(name);
        const Bytes file = read_bytes(tmp + "/" + name);
        std::vector<Bytes> recs = records_of(file, &ok);
        ASSERT_TRUE(ok);
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(f32_at(recs[0], 0), 2.0f);
        EXPECT_EQ(i32_at(recs[0], 1), std::string(name) == "dz.x" ? 0 : 1);
        std::vector<Crossing> cr = crossings_of(file);
        std::size_t levels = 0;
        int expected_kind = 1;
        float level_z = 0;
        bool first_of_level = true;
        std::size_t crossings = 0;
        for (const Crossing& c : cr) {
            if (c.kind == 999) {
                ++levels;
                EXPECT_EQ(expected_kind, 1);
                first_of_level = true;
                continue;
            }
            ++crossings;
            EXPECT_EQ(c.kind, expected_kind);
            expected_kind = 3 - expected_kind;
            if (first_of_level) level_z = c.z;
            first_of_level = false;
            EXPECT_EQ(c.z, level_z);
        }
        EXPECT_EQ(levels, heights.size());
        EXPECT_GT(crossings, 0u);
    }

    // zrep.tmp: the flat levels from the sections, highest first.
    std::vector<Bytes> flats = records_of(read_bytes(tmp + "/zrep.tmp"), &ok);
    EXPECT_TRUE(ok);
    for (std::size_t i = 0; i < flats.size(); ++i) {
        EXPECT_EQ(i32_at(flats[i], 0), static_cast<int>(i + 1));
        if (i > 0) {
            EXPECT_LE(f32_at(flats[i], 1), f32_at(flats[i - 1], 1));
        }
    }
    for (const char* f : {"opt00", "kmrfic.tmp"}) EXPECT_TRUE(exists(tmp + "/" + f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Bundled, Samples, ::testing::Values("boss", "hemisphere", "wall"));
