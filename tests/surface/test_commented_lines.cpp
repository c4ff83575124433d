// Commented kmr lines: the writers' bytes, the pending comment, the readers
// that skip "#" lines, and their read errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/recio.h"
#include "surface/commented_lines.h"
#include "tests/surface/support_kmr.h"

namespace {

// Shared by all tests here, so each must close it before the next opens it. It also fixes the name
// unit31.kmr that the death tests look for.
constexpr int kUnit = 31;

// Runs `write` on a new file opened on kUnit and returns the file's bytes.
template <class F>
std::string written(F write) {
    kmrtest::TempDir dir;
    std::string path = dir.file("lines.kmr");
    EXPECT_EQ(rt::open(kUnit, path), rt::kOk);
    write();
    // Closed before the read, so that everything written has reached the file.
    EXPECT_EQ(rt::close(kUnit), rt::kOk);
    return kmrtest::read_file(path);
}

TEST(CommentedLines, WritersLayOutTheirFieldsAndThePendingComment) {
    // The lambdas capture nothing, kUnit being a constant, and so convert to the plain function
    // pointer run.
    struct Case {
        const char* what;
        std::string (*run)();
        const char* bytes;
    };
    // The expected bytes fix column widths, signs and the \r\n end. Without a pending comment the
    // line still keeps the blank after its last field.
    const Case cases[] = {
        {"sdwsep", [] { return written([] { sdwcom("polyline"); EXPECT_EQ(sdwsep(kUnit, 5, 1, 22, 1.5f), 1); }); },
         "    5     1  22    1.50 * (polyline)\r\n"},
        {"sdwse4 without comment", [] { return written([] { EXPECT_EQ(sdwse4(kUnit, 4, 2, 6, -3.25f), 1); }); },
         "   4   2   6     -3.25 * \r\n"},
        {"sdwni", [] { return written([] { sdwcom("n d"); EXPECT_EQ(sdwni(kUnit, 1, -20, 300), 1); }); },
         "     1   -20   300 (n d)\r\n"},
        {"sdwnr", [] { return written([] { sdwcom("r"); EXPECT_EQ(sdwnr(kUnit, 1.5f), 1); }); },
         "  0.15000000000000E+01 (r)\r\n"},
        {"sdwnr four", [] { return written([] { EXPECT_EQ(sdwnr(kUnit, 0.5f, -2.0f, 0.0f, 100.0f), 1); }); },
         "  0.50000000000000E+00 -0.20000000000000E+01  0.00000000000000E+00  0.10000000000000E+03 \r\n"},
        {"sdwnd", [] {
             return written([] {
                 // Doubles are written with 18 digits against 14 for floats, which is why 0.1
                 // shows the trailing 06 of its binary value.
                 const double v[2] = {0.1, -2.0};
                 sdwcom("xy");
                 EXPECT_EQ(sdwnd(kUnit, v, 2), 1);
             });
         },
         "  0.100000000000000006E+00 -0.200000000000000000E+01 (xy)\r\n"},
        {"every line clears the comment", [] {
             return written([] {
                 // The comment is set once for two lines: only the first may carry it.
                 sdwcom("first");
                 EXPECT_EQ(sdwni(kUnit, 7), 1);
                 EXPECT_EQ(sdwni(kUnit, 8), 1);
             });
         },
         "     7 (first)\r\n     8 \r\n"},
        {"a long comment is cut to 30", [] {
             return written([] {
                 // The limit of 30 includes the parentheses: 26 letters and the digits 01 make 28
                 // characters, plus 2.
                 sdwcom("abcdefghijklmnopqrstuvwxyz0123456789   ");
                 EXPECT_EQ(sdwni(kUnit, 1), 1);
             });
         },
         "     1 (abcdefghijklmnopqrstuvwxyz01)\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.bytes) << c.what;
}

// A comment must not survive a failed write, or it would turn up on the next line of some other
// file. The second write, on a proper file, shows that "lost" is gone.
TEST(CommentedLines, AWriterOnAUnitWithoutFileReturnsZeroAndDropsTheComment) {
    sdwcom("lost");
    // Makes sure that no earlier test left the unit open, since the result 0 below depends on it.
    EXPECT_FALSE(rt::is_connected(kUnit));
    EXPECT_EQ(sdwsep(kUnit, 1, 1, 6, 0.0f), 0);
    EXPECT_EQ(written([] { EXPECT_EQ(sdwni(kUnit, 3), 1); }), "     3 \r\n");
}

TEST(CommentedLines, ReadersSkipHashLinesAndReadWhatTheWritersWrote) {
    kmrtest::TempDir dir;
    std::string path = dir.file("round.kmr");
    ASSERT_EQ(rt::open(kUnit, path), rt::kOk);
    // The "#" lines are written directly, because the comment of the sdw writers goes in
    // parentheses at the end of a data line. They stand before the header, twice in a row before
    // the integers, and not at all before the reals.
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "# a curve of the test"), rt::kOk);
    sdwcom("header");
    ASSERT_EQ(sdwsep(kUnit, 3, 1, 9, 0.25f), 1);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "#"), rt::kOk);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "# degree"), rt::kOk);
    ASSERT_EQ(sdwni(kUnit, 2, -4), 1);
    const float reals[3] = {1.25f, -0.001f, 12345.5f};
    sdwcom("point");
    ASSERT_EQ(sdwnr(kUnit, reals, 3), 1);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);

    // The text is copied to unit31.kmr in the same directory and read from there; round.kmr is
    // already closed, so the unit is free.
    kmrtest::UnitFile f(dir, kUnit, kmrtest::read_file(path));
    int c1 = 0, c2 = 0, type = 0, eof = 0;
    float value = 0;
    sdrsep(kUnit, c1, c2, type, value, eof);
    EXPECT_EQ(eof, 0);
    EXPECT_EQ(c1, 3);
    EXPECT_EQ(c2, 1);
    EXPECT_EQ(type, 9);
    EXPECT_FLOAT_EQ(value, 0.25f);
    int ints[2] = {0, 0};
    sdrni(kUnit, ints, 2);
    EXPECT_EQ(ints[0], 2);
    EXPECT_EQ(ints[1], -4);
    float back[3] = {0, 0, 0};
    sdrnr(kUnit, back, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back[k], reals[k]);   // 14 digits keep every float
    // Nothing is left after the reals, and a header read reports that through eof instead of
    // stopping the program.
    sdrsep(kUnit, c1, c2, type, value, eof);
    EXPECT_EQ(eof, 1);
}

TEST(CommentedLines, OnlyHashLinesLeftIsTheEndOfTheFile) {
    kmrtest::TempDir dir;
    kmrtest::UnitFile f(dir, kUnit, "# one\n#two\n");
    int c1 = 0, c2 = 0, type = 0, eof = 0;
    float value = 0;
    // The reader passes over both lines, with or without a blank after "#", and then meets the
    // end, which must count as a normal end and not as a read error.
    sdrsep(kUnit, c1, c2, type, value, eof);
    EXPECT_EQ(eof, 1);
}

TEST(CommentedLinesDeath, ReadErrorsShowTheFileAndTheLine) {
    // The message must quote the line that failed, not the "#" line skipped before it. The pieces
    // (.|\n)* let other output stand between the parts that matter.
    struct Case {
        const char* text;
        int what;   // 0 header, 1 integers, 2 reals
        const char* message;
    };
    const Case cases[] = {
        {"# c\n 1 2 x 0 * (h)\n", 0, "line=\\[ 1 2 x 0 \\* \\(h\\)\\]\"?\n(.|\n)*Fatal error in sdrsep(.|\n)*Erreur de lecture"},
        {"#\n 1 x 3\n", 1, "line=\\[ 1 x 3\\](.|\n)*Fatal error in sdrni(.|\n)*erreur de lecture de 3 entiers"},
        {"# last\n 1.5 x 2.5\n", 2, "line=\\[ 1.5 x 2.5\\](.|\n)*Fatal error in sdrnr(.|\n)*erreur de lecture de 3 reels"},
    };
    for (const Case& c : cases) {
        kmrtest::TempDir dir;
        // The block runs in a child process, whose standard output is joined to standard error
        // because only the latter is matched. The fatal error exits with code 0, so the code alone
        // proves little and the message is the real check. A reader that returned normally would
        // fail the test.
        EXPECT_EXIT(
            {
                dup2(2, 1);
                kmrtest::UnitFile f(dir, kUnit, c.text);
                int v[4];
                float r[3];
                float value;
                int eof;
                if (c.what == 0) sdrsep(kUnit, v[0], v[1], v[2], value, eof);
                if (c.what == 1) sdrni(kUnit, v, 3);
                if (c.what == 2) sdrnr(kUnit, r, 3);
            },
            ::testing::ExitedWithCode(0), std::string("file \"[^\"]*unit31.kmr\" ") + c.message)
            << c.text;
    }
}

// Two of three reals are there when the file ends. Unlike sdrsep, sdrnr has no eof argument to
// report this, so it ends the program with the same message as for an unreadable number.
TEST(CommentedLinesDeath, EndOfFileInsideNumbersStops) {
    kmrtest::TempDir dir;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            kmrtest::UnitFile f(dir, kUnit, "# last\n 1.5 2.5\n");
            float r[3];
            sdrnr(kUnit, r, 3);
        },
        ::testing::ExitedWithCode(0), "Fatal error in sdrnr(.|\n)*erreur de lecture de 3 reels");
}

} // namespace
