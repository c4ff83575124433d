// curvepts as a process: limit.kmr to limit.res in its working directory.
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Curvepts, ListedCases) {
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
    // The shared corner (100,0,0) is listed twice, as the end of the first path and the start of
    // the second.
    EXPECT_EQ(pl.paths[0].size(), 7u);
    EXPECT_EQ(pl.paths[1].size(), 7u);
    EXPECT_EQ(pl.codes.back(), 9999);
    EXPECT_TRUE(pl.widths_ok);
    // A real point whose x is 90000 or more is written as a separator.
    Conversion far = convert("2 1 22 0\n89980 0 0\n90020 0 0\n");
    kmrtest::PointList fl = kmrtest::parse_point_list(far.list);
    // Equal steps over these 40 mm give x = 89980, 89993.333, 90006.667 and 90020. The first two
    // stay points, the other two turn into 9999, and the last 9999 is the curve's own separator.
    EXPECT_EQ(fl.codes, (std::vector<int>{-1003, -1003, 9999, 9999, 9999}));
    EXPECT_EQ(far.list.substr(kHeader.size(), 38), record3(89980, 0, 0));
    EXPECT_NE(far.list.find("  90020.00      0.00      0.00  9999\r\n"), std::string::npos);
}

TEST(Curvepts, ACoordinateTooWideForItsFieldStopsTheList) {
    // -9999.000 fits the ten-character field with nine characters, but -100001.000 needs eleven.
    // Fortran fills a field that is too narrow with asterisks, so the list is searched for them;
    // the first record must still be there.
    Conversion c = convert("2 1 22 0\n0 -9999 0\n0 -100001 0\n");
    EXPECT_EQ(c.run.status, 1);
    EXPECT_NE(c.run.out.find(" limit.res stops at point "), std::string::npos);
    EXPECT_EQ(c.list.find('*'), std::string::npos);
    EXPECT_EQ(c.list.substr(0, kHeader.size() + 38), kHeader + record3(0, -9999, 0));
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
