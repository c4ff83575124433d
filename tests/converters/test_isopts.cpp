// isopts as a process: its dialogue, the point list it writes, its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "collision/toolpath.h"
#include "converters/iso_points.h"
#include "platform/recio.h"
#include "tests/converters/support_run.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kBanner =
    "\n\n Interface  iso --> outil.res ()\n -------------------------------\n\n";
const std::string kInputPrompt = " Input file name BLOCK [quit] : ";
const std::string kOutputPrompt = " Output file name [quit] : ";
const std::string kScalePrompt = "Enter scale value (1 for mm 25.4=inches ..) ?\n";
const std::string kHeader = "  99999.00         0         0     0\r\n"
                            "  99999.00  99999.00  99999.00 -1004\r\n";
const std::string kSeparator = "  99999.00  99999.00  99999.00  9999\r\n";

// One point record built by hand: three F10.2 fields and the code in I6.
std::string record(double x, double y, double z, int code = -1003) {
    char b[64];
    std::snprintf(b, sizeof b, "%10.2f%10.2f%10.2f%6d\r\n", x, y, z, code);
    return b;
}

struct Translation {
    RunResult run;
    std::string list;
    bool written = false;
};

Translation translate(const std::string& program, const std::string& scale = "1") {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("prog.ngc"), program);
    Translation t;
    t.run = run_program("converters/isopts", {}, dir.path(), "prog.ngc\nprog.res\n" + scale + "\n");
    t.written = std::filesystem::exists(dir.file("prog.res"));
    t.list = kmrtest::read_file(dir.file("prog.res"));
    return t;
}

TEST(Isopts, AG9BlockAtScale2GivesABreakAndItsLastPosition) {
    Translation t = translate("G9 X1 Y2 Z3\nG9 X4 Y5 Z6\nG1 X7\n", "2");
    EXPECT_EQ(t.run.status, 0);
    EXPECT_EQ(t.run.out, kBanner + kInputPrompt + "\n" + kOutputPrompt + kScalePrompt +
                             "    2.000000    \nTranslation complete\n");
    EXPECT_EQ(t.list, kHeader + kSeparator + record(8, 10, 12) + record(14, 10, 12) + kSeparator);
}

TEST(Isopts, WordsAndModalValues) {
    struct Case { const char* name; const char* program; std::string points; };
    const Case cases[] = {
        {"modal X", "G1 X10 Y20 Z5\nX15\n", record(10, 20, 5) + record(15, 20, 5) + kSeparator},
        {"Z not yet known", "G0 X10 Y20\nZ5\n", record(10, 20, 5) + kSeparator},
        {"a feed alone moves", "G1 X1 Y2 Z3\nF200\n", record(1, 2, 3) + record(1, 2, 3) + kSeparator},
        {"blank inside a number", "G1 X1 0 Y2 Z3\n", record(10, 2, 3) + kSeparator},
        {"comment skipped whole", "G1 X1 Y2 Z3\n(COMMENT X5)\nX6\n", record(1, 2, 3) + record(6, 2, 3) + kSeparator},
        {"bracket skipped", "G1 X1 Y2 Z3\n#1=[2] X7\n", record(1, 2, 3) + kSeparator},
        {"lower case is no word", "G1 X1 Y2 Z3\nx10\n", record(1, 2, 3) + kSeparator},
        {"first X counts", "G1 X1 Y2 Z3 X9\n", record(1, 2, 3) + kSeparator},
        {"letter inside a word", "G1 X1 Y2 Z3\nMSG5 X4\n", record(1, 2, 3) + record(4, 2, 3) + kSeparator},
        {"signs and points", "G1 X+1.5 Y-2 Z.5\n", record(1.5, -2, 0.5) + kSeparator},
        {"no move without axis word", "G1 X1 Y2 Z3\nM3 S1000\nG1\n", record(1, 2, 3) + kSeparator},
        {"G9 block ended by a line without move",
         "G1 X1 Y2 Z3\nG9 X4\nG9 Y5\nM5\nG0\n", record(1, 2, 3) + kSeparator + record(4, 5, 3) + kSeparator},
        // The program ends inside a G9 block: its last position is written,
        // with no separator after it.
        {"ends inside a G9 block", "G1 X1 Y2 Z3\nG9 X4\nG9 Z8\n", record(1, 2, 3) + kSeparator + record(4, 2, 8)},
        {"empty program", "", kSeparator},
    };
    for (const Case& c : cases) {
        Translation t = translate(c.program);
        EXPECT_EQ(t.run.status, 0) << c.name;
        EXPECT_EQ(t.list, kHeader + c.points) << c.name;
    }
}

TEST(Isopts, LongLinesAreCutAt80Characters) {
    std::string line = "G1 X1 Y2 Z3";
    line.resize(79, ' ');
    Translation t = translate(line + "X45\n" + line + "     X5\n");
    EXPECT_EQ(t.list, kHeader + record(1, 2, 3) + record(1, 2, 3) + kSeparator);
}

TEST(Isopts, DialogueQuitsAndAsksAgain) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("p.ngc"), "G1 X1 Y2 Z3\n");
    // A blank answer quits at once.
    RunResult quit = run_program("converters/isopts", {}, dir.path(), "\n");
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.out, kBanner + kInputPrompt);
    // End of input quits too.
    EXPECT_EQ(run_program("converters/isopts", {}, dir.path(), "").out, kBanner + kInputPrompt);
    // A missing input file is asked again; a blank output name quits.
    RunResult again = run_program("converters/isopts", {}, dir.path(), "none.ngc\np.ngc\n \n");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, kBanner + kInputPrompt + "File not found\n" + kInputPrompt + "\n" + kOutputPrompt);
    // An output that cannot be opened shows its 64-character field.
    std::string bad = dir.path() + "/no/such/dir/out.res";
    std::string field = bad;
    field.resize(64, ' ');
    RunResult refused = run_program("converters/isopts", {}, dir.path(), "p.ngc\n" + bad + "\n\n");
    EXPECT_EQ(refused.out, kBanner + kInputPrompt + "\n" + kOutputPrompt + "Erreur d'ouverture du fichier\"" +
                               field + "\"\n\n" + kOutputPrompt);
}

TEST(Isopts, AnExistingOutputIsReplacedAndNamesAreUsedAsTyped) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("p.ngc"), "G1 X1 Y2 Z3\n");
    kmrtest::write_file(dir.file("$HOME.res"), std::string(500, 'x'));
    RunResult r = run_program("converters/isopts", {}, dir.path(), "p.ngc\n$HOME.res\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kmrtest::read_file(dir.file("$HOME.res")), kHeader + record(1, 2, 3) + kSeparator);
}

TEST(Isopts, FailuresEndThroughTheRuntimeOrAreReported) {
    // A number the "(F20.0)" read refuses.
    Translation bad = translate("G1 X1 Y2 Z3\nG X5\n");
    EXPECT_EQ(bad.run.status, 1);
    EXPECT_NE(bad.run.err.find("Run-time error"), std::string::npos);
    EXPECT_EQ(bad.run.out.find("Translation complete"), std::string::npos);
    // A number of more than 19 characters (its point included) is refused
    // too; 19 are read.
    Translation longest = translate("G1 X1 Y2 Z0000000000000012.50\n");
    EXPECT_EQ(longest.run.status, 0);
    EXPECT_EQ(longest.list, kHeader + record(1, 2, 12.5) + kSeparator);
    EXPECT_EQ(translate("G1 X1 Y2 Z00000000000000012.50\n").run.status, 1);
    EXPECT_EQ(translate("G1 X1 Y2 Z1234567890123456789\n").run.status, 1);
    // A scale that is not a number.
    Translation scale = translate("G1 X1 Y2 Z3\n", "abc");
    EXPECT_EQ(scale.run.status, 1);
    EXPECT_NE(scale.run.err.find("Run-time error"), std::string::npos);
    // A read error of the program is reported, not taken for its end.
    kmrtest::TempDir dir;
    RunResult r = run_program("converters/isopts", {}, dir.path(), "/proc/self/mem\nout.res\n1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(" Read error in the ISO program \"/proc/self/mem\""), std::string::npos);
    EXPECT_EQ(r.out.find("Translation complete"), std::string::npos);
    EXPECT_EQ(kmrtest::read_file(dir.file("out.res")), kHeader);
}

// The output file: an existing file is deleted and the name opened again as
// a new file; a file that cannot be deleted, or a new file that cannot be
// opened, is reported and the name asked again. /proc/self/comm is a file
// any process may open for writing but never remove.
constexpr const char* kUndeletable = "/proc/self/comm";

TEST(IsoptsOutputFile, AFileThatCannotBeDeletedIsReportedAndTheNameAskedAgain) {
    int fd = ::open(kUndeletable, O_RDWR);
    if (fd < 0) GTEST_SKIP() << kUndeletable << " cannot be opened for writing here";
    ::close(fd);
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("p.ngc"), "G1 X1 Y2 Z3\n");
    RunResult r = run_program("converters/isopts", {}, dir.path(),
                              "p.ngc\n" + std::string(kUndeletable) + "\nout.res\n1\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kInputPrompt + "\n" + kOutputPrompt + "Erreur d'effacement du fichier\n" + "\n" +
                         kOutputPrompt + kScalePrompt + "    1.000000    \nTranslation complete\n");
    EXPECT_EQ(kmrtest::read_file(dir.file("out.res")), kHeader + record(1, 2, 3) + kSeparator);
}

// The regular expression that matches `text` as it stands.
std::string literally(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

TEST(IsoptsOutputFileDeath, ANewFileThatCannotBeOpenedIsReportedAndTheNameAskedAgain) {
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("p.ngc"), "G1 X1 Y2 Z3\n");
    kmrtest::write_file(dir.file("out.res"), "an earlier list\n");
    kmrtest::write_file(dir.file("answers"), dir.file("p.ngc") + "\n" + dir.file("out.res") + "\n\n");
    // The input file and the output file as it stands open; the new file is
    // refused. A blank answer then quits.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            if (!std::freopen(dir.file("answers").c_str(), "r", stdin)) std::_Exit(9);
            rt::testing::fail_opens_after(2);
            int ok = 7;
            isofil(kIsoInputUnit, kIsoOutputUnit, ok);
            rt::testing::reset_open_failures();
            std::printf("ok=%d\n", ok);
            std::fflush(stdout);
            std::_Exit(std::filesystem::exists(dir.file("out.res")) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        literally(kBanner + kInputPrompt + "\n" + kOutputPrompt + "Erreur d'ouverture du fichier\n" + "\n" +
                  kOutputPrompt + "ok=0\n"));
}

TEST(Isopts, ACoordinateThatFillsItsFieldIsWrittenAndReadBack) {
    Translation t = translate("G1 X1 Y-9876.54321 Z1\n", "25.4");
    EXPECT_EQ(t.run.status, 0) << t.run.out;
    const std::string point = "     25.40-250864.19     25.40 -1003\r\n";
    EXPECT_EQ(t.list, kHeader + point + kSeparator);
    // collcheck's reader ("%f%f%f%d") takes the three numbers apart.
    kmrtest::TempDir dir;
    kmrtest::write_file(dir.file("t.res"), t.list);
    int flag = -1;
    std::FILE* f = openToolpath(dir.file("t.res"), flag);
    ASSERT_NE(f, nullptr);
    float x = 0, y = 0, z = 0;
    int code = 0;
    ASSERT_EQ(readToolpathRecord(f, x, y, z, code), 4);  // the start marker
    ASSERT_EQ(readToolpathRecord(f, x, y, z, code), 4);
    std::fclose(f);
    EXPECT_FLOAT_EQ(x, 25.4f);
    EXPECT_FLOAT_EQ(y, -250864.19f);
    EXPECT_FLOAT_EQ(z, 25.4f);
    EXPECT_EQ(code, -1003);
    // A full field at the start of the record reads back as well.
    EXPECT_EQ(translate("G1 X1234567.5 Y2 Z3\n").list, kHeader + "1234567.50      2.00      3.00 -1003\r\n" + kSeparator);
}

TEST(Isopts, APointTheListCannotHoldIsNamedAndNoListIsLeft) {
    struct Case {
        const char* name;
        const char* program;
        const char* message;
    };
    const Case cases[] = {
        // 2077777777.00 needs 13 characters: the edit would write asterisks.
        {"thirteen characters", "G1 X1 Y2 Z3\nY2077777777\nX5\n",
         " Coordinate too large for the point list at line 2 of the ISO program: 1.00 2077777792.00 3.00\n"},
        // A positive y that fills its field would run into the x before it:
        // "      9.002077777.00" reads as 9.002077777 and .00.
        {"a full positive y", "G1 X9 Y2 Z3\nY2077777\n",
         " Coordinate too large for the point list at line 2 of the ISO program: 9.00 2077777.00 3.00\n"},
        // The last G9 position, written at the end of its block.
        {"a G9 position", "G1 X1 Y2 Z3\nG9 X-12345678\nG1 X5\n",
         " Coordinate too large for the point list at line 2 of the ISO program: -12345678.00 2.00 3.00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Translation t = translate(c.program);
        EXPECT_EQ(t.run.status, 1);
        EXPECT_NE(t.run.out.find(c.message), std::string::npos) << t.run.out;
        EXPECT_EQ(t.run.out.find("Translation complete"), std::string::npos);
        EXPECT_FALSE(t.written);
    }
    EXPECT_EQ(translate("G1 X1 Y2 Z3\nY99999.9\n", "10").run.status, 0);
}

} // namespace
