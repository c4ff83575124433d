// qmt98c on a sample work zone brought up to it by the chain, with single
// values of its inputs changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "tests/support/stage_zone.h"

using kmrtest::le_ints;

namespace {

// The boss's zone brought up to qmt98c, its inputs kept aside: the stage
// deletes them at its end, so every case starts from a fresh copy.
class BossZone {
public:
    // The zone is built first because it is declared before saved_, whose path comes from it;
    // swapping the two members would use the zone before it exists. The copy is taken only from a
    // zone that is ready, so a test asserts ready() before it calls fresh_inputs().
    BossZone()
        : zone(KMR_BUILD_DIR, {"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4", "--step", "4"},
               "qmt98c"),
          saved_(zone.file("saved")) {
        if (zone.ready()) std::filesystem::copy(zone.tmp(""), saved_, std::filesystem::copy_options::recursive);
    }
    // Empties the work directory before copying, so that a marker or result left by the previous
    // case cannot satisfy or spoil the next case's checks. The saved copy has to lie outside that
    // directory, or it would be removed too.
    void fresh_inputs() const {
        std::filesystem::remove_all(zone.tmp(""));
        std::filesystem::copy(saved_, zone.tmp(""), std::filesystem::copy_options::recursive);
    }
    const kmrtest::StageZone zone;

private:
    std::string saved_;
};

} // namespace

TEST(StageInputs, AChainNumberOutsideTheStartPointTableStopsTheStage) {
    const BossZone boss;
    const kmrtest::StageZone& zone = boss.zone;
    ASSERT_TRUE(zone.ready()) << zone.error();
    ASSERT_GE(std::filesystem::file_size(zone.tmp("qmt.pnt")), 28u);
    struct Case {
        const char* what;
        long offset;
        std::string bytes;
        std::int32_t chain; // the number read
        bool stops;
    };
    // Each case overwrites bytes 2 to 5 of the file with a little-endian integer. The explicit
    // length 4 keeps the leading zero bytes, which would otherwise end the string at once: 00 00
    // 00 2a reads as 0x2a000000 = 704643072.
    const Case cases[] = {
        {"huge", 2, std::string("\x00\x00\x00\x2a", 4), 704643072, true},
        {"zero", 2, le_ints({0}), 0, true},
        {"one past the table", 2, le_ints({201}), 201, true},
        {"negative", 2, le_ints({-3}), -3, true},
        {"the last of the table", 2, le_ints({200}), 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boss.fresh_inputs();
        kmrtest::patch_file(zone.tmp("qmt.pnt"), c.offset, c.bytes);
        const kmrtest::RunResult r = zone.run("chain/passes/qmt98c", {}, 120);
        // The exit status is 0 whether the stage stops or finishes, so only the message and the
        // files tell the two apart.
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

TEST(StageInputs, ARegionPointBeyondTheOffsetsReachStopsTheStage) {
    const BossZone boss;
    const kmrtest::StageZone& zone = boss.zone;
    ASSERT_TRUE(zone.ready()) << zone.error();
    // Records of qmt.rec are (x, y), 8 bytes.
    struct Case {
        const char* what;
        int record;
        float y;
    } const cases[] = {
        {"far", 100, 20000.0f},
        {"huge", 100, 1.0e20f},
        {"not a number", 5, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boss.fresh_inputs();
        // The record must already be there in full, so that the patch changes a point and does not
        // lengthen the file.
        ASSERT_GE(std::filesystem::file_size(zone.tmp("qmt.rec")), 8u * c.record);
        // Records count from 1 and y follows the 4 bytes of x: for record 100 the patch goes to 8
        // * 99 + 4 = 796.
        kmrtest::patch_file(zone.tmp("qmt.rec"), 8L * (c.record - 1) + 4, kmrtest::le_floats({c.y}));
        const kmrtest::RunResult r = zone.run("chain/passes/qmt98c");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(" record " + std::to_string(c.record) + " of " + zone.tmp("qmt.rec") +
                                " holds no point the passes can reach (coordinates not finite or beyond 16384)\n"),
                  std::string::npos)
            << r.output;
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("qmt.rec"))); // nothing deleted
    }
}
