// qmt98a on a sample work zone with single tool parameters changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/stage_zone.h"

namespace {

// Every zone in the tests below is made with these arguments, so the runs differ only in the field
// that set_parameter writes.
const std::vector<std::string> kBoss{"--part", "boss", "--tool", "flat", "--radius", "5", "--pitch", "4", "--step", "4"};

// The current tool's parameter file with parameter `number`'s value field
// (the first 14 characters of its line) replaced by `field`.
void set_parameter(const kmrtest::StageZone& zone, int number, const std::string& field) {
    const std::string name = zone.tmp("outil.par");
    std::string text = kmrtest::read_file(name);
    // Line n starts behind the (n - 1)th line end; for parameter 1 the loop does not run and the
    // position stays 0. The file must hold at least `number` lines, and `field` must have 14
    // characters, or the rest of the line shifts out of its columns.
    std::size_t at = 0;
    for (int line = 1; line < number; ++line) at = text.find('\n', at) + 1;
    text.replace(at, 14, field);
    kmrtest::write_file(name, text);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(StageInputs, ToolParametersThatBecomeIntegersAreChecked) {
    struct Case {
        int number;
        const char* field;
        const char* message;
    };
    // 1.0E+38 is a valid float but far above 2147483647, the largest 32-bit integer, and -3.0E+09
    // lies below the smallest. 1.5E+09 would still fit into 32 bits and is refused all the same,
    // so parameter 4 has a tighter limit than the integer type.
    const Case cases[] = {
        {4, "       1.0E+38", " tool parameters 3 and 4 out of range\n"},
        {3, "      -1.0E+38", " tool parameters 3 and 4 out of range\n"},
        {4, "       1.5E+09", " tool parameters 3 and 4 out of range\n"},
        {2, "       1.0E+38", " tool parameter 2 out of range\n"},
        {2, "      -3.0E+09", " tool parameter 2 out of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " = " + c.field);
        // A stopped run leaves erreur.tmp, which would stop the next one before any work, so each
        // case gets a new zone.
        const kmrtest::StageZone zone(KMR_BUILD_DIR, kBoss, "qmt98a");
        ASSERT_TRUE(zone.ready()) << zone.error();
        set_parameter(zone, c.number, c.field);
        const kmrtest::RunResult r = zone.run("chain/levels/qmt98a");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << r.output;
        EXPECT_TRUE(contains(r.output, "Stop - Program terminated.")) << r.output;
        EXPECT_TRUE(std::filesystem::exists(zone.tmp("erreur.tmp")));
        EXPECT_FALSE(std::filesystem::exists(zone.tmp("qmt.lev")));
    }
    // The largest values that still fit run through.
    const kmrtest::StageZone zone(KMR_BUILD_DIR, kBoss, "qmt98a");
    ASSERT_TRUE(zone.ready()) << zone.error();
    set_parameter(zone, 4, "       1.0E+06");
    const kmrtest::RunResult r = zone.run("chain/levels/qmt98a");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(contains(r.output, "out of range")) << r.output;
}

TEST(StageInputs, AToolNumberBelowOneLeavesNoLockAndNoInformationFile) {
    for (const char* field : {"       0.00000", "      -2.00000"}) {
        SCOPED_TRACE(field);
        const kmrtest::StageZone zone(KMR_BUILD_DIR, kBoss, "qmt98a");
        ASSERT_TRUE(zone.ready()) << zone.error();
        set_parameter(zone, 2, field);
        // Twice: a second run finds nothing left by the first.
        for (int run = 0; run < 2; ++run) {
            // Without this the second run would end at the first one's marker and test nothing. On
            // the first pass the file may be absent; remove then just returns false.
            std::filesystem::remove(zone.tmp("erreur.tmp"));
            const kmrtest::RunResult r = zone.run("chain/levels/qmt98a");
            EXPECT_EQ(r.status, 0) << r.output;
            for (const auto& entry : std::filesystem::directory_iterator(zone.zone())) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".lck") << name;
                EXPECT_NE(name, "outil.inf");
            }
            EXPECT_FALSE(std::filesystem::exists(zone.tmp("outil.inf")));
        }
    }
}
