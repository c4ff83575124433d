// collcheck on a sample work zone brought up to it by the chain, with one
// point of the part base moved far outside the part's box.
#if defined(KMR_HAVE_SAMPLEZONE) && defined(KMR_HAVE_CHAIN)
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/stage_zone.h"

using kmrtest::le_floats;

TEST(StageInputs, APartPointFarOutsideThePartsBoxIsCutToTheGrid) {
    const kmrtest::StageZone zone(KMR_BUILD_DIR, {"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4",
                                                  "--step", "4"},
                                  "collcheck");
    ASSERT_TRUE(zone.ready()) << zone.error();
    const kmrtest::RunResult plain = zone.run("collision/collcheck", {"1", "2", "1", "0.5"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    // Every other corner of the outlines of the boss's display polylines
    // moved far below and far above the part: each segment toward them used
    // to be sampled at 2^28 points, more than a second each.
    const std::string visu = kmrtest::read_file(zone.file("basevisu.bas"));
    std::vector<std::size_t> corners;
    for (const auto& [x, y, z] : {std::tuple{75.0f, 20.0f, 4.0f}, {105.0f, 60.0f, 4.0f}, {0.0f, 0.0f, 10.0f},
                                  {120.0f, 80.0f, 10.0f}, {75.0f, 60.0f, 10.0f}, {105.0f, 20.0f, 10.0f}}) {
        corners.push_back(visu.find(le_floats({x, y, z})));
        ASSERT_NE(corners.back(), std::string::npos) << x << " " << y << " " << z;
    }
    for (float z : {-1.37e16f, 1.0e16f}) {
        SCOPED_TRACE(z);
        kmrtest::write_file(zone.file("basevisu.bas"), visu);
        for (std::size_t at : corners)
            kmrtest::patch_file(zone.file("basevisu.bas"), static_cast<long>(at) + 8, le_floats({z}));
        const kmrtest::RunResult r = zone.run("collision/collcheck", {"1", "2", "1", "0.5"}, 10);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" COLLISION DETECTED ***"), std::string::npos) << r.output;
    }
}

#endif
