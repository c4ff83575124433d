// qmt98b on a sample work zone brought up to it by the chain, with single
// values of its inputs changed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "tests/support/stage_zone.h"

// Each case sets up a fresh zone, overwrites one coordinate of kmrcon.res with a NaN or an
// infinity and runs the stage on it. The stop also exits with status 0, so the status cannot tell
// it from a finished run: the message naming the record, the marker erreur.tmp and the absence of
// qmt.rec do.
TEST(StageInputs, APointOfKmrconResThatIsNotFiniteStopsTheStage) {
    // Records of kmrcon.res are 16 bytes, x, y, z first.
    struct Case {
        const char* what;
        int record, field;
        float value;
    };
    const Case cases[] = {
        {"x not a number", 1, 0, std::numeric_limits<float>::quiet_NaN()},
        {"y infinite", 2, 1, std::numeric_limits<float>::infinity()},
        {"z not a number", 1, 2, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kmrtest::StageZone zone(KMR_BUILD_DIR,
                                      {"--part", "hemisphere", "--tool", "ball", "--radius", "6", "--pitch", "4",
                                       "--step", "5"},
                                      "qmt98b");
        ASSERT_TRUE(zone.ready()) << zone.error();
        // Records count from 1, as in the message, and fields from 0: record 2, field 1 gives 16 *
        // 1 + 4 * 1 = byte 20, the y of the second point.
        kmrtest::patch_file(zone.tmp("kmrcon.res"), 16L * (c.record - 1) + 4 * c.field, kmrtest::le_floats({c.value}));
        const kmrtest::RunResult r = zone.run("chain/pockets/qmt98b");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" record " + std::to_string(c.record) + " of " + zone.tmp("kmrcon.res") +
                                " holds no point (coordinates not finite)\n"),
                  std::string::npos)
            << r.output;
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("qmt.rec")));
    }
}
