/*
 * Checks the helpers that edit, measure and convert text in fixed-length fields filled up with
 * blanks. The editing helpers take a pointer and a length and work in place, so the tests compare
 * the whole field, trailing blanks included. Fields filled with # beforehand show which characters
 * a call writes and which it leaves alone. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console.h"
#include "services/fixtext.h"

namespace {

TEST(FixedText, LenTrimCountsOnlyTheBlankAsFiller) {
    // The tab counts as text, giving 2 + 1 = 3; only the blanks after it are dropped.
    EXPECT_EQ(len_trim(std::string("ab\t   ")), 3);
    EXPECT_EQ(len_trim(std::string("      ")), 0);
    EXPECT_EQ(len_trim(std::string("")), 0);
    EXPECT_EQ(len_trim(std::string(" a b ")), 4);
}

TEST(FixedText, UpperCaseStopsAtTheLastNonBlank) {
    // Only a to z change: the brace, which directly follows z in ASCII, and the byte above 127
    // stay as they are.
    std::string f = "abz{ \xe9q  ";
    text_upper(&f[0], static_cast<int>(f.size()));
    EXPECT_EQ(f, "ABZ{ \xe9Q  ");
    char c = 0;
    char_upper(c, 'm');
    EXPECT_EQ(c, 'M');
    char_upper(c, '1');
    EXPECT_EQ(c, '1');
}

TEST(FixedText, ShiftLeftAndLeftAdjust) {
    struct Case {
        const char* in;
        int start, n;
        const char* out;
    };
    // Positions count from 1. Start 3 with n = 2 removes "cd", moves "efgh" left and fills two
    // blanks at the end. When n reaches past the end, as with start 7 and n = 5, the rest of the
    // field is blanked. Zero or a negative n changes nothing.
    const Case cases[] = {
        {"abcdefgh", 3, 2, "abefgh  "},
        {"abcdefgh", 1, 8, "        "},
        {"abcdefgh", 7, 5, "abcdef  "},
        {"abcdefgh", 2, 0, "abcdefgh"},
        {"abcdefgh", 2, -3, "abcdefgh"},
    };
    for (const Case& c : cases) {
        std::string f = c.in;
        text_shift_left(&f[0], static_cast<int>(f.size()), c.start, c.n);
        EXPECT_EQ(f, c.out) << c.in << " " << c.start << " " << c.n;
    }
    std::string f = "   abc   ";
    left_adjust(&f[0], 9);
    EXPECT_EQ(f, "abc      ");
    // A field without any text has nothing to move to the front and must come back as it was.
    std::string blank(6, ' ');
    left_adjust(&blank[0], 6);
    EXPECT_EQ(blank, "      ");
}

TEST(FixedText, RemoveBlanksKeepsAtMost200Characters) {
    std::string f = "a b  c  ";
    int count = -1;
    remove_blanks(&f[0], static_cast<int>(f.size()), count);
    EXPECT_EQ(f, "abc     ");
    EXPECT_EQ(count, 3);

    std::string longer;
    // This makes 500 characters, 250 of them x. The first 200 are kept, the other 50 are lost, and
    // the remaining 300 places are blanked.
    for (int i = 0; i < 250; ++i) longer += "x ";
    remove_blanks(&longer[0], static_cast<int>(longer.size()), count);
    EXPECT_EQ(count, 200);
    EXPECT_EQ(longer, std::string(200, 'x') + std::string(300, ' '));
}

TEST(FixedText, IntegerWidthsAndTexts) {
    struct Case {
        int value;
        char width;
        const char* text;
    };
    // The width counts the sign and stops at 9, so ten-character numbers also give '9'. The text
    // field holds 10 characters; the smallest int needs 11 and becomes asterisks. 16777217 is the
    // first whole number a float cannot hold, so it would come out wrong if the conversion went
    // through one.
    const Case cases[] = {
        {0, '1', "0         "},          {-12, '3', "-12       "},
        {7, '1', "7         "},          {123456789, '9', "123456789 "},
        {-99999999, '9', "-99999999 "},  {1234567890, '9', "1234567890"},
        {-123456789, '9', "-123456789"}, {16777217, '8', "16777217  "},
        {-2147483647 - 1, '9', "**********"},
    };
    for (const Case& c : cases) {
        char w = 0;
        int_width_char(w, c.value);
        EXPECT_EQ(w, c.width) << c.value;
        char text[kIntTextLength];
        int_to_text(text, c.value);
        EXPECT_EQ(std::string(text, kIntTextLength), c.text) << c.value;
    }
    EXPECT_EQ(is_digit('0'), 1);
    EXPECT_EQ(is_digit('9'), 1);
    EXPECT_EQ(is_digit('a'), 0);
    EXPECT_EQ(is_digit(' '), 0);
}

TEST(FixedText, NumberRecognition) {
    struct Case {
        const char* text;
        int with_fraction;
        int expected;
    };
    // Blanks may surround a number but not split it, and a sign must come first. Points and
    // exponents count only when with_fraction is set, with D accepted like E. At least one digit
    // is needed before the exponent, yet the exponent itself may lack digits, as in "1e-".
    const Case cases[] = {
        {"  123  ", 0, 1},  {"-5", 0, 1},      {"+5", 0, 1},      {"5-", 0, 0},
        {"1.5", 0, 0},      {"1.5", 1, 1},     {"-1.5e+3", 1, 1}, {"2D-4", 1, 1},
        {"1e5", 0, 0},      {".5", 1, 1},      {"5.", 1, 1},      {"1.2.3", 1, 0},
        {"1e2e3", 1, 0},    {".5", 1, 1},      {"1 2", 0, 0},     {"", 0, 0},
        {"   ", 1, 0},      {".", 1, 0},       {"-", 1, 0},       {"+", 0, 0},
        {"1E5.0", 1, 0},    {"12a", 0, 0},     {"1e-", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_number(c.text, c.with_fraction), c.expected) << '"' << c.text << "\" " << c.with_fraction;
    // Only the first 80 characters count.
    EXPECT_EQ(is_number(std::string(80, '1') + "x", 0), 1);
}

TEST(FixedText, HexadecimalDigits) {
    EXPECT_EQ(hex_to_int("ff"), 255);
    EXPECT_EQ(hex_to_int("1A2b   "), 0x1a2b);
    EXPECT_EQ(hex_to_int("0000000c"), 12);
    // Eight digits fill all 32 bits, so the value wraps to a negative int instead of being
    // refused.
    EXPECT_EQ(hex_to_int("ffffffff"), -1);
    EXPECT_EQ(hex_to_int(""), 0);
    // Not rejected: "G" counts 16.
    EXPECT_EQ(hex_to_int("1G"), 16 + 16);
}

TEST(FixedText, SplitWordsIntoFields) {
    // One field more than the maximum is allocated, so that a write past the third word would
    // show.
    std::vector<char> words(4 * 5, '#');
    const int n = split_words("  one two   threes x ", 3, words.data(), 5);
    EXPECT_EQ(n, 3);
    // Each word gets 5 columns without a separator: "threes" is cut to "three", and the fourth
    // word is dropped and not counted.
    EXPECT_EQ(std::string(words.data(), 15), "one  two  three");
    EXPECT_EQ(std::string(words.data() + 15, 5), "#####");   // beyond the maximum: untouched

    std::vector<char> more(3 * 4, '#');
    EXPECT_EQ(split_words("a", 3, more.data(), 4), 1);
    // Fields without a word are blanked as well, though the count is only 1.
    EXPECT_EQ(std::string(more.data(), 12), "a           ");
}

TEST(FixedText, RealToFixedAndText) {
    char f[8];
    float out = 0.0f;
    real_to_fixed(2.345f, 1, f, 8, out);
    // The number is right-aligned with the last column left blank, and out receives the rounded
    // value that the text shows.
    EXPECT_EQ(std::string(f, 8), "    2.3 ");
    EXPECT_EQ(out, 2.3f);

    char g[5];
    real_to_fixed(-3.0f, 0, g, 5, out);
    EXPECT_EQ(std::string(g, 5), " -3. ");   // always a decimal point
    EXPECT_EQ(out, -3.0f);

    char narrow[4];
    real_to_fixed(12345.6f, 2, narrow, 4, out);
    // Only 3 of the 4 columns are usable, too few for 12345.60, so they are filled with asterisks.
    // The value in out is still set.
    EXPECT_EQ(std::string(narrow, 4), "*** ");
    EXPECT_FLOAT_EQ(out, 12345.6f);

    std::string t(12, '#');
    real_to_text(&t[0], 12, 2.5f, 3);
    // Unlike real_to_fixed, this form starts at the left edge and blanks the rest.
    EXPECT_EQ(t, "2.500       ");
}

} // namespace
