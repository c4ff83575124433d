// qmt98c on a sample work zone brought up to it by the chain, with single
// values of its inputs changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "tests/support/stage_zone.h"

using kmrtest::le_ints;

TEST(StageInputs, AChainNumberOutsideTheStartPointTableStopsTheStage) {
    const kmrtest::StageZone zone(KMR_BUILD_DIR, {"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4",
                                                  "--step", "4"},
                                  "qmt98c");
    ASSERT_TRUE(zone.ready()) << zone.error();
    ASSERT_GE(std::filesystem::file_size(zone.tmp("qmt.pnt")), 28u);
    struct Case {
        const char* what;
        long offset;
        std::string bytes;
        std::int32_t chain; // the number read
        bool stops;
    };
    const Case cases[] = {
        {"huge", 2, std::string("\x00\x00\x00\x2a", 4), 704643072, true},
        {"zero", 2, le_ints({0}), 0, true},
        {"one past the table", 2, le_ints({201}), 201, true},
        {"negative", 2, le_ints({-3}), -3, true},
        {"the last of the table", 2, le_ints({200}), 200, false},
    };
    // The stage deletes its inputs at its end: every case runs on a fresh
    // copy of them.
    const std::string saved = zone.file("saved");
    std::filesystem::copy(zone.tmp(""), saved, std::filesystem::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(zone.tmp(""));
        std::filesystem::copy(saved, zone.tmp(""), std::filesystem::copy_options::recursive);
        kmrtest::patch_file(zone.tmp("qmt.pnt"), c.offset, c.bytes);
        const kmrtest::RunResult r = zone.run("chain/passes/qmt98c", {}, 120);
        EXPECT_EQ(r.status, 0) << r.output;
        if (c.stops) {
            EXPECT_NE(r.output.find("chain number " + std::to_string(c.chain) + " outside 1 to 200 in " +
                                    zone.tmp("qmt.pnt")),
                      std::string::npos)
                << r.output;
            EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
            EXPECT_TRUE(std::filesystem::exists(zone.tmp("qmt.pnt"))); // nothing deleted
        } else {
            EXPECT_FALSE(std::filesystem::exists(zone.tmp("erreur.tmp"))) << r.output;
            EXPECT_TRUE(std::filesystem::exists(zone.tmp("qmt.bin")));
        }
    }
}
