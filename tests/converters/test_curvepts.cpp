// curvepts as a process: limit.kmr to limit.res in its working directory.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "collision/toolpath.h"

#include "tests/converters/support_curves.h"
#include "tests/converters/support_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kConsoleIn = " input file   : limit.kmr (curves in  kmr format ) \n";
const std::string kHeader = "     2.000         0         0     0\r\n";
const std::string kSeparator = " 100000.00 100000.00 100000.00  9999\r\n";

// Points carry three decimals, while separators carry two. A record takes 3 * 10 + 6 characters
// plus CR LF, 38 bytes in all, the length the tests below cut out of the list.
std::string record3(double x, double y, double z) {
    char b[64];
    std::snprintf(b, sizeof b, "%10.3f%10.3f%10.3f%6d\r\n", x, y, z, -1003);
    return b;
}

struct Conversion {
    RunResult run;
    std::string list;
    bool written = false;
};

// With with_input false, limit.kmr is never created and kmr goes unused. The written flag records
// whether limit.res exists, apart from what the list holds.
Conversion convert(const std::string& kmr, bool with_input = true) {
    kmrtest::TempDir dir;
    if (with_input) kmrtest::write_file(dir.file("limit.kmr"), kmr);
    Conversion c;
    c.run = run_program("converters/curvepts", {}, dir.path(), "");
    c.written = std::filesystem::exists(dir.file("limit.res"));
    c.list = kmrtest::read_file(dir.file("limit.res"));
    return c;
}

TEST(Curvepts, StraightLineOf100mmGivesSevenRecordsAndASeparator) {
    Conversion c = convert("2 1 22 0.0\n0 0 0\n100 0 0\n");
    EXPECT_EQ(c.run.status, 0);
    // The 8 is seven points plus the separator; the header is not counted. The points lie 100 / 6
    // = 16.667 apart.
    EXPECT_EQ(c.run.out, kConsoleIn + " output file  : limit.res            8      200000\n");
    std::string expected = kHeader;
    const char* xs[] = {"     0.000", "    16.667", "    33.333", "    50.000", "    66.667", "    83.333", "   100.000"};
    for (const char* x : xs) expected += std::string(x) + "     0.000     0.000 -1003\r\n";
    EXPECT_EQ(c.list, expected + kSeparator);
}

TEST(Curvepts, EmptyAndMissingInputCurvesThatMeetAndFarPoints) {
    // An empty file: the header alone; the console reports 0 and 200000.
    Conversion empty = convert("");
    EXPECT_EQ(empty.run.status, 0);
    EXPECT_EQ(empty.list, kHeader);
    EXPECT_EQ(empty.run.out, kConsoleIn + " output file  : limit.res            0      200000\n");
    // No limit.kmr: a message, status 0, no output file.
    Conversion missing = convert("", false);
    EXPECT_EQ(missing.run.status, 0);
    EXPECT_EQ(missing.run.out, kConsoleIn + " limit.kmr not found \n");
    EXPECT_FALSE(missing.written);
    // Two curves meeting end to start stay two paths (no compaction).
    Conversion two = convert("2 1 22 0\n0 0 0\n100 0 0\n2 1 22 0\n100 0 0\n100 100 0\n");
    kmrtest::PointList pl = kmrtest::parse_point_list(two.list);
    ASSERT_EQ(pl.paths.size(), 2u);
    EXPECT_EQ(pl.paths[0].size(), 7u);
    EXPECT_EQ(pl.paths[1].size(), 7u);
    EXPECT_EQ(pl.codes.back(), 9999);
    EXPECT_TRUE(pl.widths_ok);
    // A real point whose x is 90000 or more is written as a separator.
    Conversion far = convert("2 1 22 0\n89980 0 0\n90020 0 0\n");
    kmrtest::PointList fl = kmrtest::parse_point_list(far.list);
    EXPECT_EQ(fl.codes, (std::vector<int>{-1003, -1003, 9999, 9999, 9999}));
    EXPECT_EQ(far.list.substr(kHeader.size(), 38), record3(89980, 0, 0));
    EXPECT_NE(far.list.find("  90020.00      0.00      0.00  9999\r\n"), std::string::npos);
}

// The records of a list as collcheck's reader takes them: the header, then
// "%f%f%f%d" per record.
std::vector<std::array<float, 3>> read_back(const std::string& list) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("list.res"), list);
    std::vector<std::array<float, 3>> out;
    int flag = 0;
    std::FILE* f = openToolpath(dir.file("list.res"), flag);
    if (!f) return out;
    float x = 0, y = 0, z = 0;
    int code = 0;
    while (readToolpathRecord(f, x, y, z, code) == 4) out.push_back({x, y, z});
    std::fclose(f);
    return out;
}

TEST(Curvepts, ACoordinateThatFillsItsFieldIsWrittenAndReadBack) {
    Conversion c = convert("2 1 22 0\n-12345.678 -23456.789 -5000.5\n-12345.678 -23456.789 -5000.5\n");
    EXPECT_EQ(c.run.status, 0) << c.run.out;
    const std::string record = "-12345.678-23456.789 -5000.500 -1003\r\n";
    EXPECT_EQ(c.list.substr(kHeader.size(), record.size()), record);
    std::vector<std::array<float, 3>> back = read_back(c.list);
    ASSERT_GE(back.size(), 1u);
    EXPECT_EQ(back[0][0], -12345.678f);
    EXPECT_EQ(back[0][1], -23456.789f);
    EXPECT_EQ(back[0][2], -5000.5f);
    // A positive x fills the first field, which nothing comes before (a
    // point of x 90000 or more is written as a separator record).
    Conversion wide_x = convert("2 1 22 0\n1234567.5 1 2\n1234570.5 1 2\n");
    EXPECT_EQ(wide_x.run.status, 0);
    EXPECT_EQ(wide_x.list.substr(kHeader.size(), 38), "1234567.50      1.00      2.00  9999\r\n");
}

TEST(Curvepts, APointTheListCannotHoldStopsBeforeTheListIsWritten) {
    struct Case {
        const char* name;
        const char* kmr;
        const char* message;
    };
    const Case cases[] = {
        // -100001.000 needs 11 characters: the edit would write asterisks.
        {"eleven characters", "2 1 22 0\n0 -100001 0\n0 -100002 0\n",
         " limit.res not written: point 1 (0.000 -100001.000 0.000) does not fit the fields of the list\n"},
        // 123456.789 fills the y field and would run into the x before it:
        // "     1.000123456.789" reads as 1.000123456 and .789.
        {"a full positive y", "2 1 22 0\n1 123456.789 0\n1 123456.789 0\n",
         " limit.res not written: point 1 (1.000 123456.789 0.000) does not fit the fields of the list\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Conversion c = convert(k.kmr);
        EXPECT_EQ(c.run.status, 1);
        EXPECT_NE(c.run.out.find(k.message), std::string::npos) << c.run.out;
        EXPECT_FALSE(c.written);  // no half-written list is left
    }
}

TEST(Curvepts, ErrorsOfTheCurveFileStopTheProgram) {
    Conversion unknown = convert("1 1 7 0\n");
    EXPECT_NE(unknown.run.out.find(" type de courbe 7 inconnu"), std::string::npos);
    // The head announces three control points, nine numbers, but only five follow. The output file
    // must not exist afterwards, not even empty.
    Conversion body = convert("3 1 6 0\n0 0 0\n1 1\n");
    EXPECT_EQ(body.run.status, 1);
    EXPECT_NE(body.run.err.find("Run-time error"), std::string::npos);
    EXPECT_FALSE(body.written);
}

TEST(Curvepts, MoreThan200000PointsIsAFailureThatSaysSo) {
    // Seven zig-zag polylines of 5000 points, 100 mm apart: 29996 points each.
    std::string kmr;
    // Each polyline has 4999 segments of about 100.005 mm; at six steps each that is 29994 + 1
    // points, and the separator makes 29996. Six curves reach 179976 and stay under the limit,
    // seven would reach 209972, so the cut falls inside the last one. The curve number serves as
    // z.
    for (int c = 0; c < 7; ++c) {
        kmr += "5000 1 22 0\n";
        for (int i = 0; i < 5000; ++i)
            kmr += std::to_string(i % 2 ? 100 : 0) + " " + std::to_string(i) + " " + std::to_string(c) + "\n";
    }
    Conversion c = convert(kmr);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_NE(c.run.out.find(" output file  : limit.res       200000      200000\n"), std::string::npos);
    EXPECT_NE(c.run.out.find(" limit.res cut: the curves give more than       200000 points\n"), std::string::npos);
    kmrtest::PointList pl = kmrtest::parse_point_list(c.list);
    // records counts separators as well as points but not the header, so it has to equal the limit
    // exactly.
    EXPECT_EQ(pl.records, 200000u);
}

} // namespace
