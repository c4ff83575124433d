// Sequential typed records: the walk, reads, appends, rewrites in place,
// descriptors and the typed gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "tests/stores/support_files.h"

namespace {

// Checks the sequential record layer by writing small files through it and comparing either the
// values read back or the exact bytes on disk. The fixture's helpers wrap rw_seq_write and
// rw_seq_read for one layout, a status character, two key characters and a string, while
// text_record builds the same bytes by hand. Record number 0 asks for an append, a positive number
// for a rewrite in place. File images are compared after fbclose.
const std::string kText = "001C 002C 001S ";

class SeqRec : public ::testing::Test {
protected:
    void SetUp() override { fbcloseall(); }
    // Runs before dir is destroyed. Several tests end with a handle still open and rely on this
    // call.
    void TearDown() override { fbcloseall(); }

    int create(const std::string& name) {
        int h = 0, st = 0;
        fbopens(h, dir.file(name), kFbCreate, st);
        EXPECT_EQ(st, 0);
        return h;
    }
    // Gives back the record number or, when the write fails, the status. Failure codes are
    // negative, so the two cannot be confused: a first append gives 1, a refused rewrite -32. The
    // key must hold two characters, as their addresses are passed one by one.
    int put_text(int h, int n, const std::string& key, const std::string& text) {
        int st = 0;
        char c = ' ';
        rw_seq_write(h, n, kText, st, {&c, &key[0], &key[1], text.c_str()});
        return st != 0 ? st : n;
    }
    // Reads a text record; returns the status, the key and text by reference.
    int get_text(int h, int n, std::string& key, std::string& text) {
        int st = 0;
        char c = 0, k1 = 0, k2 = 0;
        // Zeroed, so a read that fills nothing leaves an empty text.
        char buf[256] = {};
        rw_seq_read(h, n, kText, st, {&c, &k1, &k2, buf});
        key = std::string({k1, k2});
        text = buf;
        return st;
    }
    TempDir dir;
};

// A store text record as the layout gives it: status ' ', key, and the text
// padded with 0x01 to `padded` bytes.
Bytes text_record(const std::string& key, const std::string& text, std::size_t padded,
                  std::int16_t previous) {
    Bytes b;
    // Descriptor with its zero byte 16, status and key 3, length byte 1: a padding of 80 gives a
    // body of 100.
    std::int16_t body = static_cast<std::int16_t>(16 + 3 + 1 + padded);
    put_le16(b, body);
    put_le16(b, previous);
    put_text(b, kText);
    b.push_back(0);
    b.push_back(' ');
    put_text(b, key);
    b.push_back(static_cast<std::uint8_t>(text.empty() ? 1 : text.size()));
    put_text(b, text);
    put_fill(b, padded - text.size(), 1);
    return b;
}

TEST_F(SeqRec, RecordsAreLaidOutBackToBack) {
    int h = create("s.rec");
    // Both strings are 80 bytes long, yet the expected length bytes are 3 and 2: trailing 0x01
    // bytes take room but do not count as text.
    std::string t1 = "abc" + std::string(77, '\1');
    std::string t2 = "xy" + std::string(78, '\1');
    EXPECT_EQ(put_text(h, 0, "PJ", t1), 1);
    EXPECT_EQ(put_text(h, 0, "31", t2), 2);
    EXPECT_EQ(fbclose(h), 0);

    Bytes r1 = text_record("PJ", "abc", 80, 0);
    // The link is the body length of the first record, 104 bytes less the 4-byte head.
    Bytes r2 = text_record("31", "xy", 80, static_cast<std::int16_t>(r1.size() - 4));
    Bytes expected = seq_header(false, static_cast<std::int32_t>(160 + r1.size()), 2);
    expected.insert(expected.end(), r1.begin(), r1.end());
    expected.insert(expected.end(), r2.begin(), r2.end());
    EXPECT_EQ(read_bytes(dir.file("s.rec")), expected);
}

TEST_F(SeqRec, AShorterRewriteKeepsTheRecordsLengthAndItsNeighbours) {
    int h = create("s.rec");
    for (const char* t : {"first", "second", "third"}) put_text(h, 0, "PG", t);
    RecordFileHeader before = fbslot(h)->header;
    std::string key, text;
    ASSERT_EQ(get_text(h, 1, key, text), 0);
    EXPECT_EQ(put_text(h, 2, "PG", "2nd"), 2);
    EXPECT_EQ(fbslot(h)->header.count, before.count);
    EXPECT_EQ(fbslot(h)->header.last_offset, before.last_offset);
    for (auto [n, want] : {std::pair{1, "first"}, {2, "2nd"}, {3, "third"}}) {
        ASSERT_EQ(get_text(h, n, key, text), 0);
        EXPECT_EQ(text, want);
    }
    int size = 0;
    rw_seq_size(h, 2, size);
    EXPECT_EQ(size, 7); // the old value room: 6 text bytes and one
    EXPECT_EQ(fbclose(h), 0);
}

TEST_F(SeqRec, ARewriteThatFillsTheOldRoomWritesNothingPastIt) {
    int h = create("s.rec");
    put_text(h, 0, "PG", "abcdef");
    // The new text will have exactly the old six bytes, so the zero byte that ends a shorter
    // rewrite has no room. One byte more would land in this second record's length field.
    put_text(h, 0, "PG", "next");
    EXPECT_EQ(fbclose(h), 0);
    Bytes before = read_bytes(dir.file("s.rec"));

    int st = 0;
    fbopens(h, dir.file("s.rec"), kFbUpdate, st);
    EXPECT_EQ(put_text(h, 1, "PG", "uvwxyz"), 1);
    EXPECT_EQ(fbclose(h), 0);
    Bytes after = read_bytes(dir.file("s.rec"));
    Bytes expected = before;
    // Header 160, head 4, descriptor 16, status and key 3, length byte 1: the text starts at 184.
    std::size_t at = 160 + 4 + 16 + 3 + 1;
    std::memcpy(&expected[at], "uvwxyz", 6);
    EXPECT_EQ(after, expected) << "the second record's head must stay intact";

    fbopens(h, dir.file("s.rec"), kFbRead, st);
    std::string key, text;
    ASSERT_EQ(get_text(h, 2, key, text), 0);
    EXPECT_EQ(text, "next");
}

TEST_F(SeqRec, AShorterRewriteEndsItsValuesWithAZeroByte) {
    int h = create("s.rec");
    put_text(h, 0, "PG", "abcdef");
    EXPECT_EQ(put_text(h, 1, "PG", "uv"), 1);
    EXPECT_EQ(fbclose(h), 0);
    Bytes b = read_bytes(dir.file("s.rec"));
    // This is the length byte, at 183. The rewrite puts 2, 'u', 'v' and a zero byte over 6, 'a',
    // 'b' and 'c'; the old "def" stays because the record is not shortened.
    std::size_t at = 160 + 4 + 16 + 3;
    EXPECT_EQ(b[at], 2);
    EXPECT_EQ(std::string(b.begin() + at + 1, b.begin() + at + 3), "uv");
    EXPECT_EQ(b[at + 3], 0);
    EXPECT_EQ(std::string(b.begin() + at + 4, b.end()), "def");
}

TEST_F(SeqRec, ALongerRewriteIsRefusedUnlessTheFillerMakesRoom) {
    int h = create("s.rec");
    put_text(h, 0, "PG", "abc");
    // Room for five text bytes with a length of 2: the three filler bytes let "abcde" fit later.
    put_text(h, 0, "PG", "ab\1\1\1");
    EXPECT_EQ(fbclose(h), 0);
    Bytes before = read_bytes(dir.file("s.rec"));
    int st = 0;
    fbopens(h, dir.file("s.rec"), kFbUpdate, st);
    EXPECT_EQ(put_text(h, 1, "PG", "abcd"), -32);
    EXPECT_EQ(fbclose(h), 0);
    EXPECT_EQ(read_bytes(dir.file("s.rec")), before);

    fbopens(h, dir.file("s.rec"), kFbUpdate, st);
    EXPECT_EQ(put_text(h, 2, "PG", "abcde"), 2);
    std::string key, text;
    ASSERT_EQ(get_text(h, 2, key, text), 0);
    EXPECT_EQ(text, "abcde");
    // A descriptor of another length is refused; one of the same length
    // must still fit the old room.
    std::int32_t a = 1, b = 2;
    char c = ' ';
    int n = 2;
    rw_seq_write(h, n, "001C 002C 001I 001I ", st, {&c, &c, &c, &a, &b});
    EXPECT_EQ(st, -33);
    // Two integers need 8 bytes, but the room after status and key is 6: the length byte and five
    // text bytes.
    rw_seq_write(h, n, "001C 002C 002I ", st, {&c, &c, &c, &a, &b});
    EXPECT_EQ(st, -32);
    ASSERT_EQ(get_text(h, 2, key, text), 0);
    EXPECT_EQ(text, "abcde");
}

TEST_F(SeqRec, AppendLinksToThePreviousBody) {
    int h = create("s.rec");
    std::string t(20, 'x'); // body 16 + 3 + 1 + 20 = 40
    EXPECT_EQ(put_text(h, 0, "PG", t), 1);
    EXPECT_EQ(fbclose(h), 0);
    int st = 0;
    // After a reopen the previous body length has to come from the file, not from the earlier
    // append.
    fbopens(h, dir.file("s.rec"), kFbUpdate, st);
    EXPECT_EQ(put_text(h, 0, "PG", "y"), 2);
    EXPECT_EQ(fbclose(h), 0);
    Bytes b = read_bytes(dir.file("s.rec"));
    std::size_t second = 160 + 4 + 40;
    EXPECT_EQ(b[second + 2] | (b[second + 3] << 8), 40);
}

TEST_F(SeqRec, WalkingPastTheEndAndBadDescriptors) {
    int h = create("s.rec");
    for (int k = 0; k < 3; ++k) put_text(h, 0, "PG", "t");
    int st = 0;
    // Records are numbered from 1, so with three of them both 4 and 0 are out of range.
    rw_seq_seek(h, 4, st);
    EXPECT_EQ(st, -25);
    rw_seq_seek(h, 0, st);
    EXPECT_EQ(st, -25);
    rw_seq_seek(h, 3, st);
    EXPECT_EQ(st, 0);

    // Expected "001C 002C 001I " on a text record: -31 and nothing filled.
    char c = 'q', k1 = 'q', k2 = 'q';
    std::int32_t v = 77;
    rw_seq_read(h, 1, "001C 002C 001I ", st, {&c, &k1, &k2, &v});
    EXPECT_EQ(st, -31);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(v, 77);

    // A 13-group format writes nothing.
    std::int32_t counts = fbslot(h)->header.count;
    std::string thirteen;
    // One group above the limit of 12 that DescriptorBuilder shows.
    for (int k = 0; k < 13; ++k) thirteen += "I ";
    std::int32_t x[13] = {};
    int n = 0;
    rw_seq_write(h, n, thirteen, st,
                 {&x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8], &x[9], &x[10], &x[11], &x[12]});
    EXPECT_EQ(st, -32);
    EXPECT_EQ(fbslot(h)->header.count, counts);
    // Reading from a file opened for reading only is fine, writing is not.
    EXPECT_EQ(fbclose(h), 0);
    fbopens(h, dir.file("s.rec"), kFbRead, st);
    EXPECT_EQ(put_text(h, 0, "PG", "z"), -13);
}

// A missing or zero count becomes 1, counts get three digits, and commas, blanks and an 'x' after
// a count are passed over. A count without a type letter or of 1000 gives -31, a thirteenth group
// -32.
TEST_F(SeqRec, DescriptorBuilder) {
    struct Case {
        const char* format;
        int status;
        const char* descriptor;
    } cases[] = {
        {"C, 2C S", 0, "001C 002C 001S "},
        {"001C 002C 001S ", 0, "001C 002C 001S "},
        {"0R,3xI", 0, "001R 003I "},
        {"12", -31, ""},
        {"1000I", -31, ""},
        {"R R R R R R R R R R R R", 0, "001R 001R 001R 001R 001R 001R 001R 001R 001R 001R 001R 001R "},
        {"R R R R R R R R R R R R R", -32, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(rw_seq_descriptor(c.format, out), c.status) << c.format;
        if (c.status == 0) {
            EXPECT_EQ(out, c.descriptor) << c.format;
        }
    }
}

TEST_F(SeqRec, TypedGetsCheckTypeCountAndLength) {
    int h = create("s.rec");
    float r[2] = {1.5f, -2.0f};
    std::string s12 = "twelve chars";
    std::string s4 = "four";
    int n = 0, st = 0;
    rw_seq_write(h, n, "2R S S", st, {&r[0], &r[1], s12.c_str(), s4.c_str()});
    ASSERT_EQ(st, 0);
    char c = 0;
    float f[3] = {};
    char keep[40] = {};
    void* dummy[] = {&f[0], &f[1], keep, keep + 20};
    // This read makes record 1 current. The typed gets below take its groups in order, without
    // being given a handle or record number.
    rw_seq_read(h, 1, "002R 001S 001S ", st, {dummy[0], dummy[1], dummy[2], dummy[3]});
    ASSERT_EQ(st, 0);
    EXPECT_STREQ(keep, "twelve chars");
    EXPECT_STREQ(keep + 20, "four");

    EXPECT_EQ(fbgetnr(3, f), -33);
    // fbgetnr is not handed st, yet st changes: the layer still refers to the status variable of
    // the last read, which must therefore outlive the gets.
    EXPECT_EQ(st, -33);
    // The refused get did not use up the group, so both reals are still there.
    EXPECT_EQ(fbgetnr(2, f), 0);
    EXPECT_EQ(f[1], -2.0f);
    EXPECT_EQ(fbgetc(&c, 1), -33);
    char ten[10];
    // Twelve characters in a field of 10 give the first ten and -32, but the group is used up: the
    // next get delivers "four", padded with blanks and without a zero byte.
    EXPECT_EQ(fbgets(ten, 10), -32);
    EXPECT_EQ(std::string(ten, 10), "twelve cha");
    EXPECT_EQ(fbgets(ten, 10), 0);
    EXPECT_EQ(std::string(ten, 10), "four      ");
    EXPECT_EQ(fbgets(ten, 10), -34);
}

TEST_F(SeqRec, AFlushThatCannotWriteReportsIt) {
    int h = 0, st = 0;
    // Linux's /dev/full can be opened but refuses writes for want of space. The failed open must
    // not leave the slot marked open.
    fbopens(h, "/dev/full", kFbCreate, st);
    EXPECT_EQ(st, -26);
    EXPECT_FALSE(fbslot(h)->open);
}

} // namespace
