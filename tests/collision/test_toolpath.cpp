// The toolpath module, the formfile module and the tool record sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "collision/fort2c.h"
#include "collision/formfile.h"
#include "collision/toolpath.h"
#include "stores/frames.h"
#include "stores/toolinfo.h"
#include "tests/collision/support_zone.h"

namespace {

using colltest::Zone;

std::string lines(int n, const std::string& line) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Header and record lines are both 36 characters plus CR LF. The fixed-length arithmetic below
// depends on that, so changing the width of one breaks the expected sizes and cut counts.
const std::string kHeader = "     2.000         0         0     0\r\n";  // 38 bytes
const std::string kRecord = "    10.000    20.000    30.000 -1003\r\n";

TEST(Formfile, OpenMeasuresTheRecordLength) {
    Zone zone;
    const std::string name = zone.file("path.res");
    kmrtest::write_file(name, kHeader + lines(10, kRecord));
    int unit = findFreeUnit();
    // Units stay taken until Closedf, whichever test opened them, so expecting 0 here relies on
    // earlier tests in the same process having closed theirs.
    ASSERT_EQ(unit, 0);
    ASSERT_EQ(Opendf(unit, 1, name.c_str(), "%f %f %f %d"), 0);
    EXPECT_EQ(Rlendf(unit), 38);
    // One header and ten records make 11 lines of 38 bytes, 418 in all.
    EXPECT_EQ(formFileSize(unit), 418);
    EXPECT_EQ(findFreeUnit(), 1);
    float x = 0, y = 0, z = 0;
    int code = 0;
    // Record numbers start at 1 and count the header, so record 3 is the second data line. Its
    // values come back in the order of the format given to Opendf.
    ASSERT_EQ(Readdf(unit, 3, &x, &y, &z, &code), 0);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(z, 30);
    EXPECT_EQ(code, -1003);
    ASSERT_EQ(Readdf(unit, 1, &x, &y, &z, &code), 0);  // the header's own fields
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_EQ(code, 0);
    testing::internal::CaptureStdout();
    // The file has only 11 records, so number 40 fails in the read itself with -7, unlike record
    // 0, which is refused with -6 in the next test.
    EXPECT_EQ(Readdf(unit, 40, &x, &y, &z, &code), -7);
    EXPECT_EQ(Closedf(unit), 0);
    EXPECT_EQ(Closedf(unit), -5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Readdf: Cannot read record #40 on unit #0\nClosedf: Unit 0 is not opened\n");
}

TEST(Formfile, RefusalsAndTheirMessages) {
    Zone zone;
    const std::string good = zone.file("good"), three = zone.file("three"), single = zone.file("single"),
                      empty = zone.file("empty");
    kmrtest::write_file(good, kHeader + kRecord);
    kmrtest::write_file(three, "1 2 3\r\n4 5 6\r\n");
    kmrtest::write_file(single, kHeader);
    kmrtest::write_file(empty, "");
    // Unit 2 stays open through the whole table: it provides the busy case, and later the open
    // unit on which record 0 is refused.
    ASSERT_EQ(Opendf(2, 0, good.c_str(), "%f %f %f %d"), 0);
    struct Case {
        int unit;
        std::string name;
        int status;
        std::string message;
    } cases[] = {
        {10, good, -4, "Opendf: invalid logical unit 10\n"},
        {-1, good, -4, "Opendf: invalid logical unit -1\n"},
        {2, good, -1, "Opendf: logical unit 2 is busy\n"},
        {3, zone.file("none"), -2, "Opendf: problem openning " + zone.file("none") + "\n"},
        {3, three, -3, "Opendf: error reading file " + three + ", can't read %f %f %f %d in 1 2 3\r\n\n"},
        {3, single, -7, "Opendf: file " + single + " read error\n"},
        {3, empty, -7, "Opendf: file " + empty + " read error\n"},
    };
    // The three-field file fails because its first line cannot fill four conversions. The message
    // quotes that line with its own CR LF and then adds a newline, hence the doubled ending. A
    // lone header gets the same -7 as an empty file.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Opendf(c.unit, 0, c.name.c_str(), "%f %f %f %d"), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
    // Every refusal after the open gave its unit back.
    EXPECT_EQ(findFreeUnit(), 0);
    // One capture spans all six calls, so their order must match the order of the expected
    // messages.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Rlendf(11), -4);
    EXPECT_EQ(Rlendf(5), -5);
    float v = 0;
    EXPECT_EQ(Readdf(12, 1, &v), -4);
    EXPECT_EQ(Readdf(5, 1, &v), -5);
    EXPECT_EQ(Readdf(2, 0, &v), -6);
    EXPECT_EQ(Closedf(-3), -4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Rlendf: invalid logical unit: 11\nRlendf: Unit 5 is not opened\n"
              "Readdf: invalid logical unit 12\nReaddf: Unit 5 is not opened\n"
              "Readdf: Cannot acces record #0 on unit #2\nClosedf: invalid logical unit -3\n");
    // Unit 2 has to be released first, or the loop that opens every unit would meet it busy and
    // stop with -1.
    EXPECT_EQ(Closedf(2), 0);
    // All ten units busy.
    for (int u = 0; u < kFormUnits; ++u) ASSERT_EQ(Opendf(u, 0, good.c_str(), "%f %f %f %d"), 0);
    EXPECT_EQ(findFreeUnit(), -1);
    for (int u = 0; u < kFormUnits; ++u) EXPECT_EQ(Closedf(u), 0);
}

// The same rule gives the regular rows: ten records are (418 + 2) div 38 - 2 = 9 cuts, and a
// single record is (76 + 2) div 38 - 2 = 0, which still counts as success.
TEST(Toolpath, CountingCuts) {
    Zone zone;
    struct Case {
        std::string bytes;
        int cuts, result;
    } cases[] = {
        {kHeader + lines(10, kRecord), 9, 1},
        {kHeader + kRecord, 0, 1},
        {kHeader, 0, 0},                                   // the first line ends the file
        // Lines of another length are counted by the first one's: (82 + 2) div 10 - 2.
        {"2.0 0 0 0\n" + lines(4, "1.0 2.0 3.0 -1003\n"), 6, 1},
        {"2.0 0\r\n1 2 3 4\r\n", 0, 0},                       // a header of two fields
    };
    for (const Case& c : cases) {
        kmrtest::write_file(zone.file("p.res"), c.bytes);
        // countCuts does not report which unit it takes, so the lowest free one is noted
        // beforehand in order to close it afterwards. The -5 shows that cuts is set to 0 on
        // failure too.
        int cuts = -5, unit = findFreeUnit();
        // Captured only to keep the messages of the refused files out of the test output; the text
        // is dropped.
        testing::internal::CaptureStdout();
        EXPECT_EQ(countCuts(zone.file("p.res"), cuts), c.result) << c.bytes;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(cuts, c.cuts) << c.bytes;
        if (c.result) {
            EXPECT_EQ(Closedf(unit), 0);  // the count leaves its unit open
        }
    }
    int cuts = -5;
    EXPECT_EQ(countCutsOfTool(0, cuts), 0);
}

TEST(Toolpath, WritersAndReaders) {
    Zone zone;
    const std::string name = zone.file("w.res");
    std::FILE* f = createToolpath(name, 2.0f, 1, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(writeToolpathPoint(f, 1.5f, -2.25f, 30), 1);
    // The last argument is the number of decimals: 2 gives 99999.00 here and 1 gives 4.0 in the
    // next record, both in columns of 10. writeToolpathPoint instead uses three decimals and
    // supplies the code -1003 itself.
    EXPECT_EQ(writeToolpathRecord(f, 99999, 99999, 99999, 9999, 2), 1);
    EXPECT_EQ(writeToolpathRecord(f, 4, 5, 6, -1003, 1), 1);
    // Closing flushes the buffered lines; read_file could otherwise see an incomplete file.
    std::fclose(f);
    EXPECT_EQ(kmrtest::read_file(name),
              "     2.000         1         0     0\r\n"
              "     1.500    -2.250    30.000 -1003\r\n"
              "  99999.00  99999.00  99999.00  9999\r\n"
              "       4.0       5.0       6.0 -1003\r\n");
    int flag = -1;
    f = openToolpath(name, flag);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(flag, 1);
    float x, y, z;
    int code;
    // The open has already consumed the header, so the first read returns the first point. The
    // result is the number of fields converted.
    EXPECT_EQ(readToolpathRecord(f, x, y, z, code), 4);
    EXPECT_FLOAT_EQ(y, -2.25f);
    EXPECT_EQ(readToolpathRecordSkip(f, x, y, z, code), 4);  // over the separator
    EXPECT_FLOAT_EQ(x, 4);
    EXPECT_EQ(readToolpathPoint(f, x, y, z), -1);  // end of file
    std::fclose(f);
    f = openToolpathPlain(name);
    ASSERT_NE(f, nullptr);
    float value;
    int i1, i2, i3;
    // Rewinding makes the header read start at the first byte, wherever the open left the
    // position.
    std::rewind(f);
    EXPECT_EQ(readToolpathHeader(f, value, i1, i2, i3), 4);
    EXPECT_FLOAT_EQ(value, 2);
    std::rewind(f);
    EXPECT_EQ(skipToolpathHeader(f), 4);
    // Four fields are converted although only three coordinates come back: the code is read and
    // not handed out.
    EXPECT_EQ(readToolpathPointSkip(f, x, y, z), 4);
    EXPECT_FLOAT_EQ(x, 1.5f);
    std::fclose(f);
    kmrtest::write_file(name, "2.0 1 0\r\n");  // three fields
    // Preset to 5 so that the check proves a refused open resets flag to 0, for a short header as
    // well as for an absent file.
    flag = 5;
    EXPECT_EQ(openToolpath(name, flag), nullptr);
    EXPECT_EQ(flag, 0);
    flag = 5;
    EXPECT_EQ(openToolpath(zone.file("none"), flag), nullptr);
    EXPECT_EQ(flag, 0);
    // Tool n's files.
    f = createToolpathOfTool(4, 2.0f, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // A newly created toolpath holds just the 38-byte header line.
    EXPECT_TRUE(kmrtest::read_file(zone.file("outil4.res")).size() == 38);
    f = openToolpathOfToolFlag(4, flag);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    f = openToolpathOfTool(4);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(openToolpathOfTool(0), nullptr);
    EXPECT_EQ(createToolpathOfTool(-1, 0, 0, 0, 0), nullptr);
}

TEST(Toolpath, ToolRecordFrameAndBox) {
    Zone zone;
    int count = 0, length = 0;
    toolRecordSizes(count, length);
    EXPECT_EQ(count, 140);
    EXPECT_EQ(length, 80);
    // Starts with the wrong size and non-zero values, to show that the reader resizes the record
    // to 140 and clears it.
    std::vector<float> record{7, 7, 7};
    EXPECT_EQ(readToolRecord(record, 3), 1);  // no file: every real 0
    ASSERT_EQ(record.size(), 140u);
    for (float v : record) EXPECT_EQ(v, 0);
    // Position 110 counts from 1, so its value lands in record[109]. The first three arguments
    // appear in record[1] to record[3].
    zone.writeTool(3, 2, 6, {{110, 0.5f}});
    EXPECT_EQ(readToolRecord(record, 3), 1);
    EXPECT_FLOAT_EQ(record[1], 3);
    EXPECT_FLOAT_EQ(record[2], 2);
    EXPECT_FLOAT_EQ(record[3], 6);
    EXPECT_FLOAT_EQ(record[109], 0.5f);

    EXPECT_EQ(loadToolFrame(0), 0);
    EXPECT_EQ(loadToolFrame(5), 0);  // no outil5.mul
    EXPECT_EQ(loadToolFrame(3), 1);
    float scale = 0;
    EXPECT_EQ(readZoneScale(scale), 1);
    EXPECT_FLOAT_EQ(scale, 1);
    std::string name = "untouched";
    EXPECT_EQ(toolpathName(0, name), 0);
    EXPECT_EQ(name, "untouched");
    // Only the name is built: outil3.res does not exist, as the failed open further down shows.
    EXPECT_EQ(toolpathName(3, name), 1);
    EXPECT_EQ(name, zone.file("outil3.res"));

    float box[6] = {};
    EXPECT_EQ(readToolpathBox(3, box), 0);
    int rec = 0;
    // The text lists the three minima and then the three maxima, while the box pairs them by axis:
    // 1.5 2 3 14.5 12 13 becomes 1.5 14.5, 2 12, 3 13.
    toolinf_puts(3, rec, 40, "1.5 2 3 14.5 12 13");
    ASSERT_GT(rec, 0);
    EXPECT_EQ(readToolpathBox(3, box), 1);
    const float expected[6] = {1.5f, 14.5f, 2, 12, 3, 13};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(box[i], expected[i]);

    std::string toolpath;
    int cuts = -1;
    std::vector<float> r;
    float partBox[6];
    testing::internal::CaptureStdout();
    // An absent toolpath is not a failure: the open prints its message, cuts becomes 0 and the
    // call still returns 1. Tool 5, which has no frame file, makes it return 0.
    EXPECT_EQ(loadToolAndPart(3, toolpath, cuts, r, partBox, scale), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Opendf: problem openning " + zone.file("outil3.res") + "\n");
    EXPECT_EQ(toolpath, zone.file("outil3.res"));
    EXPECT_EQ(cuts, 0);
    EXPECT_EQ(loadToolAndPart(5, toolpath, cuts, r, partBox, scale), 0);
}

TEST(Toolpath, FrameOneIntoTheComputationFrame) {
    Zone zone;
    float x = 1, y = 2, z = 3;
    // Without the frame the call returns -1 and leaves the coordinates as they were.
    EXPECT_EQ(pointFrameToCalc(x, y, z), -1);  // no computation frame yet
    EXPECT_FLOAT_EQ(x, 1);
    // Holds two 4 x 4 matrices, forward in 0 to 15 and inverse from 16. Index 5 * i walks each
    // diagonal, and the translation starts at element 12. Both halves are filled by hand and must
    // stay inverse to each other.
    float m[32] = {};
    for (int i = 0; i < 4; ++i) m[5 * i] = m[16 + 5 * i] = 1;
    m[12] = 10;       // CALCUL's forward matrix moves by (10, 0, 0)
    m[16 + 12] = -10;
    ASSERT_EQ(frame_set(kFrameCalcul, m), 0);
    float xo, yo, zo;
    // Going into the computation frame applies the inverse matrix: 1 - 10 = -9. The way back
    // applies the forward one: -9 + 10 = 1.
    EXPECT_EQ(pointFrameToCalc(1, 2, 3, xo, yo, zo), 0);
    EXPECT_FLOAT_EQ(xo, -9);
    Point3 p(-9, 2, 3);
    EXPECT_EQ(pointCalcToFrame(p), 0);
    EXPECT_FLOAT_EQ(p.x, 1);
    EXPECT_EQ(vectorFrameToCalc(1, 2, 3, xo, yo, zo), 0);
    EXPECT_FLOAT_EQ(xo, 1);  // vectors do not move
    Point3 v(1, 0, 0);
    EXPECT_EQ(vectorCalcToFrame(v), 0);
    EXPECT_EQ(vectorFrameToCalc(v), 0);
    float a = 5, b = 0, c = 0;
    EXPECT_EQ(pointCalcToFrame(a, b, c), 0);
    EXPECT_FLOAT_EQ(a, 15);
    EXPECT_EQ(vectorCalcToFrame(1, 1, 1, xo, yo, zo), 0);
    // The remaining calls cover the other overloads, in place and with separate outputs; only
    // their status is checked.
    EXPECT_EQ(pointFrameToCalc(p), 0);
    EXPECT_EQ(vectorFrameToCalc(a, b, c), 0);
    EXPECT_EQ(pointCalcToFrame(1, 1, 1, xo, yo, zo), 0);
    EXPECT_EQ(vectorCalcToFrame(a, b, c), 0);
}

} // namespace
