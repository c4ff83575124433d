// Direct-access typed record files: layout, format, defaults, positioning,
// typed puts and files of the other byte order.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "partbase/direct.h"
#include "stores/seqrec.h"
#include "services/status.h"
#include "tests/stores/support_files.h"

namespace {

// The 160-byte header of a direct file as the layout table gives it.
Bytes direct_header(bool big_endian, std::int32_t end, std::int32_t user, std::int32_t count,
                    std::uint8_t has_format = 1) {
    // `end` is the offset behind the last record and `user` the offset of the user record, both
    // counted from the start of the file.
    return record_file_header(big_endian, end, user, count, 0, has_format, 0);
}

// A direct file of "3R" records built by hand.
Bytes three_real_file(bool big_endian, std::initializer_list<float> values) {
    // The number of values should be a multiple of 3: the count is rounded down, while the loop
    // below still writes the rest.
    std::int32_t count = static_cast<std::int32_t>(values.size() / 3);
    // The user record starts at 166: 160 header bytes, five for the descriptor and one for its
    // NUL. It takes 128 bytes and each record 12.
    Bytes b = direct_header(big_endian, 166 + 128 + 12 * count, 166, count);
    put_text(b, "003R ");
    b.push_back(0);
    // A pattern other than zero makes it visible in a byte comparison if an open or an update
    // touched the user record.
    put_fill(b, 128, 0x55);
    for (float v : values) (big_endian ? put_bef : put_lef)(b, v);
    return b;
}

// No bounds are checked, so the range has to lie inside the file's bytes.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

class Direct : public ::testing::Test {
protected:
    // Handles outlive a test body that stops at an ASSERT, so they are closed here, before dir is
    // destroyed.
    void TearDown() override { fbcloseall(); }
    // Opens `name` in the temp dir; returns the handle (0 when it failed).
    int open(const std::string& name, int mode, const std::string& format, int& status) {
        // A handle of 0 asks for a new one. The status parameter hides the member, which lets a
        // test keep refusals in a variable of its own.
        int handle = 0;
        fbopend(handle, dir.file(name), mode, format, status);
        return status == 0 ? handle : 0;
    }
    TempDir dir;
    int status = 0;
};

TEST_F(Direct, NewFileLayoutMatchesTheTableByteForByte) {
    int h = open("new.bas", kFbCreate, "3R,2I C", status);
    ASSERT_EQ(status, 0);
    RecordFileSlot* slot = fbslot(h);
    // Three reals, two integers and one character: 12 + 8 + 1 = 21 bytes, with no padding.
    EXPECT_EQ(slot->record_length, 21);
    EXPECT_EQ(slot->descriptor, "003R 002I 001C ");
    fbwrite(h, 1, status);
    const float r[3] = {1.0f, -2.5f, 3.25f};
    const std::int32_t i[2] = {7, -9};
    EXPECT_EQ(fbputnr(3, r), 0);
    EXPECT_EQ(fbputni(2, i), 0);
    // The field holds one character, so the second one is dropped without an error, and the
    // expected bytes end in Q.
    EXPECT_EQ(fbputc("Qx", 2), 0);
    EXPECT_EQ(fbclose(h), 0);

    // The descriptor has 15 characters and a NUL, which puts the user record at 160 + 16 = 176.
    Bytes want = direct_header(false, 176 + 128 + 21, 176, 1);
    put_text(want, "003R 002I 001C ");
    want.push_back(0);
    put_fill(want, 128, 0);  // user record of a new file
    put_lef(want, 1.0f);
    put_lef(want, -2.5f);
    put_lef(want, 3.25f);
    put_le32(want, 7);
    put_le32(want, -9);
    want.push_back('Q');
    EXPECT_EQ(read_bytes(dir.file("new.bas")), want);
}

TEST_F(Direct, FormatsMergeAndRefuseBadText) {
    struct Case {
        const char* format;
        int code;
        const char* descriptor;
        int length;
    };
    // Neighbours of one type are merged, so "1R 2R" and "3R" give the same descriptor. Counts have
    // three digits, so 999R and 1R stay two entries. A count must touch its letter. Twelve entries
    // are accepted and thirteen refused. Five times 999D would be 39960 bytes, above the signed
    // 16-bit limit of 32767.
    const Case cases[] = {
        {"3R", 0, "003R ", 12},
        {"1R 2R", 0, "003R ", 12},
        {"R,R  R   ", 0, "003R ", 12},
        {"3R2I,1C", 0, "003R 002I 001C ", 21},
        {"12R", 0, "012R ", 48},
        {"L C W I R D", 0, "001L 001C 001W 001I 001R 001D ", 20},
        {"999R 1R", 0, "999R 001R ", 4000},
        {"1000R", kSyntaxError, "", 0},
        {"3X", kSyntaxError, "", 0},
        {"3S", kSyntaxError, "", 0},
        {"2 R", kSyntaxError, "", 0},
        {"R I R I R I R I R I R I", 0, "001R 001I 001R 001I 001R 001I 001R 001I 001R 001I 001R 001I ", 48},
        {"R I R I R I R I R I R I R", kSyntaxError, "", 0},
        {"999D 999D 999D 999D 999D", kSyntaxError, "", 0},  // longer than 16-bit lengths hold
    };
    for (const Case& c : cases) {
        std::string d;
        int length = -1;
        EXPECT_EQ(fb_direct_descriptor(c.format, d, length), c.code) << c.format;
        // The descriptor and length are compared on success alone; the empty values in the refused
        // rows are fillers.
        if (c.code == 0) {
            EXPECT_EQ(d, c.descriptor) << c.format;
            EXPECT_EQ(length, c.length) << c.format;
        }
    }
    // A bad format is refused before the file is created, so no empty file stays behind.
    int h = 0;
    fbopend(h, dir.file("bad.bas"), kFbCreate, "3Q", status);
    EXPECT_EQ(status, kSyntaxError);
    EXPECT_FALSE(exists(dir.file("bad.bas")));
}

TEST_F(Direct, StoredFormatMustMatchExactly) {
    write_bytes(dir.file("three.bas"), three_real_file(false, {1, 2, 3}));
    struct Case {
        const char* format;
        int mode;
        int code;
    };
    // The comparison is between merged descriptors, so "1R 2R" opens a 3R file. 6R is refused
    // although it has the same type, and 3I although its records have the same length.
    const Case cases[] = {
        {"3R", kFbRead, 0},       {"1R 2R", kFbRead, 0}, {"6R", kFbRead, kWrongType},
        {"3I", kFbUpdate, kWrongType}, {"3R", kFbUpdate, 0},
    };
    for (const Case& c : cases) {
        int s = 0;
        int h = open("three.bas", c.mode, c.format, s);
        EXPECT_EQ(s, c.code) << c.format;
        // A refused open returns handle 0, and then there is nothing to close.
        if (h) {
            EXPECT_EQ(fbclose(h), 0);
        }
    }
    // A file holding more fields than the format names is refused too.
    Bytes longer = direct_header(false, 176 + 128 + 16, 176, 1);
    put_text(longer, "003R 001I ");
    longer.push_back(0);
    put_fill(longer, 128 + 16, 0);
    write_bytes(dir.file("longer.bas"), longer);
    open("longer.bas", kFbRead, "3R", status);
    EXPECT_EQ(status, kWrongType);
    // Neither the refused opens nor the update open without a put changed a byte, the patterned
    // user record included.
    EXPECT_EQ(read_bytes(dir.file("three.bas")), three_real_file(false, {1, 2, 3}));
}

TEST_F(Direct, WritingPastTheEndFillsWithDefaults) {
    int h = open("gap.bas", kFbCreate, "R I D W L C", status);
    ASSERT_EQ(status, 0);
    // Moving to record 5 of an empty file writes records 1 to 4 at once. Record 5 itself does not
    // count until something is put into it, hence the 4 below.
    fbwrite(h, 5, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fbslot(h)->header.count, 4);
    EXPECT_EQ(fbputr(1.5f), 0);
    EXPECT_EQ(fbclose(h), 0);

    Bytes file = read_bytes(dir.file("gap.bas"));
    // Six descriptor entries of five characters and a NUL follow the 160-byte header.
    std::size_t user = 160 + 30 + 1;
    ASSERT_EQ(file.size(), user + 128 + 5 * 20);
    Bytes defaults;
    // The values follow the format: the largest R, I, D and W, then true for L and an asterisk for
    // C. The double takes two words, low word first, because the file is little-endian.
    put_le32(defaults, 0x7F7FFFFF);
    put_le32(defaults, 0x7FFFFFFF);
    put_le32(defaults, -1);
    put_le32(defaults, 0x7FEFFFFF);
    put_le16(defaults, 0x7FFF);
    defaults.push_back(1);
    defaults.push_back('*');
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(slice(file, user + 128 + (n - 1) * 20, 20), defaults) << n;
    // Bytes 16 to 19 of the header hold the record count, now 5.
    EXPECT_EQ(slice(file, 16, 4), (Bytes{5, 0, 0, 0}));

    h = open("gap.bas", kFbRead, "R I D W L C", status);
    ASSERT_EQ(status, 0);
    fbread(h, 5, status);
    EXPECT_EQ(status, 0);
    float r = 0;
    std::int32_t i = 0;
    double d = 0;
    std::int16_t w = 0;
    std::int32_t l = 0;
    char c = 0;
    EXPECT_EQ(fbgetr(r), 0);
    EXPECT_EQ(fbgeti(i), 0);
    EXPECT_EQ(fbgetd(d), 0);
    EXPECT_EQ(fbgetw(w), 0);
    EXPECT_EQ(fbgetl(l), 0);
    EXPECT_EQ(fbgetc(&c, 1), 0);
    // The one put covered R alone, so the other fields of record 5 read back as defaults.
    EXPECT_EQ(r, 1.5f);
    EXPECT_EQ(i, 0x7FFFFFFF);
    EXPECT_EQ(d, 1.7976931348623157e308);
    EXPECT_EQ(w, 0x7FFF);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(c, '*');
}

TEST_F(Direct, ReadsKnowTheirBoundsAndTheUserRecord) {
    int h = open("user.bas", kFbCreate, "2R", status);
    ASSERT_EQ(status, 0);
    // Record 0 is the user record, which lies before the numbered ones and has no format to check
    // against.
    fbwrite(h, 0, status);
    EXPECT_EQ(fbputi(42), 0);        // the user record takes any type
    EXPECT_EQ(fbputs("abc   ", 6), 0);
    EXPECT_EQ(fbputl(6), 0);         // low bit clear: false
    for (int n = 1; n <= 3; ++n) {
        fbwrite(h, n, status);
        const float v[2] = {static_cast<float>(n), static_cast<float>(-n)};
        EXPECT_EQ(fbputnr(2, v), 0);
    }
    EXPECT_EQ(fbclose(h), 0);

    Bytes file = read_bytes(dir.file("user.bas"));
    // The string is stored without its trailing blanks, behind a length byte of 3. The logical 6
    // is even and becomes 0.
    Bytes user_start{42, 0, 0, 0, 3, 'a', 'b', 'c', 0};
    EXPECT_EQ(slice(file, 166, 9), user_start);

    h = open("user.bas", kFbRead, "2R", status);
    fbread(h, 4, status);
    EXPECT_EQ(status, kNotFound);
    // A failed read leaves its status standing, so the file is closed and opened again to start
    // the next case from 0.
    fbcloseall();
    h = open("user.bas", kFbRead, "2R", status);
    fbread(h, -1, status);
    EXPECT_EQ(status, kNotFound);
    fbcloseall();
    h = open("user.bas", kFbRead, "2R", status);
    fbread(h, 0, status);
    EXPECT_EQ(status, 0);
    std::int32_t i = 0;
    char text[5];
    EXPECT_EQ(fbgeti(i), 0);
    EXPECT_EQ(fbgets(text, 5), 0);
    EXPECT_EQ(i, 42);
    // Reading pads with blanks up to the requested length: three stored characters become five,
    // with no NUL.
    EXPECT_EQ(std::string(text, 5), "abc  ");
    float v[2];
    for (int n = 1; n <= 3; ++n) {  // fbnext walks on from the user record
        fbnext(h, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(fbgetnr(2, v), 0);
        EXPECT_EQ(v[0], static_cast<float>(n));
        EXPECT_EQ(v[1], static_cast<float>(-n));
    }
    fbnext(h, status);
    EXPECT_EQ(status, kNotFound);
    fbread(h, 2, status);
    EXPECT_EQ(status, kNotFound);  // the last status is sticky
    // The read itself worked although status still holds the earlier kNotFound, so a set status
    // does not say that the last call failed.
    EXPECT_EQ(fbgetnr(2, v), 0);
    EXPECT_EQ(v[0], 2.0f);
}

TEST_F(Direct, PutsAreCheckedAgainstTheFormat) {
    int h = open("typed.bas", kFbCreate, "3R 1I", status);
    ASSERT_EQ(status, 0);
    fbwrite(h, 1, status);
    EXPECT_EQ(fbputi(5), kWrongType);
    // fbputi is not given status and still sets it: the variable passed to fbwrite stays bound to
    // later puts, so it has to outlive them.
    EXPECT_EQ(status, kWrongType);
    // A refused put stores nothing and leaves the cursor in place, so the right type can follow at
    // the same field.
    EXPECT_EQ(fbslot(h)->cursor, 0u);
    EXPECT_EQ(fbputr(2.0f), 0);
    const float four[4] = {1, 2, 3, 4};
    // One of the three reals is already used. Four more exceed the run and none of them is stored;
    // the two that are left then fit.
    EXPECT_EQ(fbputnr(4, four), kTooLong);
    EXPECT_EQ(fbputnr(2, four), 0);
    EXPECT_EQ(fbputi(5), 0);
    EXPECT_EQ(fbputi(6), kPastRecordEnd);
    // The record is full at 3 x 4 + 4 = 16 bytes, and the refused put did not move past that.
    EXPECT_EQ(fbslot(h)->cursor, 16u);
    EXPECT_EQ(fbclose(h), 0);
    h = open("typed.bas", kFbRead, "3R 1I", status);
    fbread(h, 1, status);
    EXPECT_EQ(status, 0);
    float r[3];
    std::int32_t i = 0;
    EXPECT_EQ(fbgetnr(3, r), 0);
    EXPECT_EQ(fbgeti(i), 0);
    EXPECT_EQ(r[0], 2.0f);
    EXPECT_EQ(r[1], 1.0f);
    EXPECT_EQ(r[2], 2.0f);
    EXPECT_EQ(i, 5);
}

TEST_F(Direct, OpenModesAndTheirRefusals) {
    // Mode 3 creates a missing file; mode 3 on an existing file appends.
    int h = open("modes.bas", kFbUpdate, "1I", status);
    ASSERT_EQ(status, 0);
    fbwrite(h, 1, status);
    EXPECT_EQ(fbputi(1), 0);
    EXPECT_EQ(fbclose(h), 0);
    h = open("modes.bas", kFbUpdate, "1I", status);
    ASSERT_EQ(status, 0);
    // Opening an existing file in mode 3 stands on its last record, here 1, so an append goes to
    // the next number.
    EXPECT_EQ(fbslot(h)->record, 1);
    fbwrite(h, 2, status);
    EXPECT_EQ(fbputi(2), 0);
    EXPECT_EQ(fbclose(h), 0);
    // Header, descriptor and NUL take 166 bytes, the user record 128, and the two integer records
    // 8.
    EXPECT_EQ(read_bytes(dir.file("modes.bas")).size(), 166u + 128 + 8);
    // Mode 2 replaces it.
    h = open("modes.bas", kFbCreate, "1I", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fbclose(h), 0);
    // The size without the 8 record bytes shows that the old records are gone.
    EXPECT_EQ(read_bytes(dir.file("modes.bas")).size(), 166u + 128);
    // Reading files cannot be written.
    h = open("modes.bas", kFbRead, "1I", status);
    fbwrite(h, 1, status);
    // The refusal comes from fbwrite itself, before a put, and the handle can still be closed
    // normally.
    EXPECT_EQ(status, kBadMode);
    EXPECT_EQ(fbclose(h), 0);

    int s = 0;
    open("modes.bas", 4, "1I", s);
    EXPECT_EQ(s, kBadMode);
    open("missing.bas", kFbRead, "1I", s);
    EXPECT_EQ(s, kCannotOpen);
    int handle = 0;
    // A name of 128 characters is too long and is reported as kBadMode, not as a failed open.
    fbopend(handle, std::string(128, 'n'), kFbCreate, "1I", s);
    EXPECT_EQ(s, kBadMode);
    // A negative number is neither a request for a new handle nor an open one.
    handle = -2;
    fbopend(handle, dir.file("x.bas"), kFbCreate, "1I", s);
    EXPECT_EQ(s, kNoHandle);
    // A sequential file is not a direct file.
    write_bytes(dir.file("seq.inf"), seq_header(false, 160, 0));
    open("seq.inf", kFbUpdate, "1I", s);
    EXPECT_EQ(s, kBadMode);
    // An open handle stays as it is.
    h = open("modes.bas", kFbUpdate, "1I", status);
    // The handle argument is also input: passing one in use is refused before the new file is
    // created.
    int again = h;
    fbopend(again, dir.file("other.bas"), kFbCreate, "1I", s);
    EXPECT_EQ(s, kAlreadyOpen);
    EXPECT_FALSE(exists(dir.file("other.bas")));
    EXPECT_TRUE(fbslot(h)->open);
}

TEST_F(Direct, BigEndianFilesAreReadAndUpdatedInTheirOrder) {
    write_bytes(dir.file("be.bas"), three_real_file(true, {1.5f, -2, 3, 4, 5, 6}));
    int h = open("be.bas", kFbUpdate, "3R", status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(fbslot(h)->swapped);
    fbread(h, 1, status);
    float v[3];
    EXPECT_EQ(fbgetnr(3, v), 0);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -2.0f);
    // Record 3 comes directly after the last one, so no default records are needed. One put fills
    // its first field, and the two left take the R default.
    fbwrite(h, 3, status);
    EXPECT_EQ(fbputr(7.0f), 0);
    EXPECT_EQ(fbclose(h), 0);
    const float big = std::numeric_limits<float>::max();  // the R default
    // The file keeps its byte order: the added record and the changed header fields are big-endian
    // too.
    Bytes want = three_real_file(true, {1.5f, -2, 3, 4, 5, 6, 7, big, big});
    EXPECT_EQ(read_bytes(dir.file("be.bas")), want);
}

TEST_F(Direct, ExpandingEntryResolvesVariables) {
    setenv("KMRZONE", dir.path().c_str(), 1);
    int h = 0;
    // Trailing blanks in the name are dropped, otherwise the file would not be found under
    // zone.bas below.
    wfbopend(h, "$KMRZONE/zone.bas    ", kFbCreate, "2R", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fbclose(h), 0);
    EXPECT_TRUE(exists(dir.file("zone.bas")));
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("KMRZONE");
}

TEST_F(Direct, ExpandingEntrySearchesAPathList) {
    std::string d1 = dir.file("d1");
    std::string d2 = dir.file("d2");
    std::filesystem::create_directories(d1);
    std::filesystem::create_directories(d2);
    write_bytes(d2 + "/x.bas", three_real_file(false, {1, 2, 3}));
    // The "?PB" prefix is looked up as PBPATH, a list separated by commas. The file is placed in
    // the second directory, so the search has to go past the first.
    setenv("PBPATH", (d1 + "," + d2).c_str(), 1);
    int h = 0;
    wfbopend(h, "?PB/x.bas", kFbRead, "3R", status);
    EXPECT_EQ(status, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(fbslot(h)->path, d2 + "/x.bas");
    int other = 0;
    int s = 0;
    wfbopend(other, "?PB/y.bas", kFbCreate, "3R", s);
    // Create mode does not help here: a search name has to match an existing file.
    EXPECT_EQ(s, kCannotOpen);  // the search found no such file: nothing opened
    EXPECT_FALSE(exists(d1 + "/y.bas"));
    unsetenv("PBPATH");
}

TEST_F(Direct, SequentialRecordsGetTheirDescriptorFromThePuts) {
    int h = 0;
    fbopens(h, dir.file("seq.inf"), kFbCreate, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(fbappend(h, status), 0);
    EXPECT_EQ(fbputi(3), 0);
    EXPECT_EQ(fbputi(4), 0);
    EXPECT_EQ(fbputr(0.5f), 0);
    EXPECT_EQ(fbputs("hi  ", 4), 0);
    EXPECT_EQ(fbclose(h), 0);
    Bytes file = read_bytes(dir.file("seq.inf"));
    // The record length is 31 and leaves out its own four bytes: 16 for descriptor and NUL, 8 for
    // two integers, 4 for the real, 3 for the string.
    Bytes record{31, 0, 0, 0};
    // Without a given format the descriptor grows from the puts: two single integers merge into
    // 002I. The string counts as one S whatever its length.
    put_text(record, "002I 001R 001S ");
    record.push_back(0);
    put_le32(record, 3);
    put_le32(record, 4);
    put_lef(record, 0.5f);
    record.push_back(2);
    put_text(record, "hi");
    EXPECT_EQ(slice(file, 160, file.size() - 160), record);

    fbopens(h, dir.file("seq.inf"), kFbRead, status);
    ASSERT_EQ(status, 0);
    // After opening, the position is before the first record, so fbnext has to come before the
    // first get.
    fbnext(h, status);
    EXPECT_EQ(status, 0);
    std::int32_t i[2];
    float r = 0;
    EXPECT_EQ(fbgetni(2, i), 0);
    EXPECT_EQ(fbgetr(r), 0);
    EXPECT_EQ(i[1], 4);
    EXPECT_EQ(r, 0.5f);
    fbnext(h, status);
    EXPECT_EQ(status, kNotFound);
}

} // namespace
