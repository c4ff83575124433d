// Edit descriptors and list-directed records: text to values, values to text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/recio.h"

namespace {

// One formatted write into an internal field; the record without its padding.
template <class... Ts>
std::string fmt(const char* format, const Ts&... items) {
    // The field has a fixed 200 columns and no terminator, so its length travels with it here and
    // again when the string is built.
    char buf[200];
    int st = rt::write_fmt(rt::InternalOut{buf, sizeof buf}, format, items...);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so only
    // work in void functions.
    EXPECT_EQ(st, rt::kOk) << format;
    std::string s(buf, sizeof buf);
    // For an all-blank field find_last_not_of gives npos, npos + 1 wraps to 0 and the whole string
    // goes, which is how (i3.0) of zero compares equal to "". Blanks that the format itself put at
    // the end are lost too, so cases that care about them close with a visible character such as
    // ']'.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Unlike fmt this returns all 200 columns untrimmed, since list-directed fields end in blanks that
// belong to the value.
template <class... Ts>
std::string list(const Ts&... items) {
    char buf[200];
    int st = rt::write_list(rt::InternalOut{buf, sizeof buf}, items...);
    EXPECT_EQ(st, rt::kOk);
    return std::string(buf, sizeof buf);
}

// The exact record of a list-directed write, trailing blanks included.
template <class... Ts>
std::string list_exact(std::size_t width, const Ts&... items) {
    // Columns beyond width are dropped without being compared, so width has to cover the record's
    // leading blank and every field under test.
    return list(items...).substr(0, width);
}

// The value is a float, so a literal such as 2.675f is already rounded to single precision before
// it is edited, and the expected text follows from that rounded value.
struct RealOut {
    const char* format;
    float value;
    const char* text;
};

TEST(RecioFormatWrite, RealFields) {
    const RealOut cases[] = {
        {"(f10.3)", 1.0f, "     1.000"},
        {"(f10.3)", -123.456f, "  -123.456"},
        {"(f10.3)", 0.5f, "     0.500"},
        {"(f4.3)", 0.5f, ".500"},          // no room for the leading zero
        {"(f5.3)", -0.5f, "-.500"},
        {"(f4.1)", 150000000.0f, "****"}, // too wide: asterisks
        {"(f10.2)", 2.675f, "      2.67"}, // the float's exact value is below 2.675
        {"(f6.0)", 12.5f, "   12."},
        {"(f8.2)", -0.001f, "   -0.00"},
        {"(e12.4)", -123.456f, " -0.1235E+03"},
        {"(e12.4)", 0.0f, "  0.0000E+00"},
        {"(e10.4)", 1.0f, "0.1000E+01"},
        {"(e9.4)", 1.0f, ".1000E+01"},
        {"(e8.4)", 1.0f, "********"},
        {"(d12.4)", 2.5e-5f, "  0.2500D-04"},
        {"(2x,f6.2)", 3.14159f, "    3.14"},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.format, c.value), c.text) << c.format << " " << c.value;
}

TEST(RecioFormatWrite, DoublesKeepTheirDigits) {
    // Eighteen digits show whether the item stayed a double: one that passed through float would
    // begin 0.33333334 instead of 0.33333333.
    double d = 1.0 / 3.0;
    EXPECT_EQ(fmt("(XE26.18,' ',a)", d, "x"), "   0.333333333333333315E+00 x");
    // 1.0e120 is 0.1 x 10^121. A three-digit exponent gives up its E, so "+121" fills the same
    // four columns as "E+00" and the field is still 12 wide.
    EXPECT_EQ(fmt("(e12.4)", 1.0e120), "  0.1000+121");
}

TEST(RecioFormatWrite, IntegerAndTextFields) {
    EXPECT_EQ(fmt("(i6)", 42), "    42");
    EXPECT_EQ(fmt("(i6)", -42), "   -42");
    EXPECT_EQ(fmt("(i2)", 123), "**");
    EXPECT_EQ(fmt("(i2)", -5), "-5");
    // The number after the point is the minimum count of digits: 7 becomes 0007, right-aligned in
    // six columns.
    EXPECT_EQ(fmt("(i6.4)", 7), "  0007");
    EXPECT_EQ(fmt("(i3.0)", 0), "");
    EXPECT_EQ(fmt("(Xi6,' ',a)", 5, "ab"), "      5 ab");
    // Aw: a shorter text gets leading blanks, a longer one its first w chars.
    EXPECT_EQ(fmt("('[',a5,']')", "ab"), "[   ab]");
    EXPECT_EQ(fmt("('[',a3,']')", "abcdef"), "[abc]");
    // A without a width takes the length of the text, trailing blanks included; the brackets keep
    // fmt from trimming them.
    EXPECT_EQ(fmt("('[',a,']')", "abc  "), "[abc  ]");
    EXPECT_EQ(fmt("(I2,'/',I2,'/',I4,' - ',I2,':',I2,':',I2)", 1, 12, 2024, 9, 5, 0), " 1/12/2024 -  9: 5: 0");
    EXPECT_EQ(fmt("(f10.3,a20)", 0.5f, "   gap"), "     0.500                 gap");
    EXPECT_EQ(fmt("('.',i10)", 12), ".        12");
    // A doubled quote inside a literal of the same quote stands for one, and 3H takes the next
    // three characters as they are.
    EXPECT_EQ(fmt("('it''s',\"q\"\"\",3Habc)"), "it'sq\"abc");
}

TEST(RecioFormatWrite, RepeatsGroupsAndReversion) {
    float v[4] = {1, 2, 3, 4};
    // The array counts as three separate items, one for each repeat of f5.1, which leaves 7 for
    // i3.
    EXPECT_EQ(fmt("(3f5.1,i3)", rt::array(static_cast<const float*>(v), 3), 7), "  1.0  2.0  3.0  7");
    EXPECT_EQ(fmt("(2(i2,'-'))", 1, 2), " 1- 2-");
    // Output stops at the first data descriptor without an item.
    EXPECT_EQ(fmt("(i2,' and ',i2,' end')", 1), " 1 and");
    // The colon ends output once the items are used up, so the literal after it is not written.
    // Without the colon, as in the case above, it is.
    EXPECT_EQ(fmt("(i2,:,' and ',i2)", 1), " 1");
    // After 'y' in column 5 the position is column 6; tl3 moves it back to column 3, where 'z'
    // lands. Skipped columns are blank.
    EXPECT_EQ(fmt("('x',t5,'y',tl3,'z')"), "x z y");
}

TEST(RecioFormatWrite, RecordsOfSlashesAndReversionOnAUnit) {
    // Several records only fit a unit: an internal field is one record.
    char buf[10];
    // The slash asks for a second record, which the field cannot hold, although both numbers
    // together would fit its ten columns.
    EXPECT_EQ(rt::write_fmt(rt::checked(rt::InternalOut{buf, sizeof buf}), "(i2/i2)", 1, 2), rt::kErrRecordTooLong);
    EXPECT_EQ(rt::write_fmt(rt::checked(rt::InternalOut{buf, 3}), "(i4)", 1), rt::kErrRecordTooLong);
}

// A point in the text overrides the decimals of the descriptor. Without one they are implied, even
// in a short field: "-15" under f10.3 is -15 / 1000 = -0.015.
struct RealIn {
    const char* format;
    const char* text;
    float value;
};

TEST(RecioFormatRead, RealFields) {
    const RealIn cases[] = {
        {"(f10.3)", "     1.5  ", 1.5f},
        {"(f10.3)", "      1500", 1.5f},   // no point: the last 3 digits are decimals
        {"(f10.3)", "  1 5 0 0 ", 1.5f},   // blanks are ignored
        {"(f10.3)", "          ", 0.0f},   // all blank reads as zero
        {"(f10.3)", "", 0.0f},             // past the record end: blanks
        {"(f10.3)", "-15", -0.015f},
        {"(f14.0)", "      3.25e2  ", 325.0f},
        {"(f14.0)", "12.5", 12.5f},
        {"(f14.0)", "125", 125.0f},
        {"(F20.0)", "-4.", -4.0f},
        {"(e10.2)", "  1.5E+02 ", 150.0f},
        {"(e10.2)", "  1.5D+02 ", 150.0f},
        {"(e10.2)", "    15+2  ", 15.0f},  // 0.15 x 10^2
        {"(3x,f4.1)", "abc 2.5", 2.5f},
    };
    for (const auto& c : cases) {
        // The start value differs from every expected one, so the blank fields that read as zero
        // prove that zero was stored.
        float v = -99;
        EXPECT_EQ(rt::read_fmt(rt::InternalIn{c.text}, c.format, v), rt::kOk) << c.format << " [" << c.text << "]";
        // FLOAT_EQ allows a few units in the last place; exact rounding has its own test with
        // EXPECT_EQ further down.
        EXPECT_FLOAT_EQ(v, c.value) << c.format << " [" << c.text << "]";
    }
}

TEST(RecioFormatRead, MixedRecordsAndText) {
    float x = 0, y = 0, z = 0;
    std::int32_t k = 0;
    ASSERT_EQ(rt::read_fmt(rt::InternalIn{"     1.000  -123.456    99.999    42"}, "(3f10.3,i6)", x, y, z, k), rt::kOk);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, -123.456f);
    EXPECT_FLOAT_EQ(z, 99.999f);
    EXPECT_EQ(k, 42);

    // A Text item is a fixed, blank-padded buffer without a terminator, so the comparisons below
    // pass its length.
    char name[15];
    std::int32_t n = 0, m = 0;
    float a = 0, b = 0;
    // Fields are cut by column count and not at blanks, which is why the blank inside "tool one"
    // does not end the a15 field.
    ASSERT_EQ(rt::read_fmt(rt::InternalIn{"tool one          7   12.50    3.25    9"}, "(a15,i5,2f9.2,i5)",
                           rt::Text{name, sizeof name}, n, a, b, m),
              rt::kOk);
    EXPECT_EQ(std::string(name, sizeof name), "tool one       ");
    EXPECT_EQ(n, 7);
    EXPECT_FLOAT_EQ(a, 12.5f);
    EXPECT_FLOAT_EQ(b, 3.25f);
    EXPECT_EQ(m, 9);

    // Aw on input: a wider field gives its rightmost characters, a narrower
    // one is padded with blanks.
    char t3[3], t5[5];
    ASSERT_EQ(rt::read_fmt(rt::InternalIn{"abcdeXY"}, "(a5,a2)", rt::Text{t3, 3}, rt::Text{t5, 5}), rt::kOk);
    EXPECT_EQ(std::string(t3, 3), "cde");
    EXPECT_EQ(std::string(t5, 5), "XY   ");

    // A string item has no fixed length: A without a width gives it the whole rest of the record,
    // blanks at both ends included.
    std::string line;
    ASSERT_EQ(rt::read_fmt(rt::InternalIn{"  the rest  "}, "(a)", line), rt::kOk);
    EXPECT_EQ(line, "  the rest  ");
}

TEST(RecioFormatRead, ErrorsAndEnd) {
    float v = 7;
    std::int32_t i = 7;
    EXPECT_EQ(rt::read_fmt(rt::checked(rt::InternalIn{"  1.2.3"}), "(f10.0)", v), rt::kErrBadNumber);
    EXPECT_EQ(rt::read_fmt(rt::checked(rt::InternalIn{"  12a"}), "(i5)", i), rt::kErrBadNumber);
    // All eleven digits are valid, but the value exceeds the 32-bit maximum of 2147483647 and is
    // refused rather than wrapped.
    EXPECT_EQ(rt::read_fmt(rt::checked(rt::InternalIn{" 99999999999"}), "(i12)", i), rt::kErrBadNumber);
    // The text is a good number; the error is the mismatch between a float item and an integer
    // descriptor.
    EXPECT_EQ(rt::read_fmt(rt::checked(rt::InternalIn{"1.5"}), "(i5)", v), rt::kErrFormat);
    // A second record of an internal file does not exist.
    EXPECT_EQ(rt::read_fmt(rt::InternalIn{"1"}, "(i2/i2)", i, i), rt::kEnd);
}

struct ListOut {
    float value;
    const char* text; // the 15 columns of the value
};

// A float takes 15 columns with seven significant digits. From 0.1 to below 10^7 it has no
// exponent and four blanks stand in its place, so 123.456 gives 123.4560; zero and values outside
// that range use the exponent form, so 0.05 gives 0.5000000E-01.
TEST(RecioListWrite, RealsIntegersAndText) {
    const ListOut cases[] = {
        {1.0f, "   1.000000    "},
        {-1.0f, "  -1.000000    "},
        {0.0f, "  0.0000000E+00"},
        {0.1f, "  0.1000000    "},
        {0.05f, "  0.5000000E-01"},
        {123.456f, "   123.4560    "},
        {1234567.0f, "   1234567.    "},
        {9999999.0f, "   9999999.    "},
        {1.0e7f, "  0.1000000E+08"},
        {-3.5e-12f, " -0.3500000E-11"},
        {99999.0f, "   99999.00    "},
    };
    for (const auto& c : cases) EXPECT_EQ(list_exact(16, c.value), std::string(" ") + c.text) << c.value;

    EXPECT_EQ(list_exact(13, 42), "           42");
    // The smallest int is written as a difference because 2147483648 does not fit an int, and
    // negating it would make the item a wider type.
    EXPECT_EQ(list_exact(13, -2147483647 - 1), "  -2147483648");
    EXPECT_EQ(list_exact(26, 0.1), "    0.1000000000000000    ");
    EXPECT_EQ(list_exact(26, 1.0e20), "    0.1000000000000000E+21");
    std::string s = list(" text ", 5, 1.5f);
    // The 34 columns are the record's leading blank, 6 for the text, 12 for the integer and 15 for
    // the float. No separator is put between the items.
    EXPECT_EQ(s.substr(0, 34), "  text            5   1.500000    ");
}

TEST(RecioListRead, ValuesSeparatorsRepeatsAndSlash) {
    struct Case {
        const char* text;
        float expect[4]; // -9 where the value stays as it was
    };
    // A slash ends the read successfully and leaves the remaining items alone. Text after the last
    // item needed is not looked at, so "junk" is no error.
    const Case cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}},
        {"1,2,3,4", {1, 2, 3, 4}},
        {" 1 ,  2,3  ,4  ", {1, 2, 3, 4}},
        {"2*5 2*1.5", {5, 5, 1.5f, 1.5f}},
        {"1,,3,4", {1, -9, 3, 4}},   // a null value leaves the item
        {"1 2*, 4", {1, -9, -9, 4}}, // r* gives r null values
        {"1 2 / 5 6", {1, 2, -9, -9}},
        {"1.5e1 -2.5D-1 +3 .5", {15, -0.25f, 3, 0.5f}},
        {"\t1\t2 3 4 junk after", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        float v[4] = {-9, -9, -9, -9};
        ASSERT_EQ(rt::read_list(rt::InternalIn{c.text}, rt::array(v, 4)), rt::kOk) << c.text;
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], c.expect[k]) << c.text << " #" << k;
    }
}

TEST(RecioListRead, KindsAndErrors) {
    std::int32_t i = 0;
    double d = 0;
    std::string s;
    char t[6];
    ASSERT_EQ(rt::read_list(rt::InternalIn{"-17 0.1 'it''s ok' name"}, i, d, s, rt::Text{t, sizeof t}), rt::kOk);
    EXPECT_EQ(i, -17);
    // Exact equality holds only if the text is converted at double precision; 0.1 read through a
    // float would differ.
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(s, "it's ok");
    EXPECT_EQ(std::string(t, sizeof t), "name  ");

    float f = 0;
    EXPECT_EQ(rt::read_list(rt::checked(rt::InternalIn{"1.5x"}), f), rt::kErrBadNumber);
    EXPECT_EQ(rt::read_list(rt::checked(rt::InternalIn{"2.5"}), i), rt::kErrBadNumber);
    EXPECT_EQ(rt::read_list(rt::checked(rt::InternalIn{"nan"}), f), rt::kErrBadNumber);
    // Overflow of the float range is an error, whereas underflow, tested further down, reads as
    // zero.
    EXPECT_EQ(rt::read_list(rt::checked(rt::InternalIn{"1e99"}), f), rt::kErrBadNumber);
    EXPECT_EQ(rt::read_list(rt::InternalIn{"1"}, f, i), rt::kEnd); // the record runs out
    EXPECT_EQ(rt::read_list(rt::InternalIn{""}, f), rt::kEnd);
}

TEST(RecioListRead, ARepeatedQuotedValueRunsToItsClosingQuote) {
    struct Case {
        const char* text;
        const char* expect[3];
    };
    const Case cases[] = {
        {"2*'x y',last", {"x y", "x y", "last"}},
        {"2*'p,q',end", {"p,q", "p,q", "end"}},
        {"3*\"a / b\"", {"a / b", "a / b", "a / b"}},
        {"1*'it''s, ok' 2*z", {"it's, ok", "z", "z"}},
        {"'one, two' 2*' '", {"one, two", " ", " "}},
        {"2*'' x", {"", "", "x"}},
    };
    for (const auto& c : cases) {
        // The "-" start values tell an empty string that was read, as from 2*'', from an item that
        // was left alone.
        std::string a = "-", b = "-", d = "-";
        ASSERT_EQ(rt::read_list(rt::InternalIn{c.text}, a, b, d), rt::kOk) << c.text;
        EXPECT_EQ(a, c.expect[0]) << c.text;
        EXPECT_EQ(b, c.expect[1]) << c.text;
        EXPECT_EQ(d, c.expect[2]) << c.text;
    }
}

TEST(RecioListRead, ValuesRoundOnceToTheNearestFloat) {
    float f = 0;
    ASSERT_EQ(rt::read_list(rt::InternalIn{"0.1"}, f), rt::kOk);
    EXPECT_EQ(f, 0.1f);
    ASSERT_EQ(rt::read_list(rt::InternalIn{"16777217"}, f), rt::kOk);
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
    // even one.
    EXPECT_EQ(f, 16777216.0f);
    ASSERT_EQ(rt::read_list(rt::InternalIn{"1e-50"}, f), rt::kOk); // underflow reads as zero
    EXPECT_EQ(f, 0.0f);
}

TEST(RecioFormatWrite, APositionPastTheRecordLengthIsARecordLengthError) {
    char buf[10];
    const std::int32_t i = 7;
    struct Case {
        const char* format;
        int expect;
    };
    // The buffer has ten columns: 7X and I3 use exactly ten, while 11X and T12 already start the
    // number beyond the end. T5 returns to the same column each time, so the length check cannot
    // stop its 10^18 repeats and another limit must.
    const Case cases[] = {
        {"(1000000(1000000X),'a')", rt::kErrRecordTooLong}, // 10^12 columns
        {"(1000000(1000000X),I3)", rt::kErrRecordTooLong},
        {"(11X,I3)", rt::kErrRecordTooLong},
        {"(T12,I3)", rt::kErrRecordTooLong},
        {"(7X,I3)", rt::kOk},                               // ends on the last column
        // Repeats that never move on to an item end as a format error, not a hang.
        {"(1000000(1000000(1000000(T5))),I3)", rt::kErrFormat},
        {"(1000000(1000000(1000000(:))),I3)", rt::kErrFormat},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::write_fmt(rt::checked(rt::InternalOut{buf, sizeof buf}), c.format, i), c.expect) << c.format;
    }
    std::int32_t got = 0;
    // The limit on idle repeats holds for reading as well.
    EXPECT_EQ(rt::read_fmt(rt::checked(rt::InternalIn{"1 2 3"}), "(1000000(1000000(1000000(T5))),I3)", got),
              rt::kErrFormat);
}

TEST(RecioFormat, ParsedOnceAndReused) {
    const rt::Format& a = rt::format("(3f10.3,i6)");
    // The copy has its own storage, so getting the same object back shows that the lookup goes by
    // the characters of the format and not by their address.
    std::string again = "(3f10.3,i6)";
    EXPECT_EQ(&rt::format(again), &a);
    EXPECT_EQ(&rt::format("(i5)"), &rt::format("(i5)"));
}

} // namespace
