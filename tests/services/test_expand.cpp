// Name expansion: references, escapes, undefined names, separators, sizes.
#include "services/environment.h"
#include "services/expand.h"
#include "tests/services/svcmore_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test starts with the same names, drawn from two sources: the text given to minimal_home and
// the process environment. The values are chosen so that one lookup shows one rule, such as
// nesting, self-reference, separators or the exact size limit. A changed value here alters the
// expected texts in the table below.
class ExpandTest : public svctest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // SetUp puts neither FROMCFG nor LIST in the environment, so the row "$FROMCFG/?LIST"
        // shows that both kinds of reference fall back to these sections.
        minimal_home("[var]\nFROMCFG = cfg\n[path]\nLIST = c1;c2\n");
        svctest::set_env("A", "va");
        // The value holds a reference of its own, so one replacement is not enough: $B becomes
        // $A/vb, and then va/vb.
        svctest::set_env("B", "$A/vb");
        // The backslash separates the two functions: path expansion turns it into a slash, while
        // plain expansion keeps it.
        svctest::set_env("KMRZONE", "/zones\\z1");
        // Each replacement would bring $SELF back with another x in front. The expansion has to
        // give up, and the table expects -31 with the field unchanged.
        svctest::set_env("SELF", "x$SELF");
        svctest::set_env("LONG", "abcdefgh");
        // A path reference appends PATH to its name, so ?X reads XPATH. A bare ? reads PATH
        // itself, whose colons come out as semicolons.
        svctest::set_env("XPATH", "d1;d2");
        svctest::set_env("PATH", "/usr/bin:/bin");
    }
};

struct Case {
    const char* input;
    int size;
    const char* expected;  // the field's text afterwards
    int status;
    bool path;             // expand_path_buffer instead of expchaine
};

// Builds a blank-filled field of exactly c.size characters, expands it in place and returns the
// text without trailing blanks. The input must not be longer than c.size, because the copy does
// not check it. The expected text and status in the case are not read here; comparing is left to
// the caller.
std::string run_case(const Case& c, int& status) {
    std::string field(static_cast<std::size_t>(c.size), ' ');
    std::memcpy(field.data(), c.input, std::strlen(c.input));
    if (c.path)
        expand_path_buffer(field.data(), status, c.size);
    else
        expchaine(field.data(), status, c.size);
    EXPECT_EQ(field.size(), static_cast<std::size_t>(c.size));
    // For an all-blank field the search returns npos, and adding 1 wraps it to 0, which gives the
    // empty string.
    return field.substr(0, field.find_last_not_of(' ') + 1);
}

TEST_F(ExpandTest, TableOfCases) {
    // The result must leave at least one blank in the field. With size 4, "x$A" gives the 3
    // characters "xva" and passes, but "xy$A" would need all 4 and yields -32. Rows with -31 or
    // -32 expect the input back unchanged, so a failed expansion must not leave half-replaced
    // text. A doubled $ or ? stands for the single character.
    const Case cases[] = {
        {"$KMRZONE/x.dat", 64, "/zones/z1/x.dat", 0, true},
        {"$KMRZONE/x.dat", 64, "/zones\\z1/x.dat", 0, false},
        {"$(A)b", 64, "vab", 0, false},
        {"${A}b", 64, "vab", 0, false},
        {"$A.txt", 64, "va.txt", 0, false},
        {"cost$$", 64, "cost$", 0, false},
        {"what??", 64, "what?", 0, false},
        {"$(A", 64, "$(A", -31, false},
        {"?{X", 64, "?{X", -31, false},
        {"$B", 64, "va/vb", 0, false},
        {"?X/f", 64, "d1;d2/f", 0, false},
        {"?(X)", 64, "d1;d2", 0, false},
        {"?/", 64, "/usr/bin;/bin/", 0, false},  // PATH as a path list
        {"$FROMCFG/?LIST", 64, "cfg/c1;c2", 0, false},
        {"c:/a//b/./c", 64, "c:/a/b/c", 0, true},
        {"a//.\\b", 64, "a/b", 0, true},
        {"a/././b/.", 64, "a/b/.", 0, true},
        {"a/.b", 64, "a/.b", 0, true},
        {"abcdefghi", 10, "abcdefghi", 0, false},
        {"abcdefghij", 10, "abcdefghij", -32, false},
        {"x$A", 4, "xva", 0, false},
        {"xy$A", 4, "xy$A", -32, false},
        {"$LONG$$", 9, "$LONG$$", -32, false},
        {"$LONG", 9, "abcdefgh", 0, false},
        {"$SELF", 64, "$SELF", -31, false},
        {"   ", 8, "", 0, false},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that fails to set the status is noticed.
        int status = 99;
        testing::internal::CaptureStderr();
        std::string got = run_case(c, status);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected) << c.input;
        EXPECT_EQ(status, c.status) << c.input;
    }
}

TEST_F(ExpandTest, UndefinedNamesAreReplacedAndReported) {
    int status = 0;
    testing::internal::CaptureStderr();
    Case c{"x$NOPE/?NOLIST", 64, "", 0, false};
    std::string got = run_case(c, status);
    std::string err = testing::internal::GetCapturedStderr();
    // An undefined name does not stop the expansion: both references are replaced and reported,
    // and -43 is returned with the finished text.
    EXPECT_EQ(got, "xUndefined_NOPE/Undefined_NOLIST");
    EXPECT_EQ(status, -43);
    EXPECT_NE(err.find("Undefined variable : '$NOPE'"), std::string::npos) << err;
    EXPECT_NE(err.find("Undefined path : '?NOLIST'"), std::string::npos) << err;

    // KMRNULL sets the replacement for undefined names. A $ in it stands for the name, so NOPE
    // gives <NOPE>; a value without $, such as "none" below, is used as it is.
    svctest::set_env("KMRNULL", "<$>");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_case(Case{"x$NOPE", 64, "", 0, false}, status), "x<NOPE>");
    EXPECT_EQ(status, -43);
    svctest::set_env("KMRNULL", "none");
    EXPECT_EQ(run_case(Case{"x$NOPE", 64, "", 0, false}, status), "xnone");
    testing::internal::GetCapturedStderr();
}

TEST_F(ExpandTest, LongTextsAreShownCut) {
    svctest::set_env("LONG", std::string(11, 'b'));
    std::string input = std::string(80, 'a') + "$LONG$$";
    // The field has 80 + 7 + 5 = 92 characters. The expansion needs 80 + 11 + 1 = 92 as well,
    // which leaves no blank at the end and gives -32.
    std::string field = input + "     ";
    int status = 0;
    testing::internal::CaptureStderr();
    expchaine(field.data(), status, static_cast<int>(field.size()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -32);
    EXPECT_NE(err.find(" expchaine(" + std::string(80, 'a') + "...) : buffer too small !"), std::string::npos)
        << err;
    // The cut starts at 81 characters; a text of exactly 80 is shown whole, without dots.
    EXPECT_EQ(shown_text(std::string(81, 'b')), std::string(80, 'b') + "...");
    EXPECT_EQ(shown_text(std::string(80, 'b')), std::string(80, 'b'));
}

TEST_F(ExpandTest, TerminatedAndFixedLengthAdapters) {
    // The zero-terminated form needs two places beyond the text: with size 10 it takes 8
    // characters and refuses 9 with -42, leaving the text as it was.
    char text[32] = "12345678";
    EXPECT_EQ(expand_path(text, 10), 0);
    char nine[32] = "123456789";
    EXPECT_EQ(expand_path(nine, 10), -42);
    EXPECT_STREQ(nine, "123456789");
    char z[128] = "$KMRZONE//x";
    EXPECT_EQ(expand_path128(z), 0);
    EXPECT_STREQ(z, "/zones/z1/x");
    char s[64] = "$KMRZONE//x";
    EXPECT_EQ(expand_string(s, 64), 0);
    EXPECT_STREQ(s, "/zones\\z1//x");

    char field[12];
    int status = 0;
    expand_path_f("$A//b      ", field, 12, status);
    EXPECT_EQ(status, 0);
    // The fixed-length form fills the output with blanks and is compared by length, since no
    // terminating zero is expected.
    EXPECT_EQ(std::string(field, 12), "va/b        ");
    // The filler shows that a text too long for the output, here 13 characters for 12, leaves the
    // output untouched.
    std::memset(field, '#', sizeof field);
    expand_path_f("0123456789abc", field, 12, status);
    EXPECT_EQ(status, -32);
    EXPECT_EQ(std::string(field, 12), std::string(12, '#'));
    expand_string_f("$A//b", field, 12, status);
    EXPECT_EQ(std::string(field, 12), "va//b       ");
}

TEST_F(ExpandTest, PathExistsF) {
    svctest::write_file(path("here.txt"), "x");
    svctest::set_env("DIR", dir_);
    int status = 99;
    path_exists_f("$DIR//here.txt   ", status);
    EXPECT_EQ(status, 0);
    path_exists_f("$DIR/missing.txt", status);
    EXPECT_EQ(status, -21);
    // Expansion errors come back in place of the -21 for a missing file, so a caller can tell a
    // bad name from an absent one.
    path_exists_f(std::string(130, 'a'), status);
    EXPECT_EQ(status, -32);
    path_exists_f("$(DIR", status);
    EXPECT_EQ(status, -31);
}

} // namespace
