// Work-zone information store: records by kind and by code, record
// numbers, text padding, deletion and reuse, the file's lifetime and locks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "stores/recfile.h"
#include "stores/zoneinfo.h"
#include "tests/stores/support_files.h"

namespace {

// Drives the work-zone information store in a temporary directory and checks records, bytes on
// disk and lock files. rec carries the position both ways: a get searches after record rec, while
// a put appends for 0, rewrites for a positive number and reuses a deleted record for -1.
// Afterwards rec holds the record number or a negative status, so the tests set it again before a
// new search. real_record, text_record and fixture_zone build expected files by hand in either
// byte order. The fixture points the store at its directory and finally checks that no zone.lck is
// left.
class ZoneInfo : public ::testing::Test {
protected:
    void SetUp() override {
        fbcloseall();
        set_zone_dir(dir.path().c_str());
    }
    void TearDown() override {
        EXPECT_FALSE(exists(dir.file("zone.lck"))) << "no lock may stay behind";
        reset_zone_dir();
        fbcloseall();
    }
    std::string inf() const { return dir.file("zone.inf"); }
    TempDir dir;
};

// A zone.inf record in the given byte order.
Bytes real_record(bool big, const char* key, float v, std::int16_t previous) {
    // The body is 23 bytes: descriptor with its zero byte 16, status and key 3, one real 4.
    Bytes b;
    (big ? put_be16 : put_le16)(b, 23);
    (big ? put_be16 : put_le16)(b, previous);
    put_text(b, "001C 002C 001R ");
    b.push_back(0);
    b.push_back(' ');
    put_text(b, key);
    (big ? put_bef : put_lef)(b, v);
    return b;
}

Bytes text_record(bool big, char status, const char* key, const std::string& text, std::int16_t previous) {
    // Goes to the next multiple of 80 above the size, so at least one filler byte is present: 79
    // becomes 80, but 80 becomes 160 and 239 becomes 240.
    std::size_t padded = (text.size() / 80) * 80 + 80;
    Bytes b;
    (big ? put_be16 : put_le16)(b, static_cast<std::int16_t>(20 + padded));
    (big ? put_be16 : put_le16)(b, previous);
    put_text(b, "001C 002C 001S ");
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(status));
    put_text(b, key);
    // An empty text is stored with length 1, so its first filler byte counts as content.
    b.push_back(static_cast<std::uint8_t>(text.empty() ? 1 : text.size()));
    put_text(b, text);
    put_fill(b, padded - text.size(), 1);
    return b;
}

// zone.inf holding EC = 0.5 and a code-31 text "     0.250", in either order.
Bytes fixture_zone(bool big) {
    Bytes ec = real_record(big, "EC", 0.5f, 0);
    // The link of 23 is the body length of the EC record before it.
    Bytes gap = text_record(big, ' ', "31", "     0.250", 23);
    // The last record starts at 160 + 27 = 187.
    Bytes b = seq_header(big, static_cast<std::int32_t>(160 + ec.size()), 2);
    b.insert(b.end(), ec.begin(), ec.end());
    b.insert(b.end(), gap.begin(), gap.end());
    return b;
}

TEST_F(ZoneInfo, ReadsHandMadeStoresOfBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        write_bytes(inf(), fixture_zone(big));
        int rec = 0;
        float scale = 0;
        zone_get_ec(rec, scale);
        EXPECT_EQ(rec, 1);
        EXPECT_EQ(scale, 0.5f);
        char field[60];
        rec = 0;
        zone_getf(rec, 31, field, 60);
        EXPECT_EQ(rec, 2);
        EXPECT_EQ(std::string(field, 60), "     0.250" + std::string(50, ' '));
        // Reading rewrites only the header, in the file's own order.
        Bytes after = read_bytes(inf());
        EXPECT_EQ(after, fixture_zone(big));
    }
}

TEST_F(ZoneInfo, PutsWriteTheRecordLayoutByteForByte) {
    int rec = 0;
    zone_put_ec(rec, 0.5f);
    EXPECT_EQ(rec, 1);
    rec = 0;
    zone_puts(rec, 31, "     0.250");
    EXPECT_EQ(rec, 2);
    // The puts give the same image that the hand-made store test reads, so reader and writer are
    // held to one layout.
    EXPECT_EQ(read_bytes(inf()), fixture_zone(false));
}

TEST_F(ZoneInfo, AGetWithoutStoreLeavesNoFileBehind) {
    int rec = 0;
    char buf[20] = "xxxx";
    zone_get_pj(rec, buf, 20);
    EXPECT_EQ(rec, -23);
    // The buffer is emptied even though no record was found.
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(exists(inf()));
    rec = 0;
    zone_put_pj(rec, "project");
    EXPECT_EQ(rec, 1);
    EXPECT_TRUE(exists(inf()));
}

TEST_F(ZoneInfo, TextsArePaddedToMultiplesOfEighty) {
    struct Case {
        std::size_t length;
        int body;  // record body: descriptor 16, status and key 3, length byte 1, padded text
    } cases[] = {{0, 100}, {79, 100}, {80, 180}, {239, 260}};
    int expected_rec = 0;
    std::int32_t offset = 160;
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        int rec = 0;
        zone_put_cm(rec, text.c_str());
        EXPECT_EQ(rec, ++expected_rec);
        Bytes b = read_bytes(inf());
        // The low byte comes first. A body of 260 is stored as 4 and 1, so both bytes are needed.
        EXPECT_EQ(b[offset] | (b[offset + 1] << 8), c.body) << c.length;
        offset += 4 + c.body;
        char buf[300];
        // The assignment yields rec itself, so the get starts after the previous record and can
        // store the number it finds there.
        zone_get_cm(rec = expected_rec - 1, buf, 300);
        EXPECT_EQ(rec, expected_rec);
        EXPECT_EQ(std::string(buf), text);
    }
    Bytes before = read_bytes(inf());
    int rec = 0;
    // 239 is the longest text taken; 240 is refused before anything reaches the file.
    zone_put_cm(rec, std::string(240, 'b').c_str());
    EXPECT_EQ(rec, -42);
    EXPECT_EQ(read_bytes(inf()), before);
}

TEST_F(ZoneInfo, FixedLengthFieldsAndShortBuffers) {
    int rec = 0;
    zone_put_su(rec, "abcdefghij");
    char field[6];
    rec = 0;
    zone_getf_su(rec, field, 6);
    EXPECT_EQ(rec, 1);
    // A field keeps its last byte blank, so 6 bytes take five characters. The zero-terminated get
    // below fits three into 4.
    EXPECT_EQ(std::string(field, 6), "abcde ");
    char buf[4];
    rec = 0;
    zone_get_su(rec, buf, 4);
    EXPECT_STREQ(buf, "abc");
    // A number code needs room for its value.
    char small[3];
    rec = 0;
    EXPECT_EQ(zone_get(rec, 106, small, 3), -32);
    // A missing code-31 record: an all-blank field and -23.
    char gap[60];
    std::memset(gap, 'z', sizeof gap);
    rec = 0;
    zone_getf(rec, 31, gap, 60);
    EXPECT_EQ(rec, -23);
    EXPECT_EQ(std::string(gap, 60), std::string(60, ' '));
}

TEST_F(ZoneInfo, GenericCodesShareTheirLastTwoDigits) {
    int rec = 0;
    zone_puts(rec, 131, "first");
    rec = 0;
    zone_puts(rec, 5, "other");
    char buf[40];
    rec = 0;
    EXPECT_EQ(zone_get(rec, 31, buf, 40), 5);
    EXPECT_EQ(rec, 1);
    EXPECT_STREQ(buf, "first");
    rec = 0;
    zone_get(rec, 105 - 100, buf, 40);
    EXPECT_EQ(rec, 2);
    Bytes b = read_bytes(inf());
    // The key lies behind the 160-byte header, the 4-byte head, the 16-byte descriptor and the
    // status byte. Code 131 was stored as "31", which is why code 31 finds it.
    EXPECT_EQ(std::string(b.begin() + 160 + 4 + 17, b.begin() + 160 + 4 + 19), "31");
    // Next record holding code 31 after record 1: none.
    rec = 1;
    zone_next(rec, 31);
    EXPECT_EQ(rec, -23);
    rec = 0;
    zone_next(rec, 5);
    EXPECT_EQ(rec, 2);
}

TEST_F(ZoneInfo, GetsWalkRecordNumbers) {
    for (std::int32_t v : {10, 20, 30}) {
        int rec = 0;
        zone_put_cn(rec, v);
    }
    int rec = 0;
    std::int32_t v = 0;
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, 1);
    EXPECT_EQ(v, 10);
    // rec is still 1 from the last get, so the search goes on to record 2.
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, 2);
    EXPECT_EQ(v, 20);
    rec = 3;
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, -23);
    // A number beyond the last record, like the negative one below, ends as a search that finds
    // nothing.
    rec = 9;
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, -23);
    rec = -4;
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, -23);
    // A rewrite in place of record 2.
    rec = 2;
    zone_put_cn(rec, 21);
    EXPECT_EQ(rec, 2);
    // Starting after record 1 reaches record 2, the one just rewritten.
    rec = 1;
    zone_get_cn(rec, v);
    EXPECT_EQ(v, 21);
    int size = 0;
    rec = 2;
    zone_record_size(rec, size);
    EXPECT_EQ(size, 4);
}

TEST_F(ZoneInfo, DeletionAndReuse) {
    int rec = 0;
    zone_del_pj(rec);
    EXPECT_EQ(rec, -23) << "nothing to delete in an empty store";
    // The three PG texts become records 1 to 3 and TB record 4. The steps below depend on these
    // numbers.
    for (const char* t : {"one", "two", "three"}) {
        rec = 0;
        zone_put_pg(rec, t);
    }
    rec = 0;
    zone_put_tb(rec, 4);
    rec = 2;
    zone_del_pg(rec);
    EXPECT_EQ(rec, 2);
    rec = 2;
    zone_del_pg(rec);
    EXPECT_EQ(rec, 2) << "already deleted: unchanged";
    rec = 4;
    zone_del_cn(rec);
    EXPECT_EQ(rec, -33) << "record 4 holds TB, another key of the same layout";
    // A get passes over the deleted record.
    char buf[20];
    rec = 1;
    zone_get_pg(rec, buf, 20);
    EXPECT_EQ(rec, 3);
    // A text of another key reuses the deleted text record.
    rec = -1;
    zone_put_ge(rec, "reused");
    // Short texts are padded to 80 bytes, so "reused" fits into the room that "two" had.
    EXPECT_EQ(rec, 2);
    rec = 0;
    zone_get_ge(rec, buf, 20);
    EXPECT_EQ(rec, 2);
    EXPECT_STREQ(buf, "reused");
    // Without a deleted record a reuse put appends.
    rec = -1;
    zone_put_ge(rec, "appended");
    EXPECT_EQ(rec, 5);
    // Deleting every record of a kind.
    rec = 0;
    // With 0 the deletion runs through the whole store, here over records 1 and 3, and 0 comes
    // back instead of a record number.
    zone_del_pg(rec);
    EXPECT_EQ(rec, 0);
    rec = 0;
    zone_get_pg(rec, buf, 20);
    EXPECT_EQ(rec, -23);
}

TEST_F(ZoneInfo, AStoreOfDeletedRecordsIsKept) {
    int rec = 0;
    zone_put_pj(rec, "x");
    rec = 1;
    zone_del_pj(rec);
    char buf[8];
    rec = 0;
    zone_get_pj(rec, buf, 8);
    EXPECT_EQ(rec, -23);
    // A store whose records are deleted differs from one that never held any: its file stays until
    // the removal with code -1 below.
    EXPECT_TRUE(exists(inf()));
    rec = 0;
    zone_remove(rec, -1);
    EXPECT_EQ(rec, 0);
    EXPECT_FALSE(exists(inf()));
}

TEST_F(ZoneInfo, AnUnreadableStoreIsNeverReplacedByAGet) {
    // Long enough for the 160-byte header, but no record file. The get and the deletion report -27
    // and change neither the bytes nor the caller's value.
    Bytes junk(200, 0x55);
    write_bytes(inf(), junk);
    int rec = 0;
    float scale = 7;
    zone_get_ec(rec, scale);
    EXPECT_EQ(rec, -27);
    EXPECT_EQ(scale, 7);
    rec = 0;
    zone_del_ec(rec);
    EXPECT_EQ(rec, -27);
    EXPECT_EQ(read_bytes(inf()), junk);
    // A put makes a new store of it.
    rec = 0;
    zone_put_ec(rec, 2.0f);
    EXPECT_EQ(rec, 1);
    rec = 0;
    zone_get_ec(rec, scale);
    EXPECT_EQ(scale, 2.0f);
}

TEST_F(ZoneInfo, AZoneDirectoryWithABlankKeepsItsFilesApart) {
    TempDir other;
    std::string zone = other.file("my zone");
    // The quotes keep the name with its blank in one piece for the shell.
    ASSERT_EQ(system(("mkdir '" + zone + "'").c_str()), 0);
    // Trailing blanks are cut while the one inside the name stays. A cut at the first blank would
    // lead to a path beginning "my", which the last check rules out.
    set_zone_dir((zone + "   ").c_str());
    EXPECT_EQ(zone_inf_path(), zone + "/zone.inf");
    EXPECT_EQ(zone_lck_path(), zone + "/zone.lck");
    int rec = 0;
    zone_put_pj(rec, "p");
    EXPECT_EQ(rec, 1);
    EXPECT_TRUE(exists(zone + "/zone.inf"));
    EXPECT_FALSE(exists(zone + "/zone.lck"));
    EXPECT_FALSE(exists(other.file("my")));
}

TEST_F(ZoneInfo, TheDirectoryFallsBackToKmrzoneThenDot) {
    reset_zone_dir();
    EXPECT_FALSE(zone_dir_is_set());
    // reset_zone_dir has cleared the fixture's name, so the variable is consulted; once that is
    // gone too, the current directory is used.
    setenv("KMRZONE", "/some/zone", 1);
    EXPECT_EQ(zone_dir(), "/some/zone");
    unsetenv("KMRZONE");
    EXPECT_EQ(zone_dir(), ".");
    set_zone_dir(std::string(200, 'd').c_str());
    // The name of 200 characters has been cut to 129.
    EXPECT_EQ(zone_dir().size(), 129u);
    set_zone_dir(dir.path().c_str());
}

TEST_F(ZoneInfo, KeepOpenHoldsTheLockUntilRelease) {
    int st = 0;
    zone_keep_open(st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(exists(dir.file("zone.lck")));
    int rec = 0;
    zone_put_ch(rec, 12);
    EXPECT_EQ(rec, 1);
    // Without keep-open a put leaves no lock behind; here the lock outlives the call.
    EXPECT_TRUE(exists(dir.file("zone.lck")));
    zone_release(st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(exists(dir.file("zone.lck")));
    std::int32_t v = 0;
    rec = 0;
    zone_get_ch(rec, v);
    EXPECT_EQ(v, 12);
}

TEST_F(ZoneInfo, KeyIndexAndReadHead) {
    EXPECT_EQ(zone_key_index("EC"), 6);
    EXPECT_EQ(zone_key_index("zz"), 0);
    int rec = 0;
    zone_next(rec, 100); // sets the generic key to "00"
    EXPECT_EQ(zone_key_index("00"), 13);
    // The generic key has a single slot, 13, which takes the code last asked for. Code 100 made it
    // "00", so "31" is unknown now.
    EXPECT_EQ(zone_key_index("31"), 0);
    int st = 0;
    char sc = 0;
    EXPECT_EQ(zone_read_head(1, 14, st, sc), -33);
}

} // namespace

namespace {

TEST_F(ZoneInfo, TheInMemoryCopyWorksOnEntriesAndSavesBack) {
    int rec = 0;
    zone_put_pj(rec, "project");
    rec = 0;
    zone_put_ec(rec, 0.5f);
    rec = 0;
    zone_puts(rec, 31, "  1.5 gap");
    // Nothing is loaded yet, so there is no copy to free.
    EXPECT_EQ(memzone_free(), -13);
    ASSERT_EQ(memzone_load(), 0);
    EXPECT_TRUE(exists(dir.file("zone.lck"))) << "the copy keeps the zone open";
    char buf[40];
    rec = 0;
    EXPECT_EQ(zone_get(rec, 31, buf, 40), 9);
    EXPECT_EQ(rec, 3);
    EXPECT_STREQ(buf, "  1.5 gap");
    rec = 0;
    // The file-backed store cuts a long text instead, as zone_get_su does in the test of short
    // buffers. Callers meet this difference once the copy is loaded.
    EXPECT_EQ(zone_get(rec, 31, buf, 4), -42) << "MemZone refuses a text longer than the buffer";
    rec = 1;
    zone_del_pj(rec);
    rec = 0;
    zone_put_cn(rec, 7);
    // Entry 1 has just been deleted, yet a put with 0 appends entry 4 rather than taking it over.
    EXPECT_EQ(rec, 4);
    float scale = 0;
    rec = 0;
    zone_get_ec(rec, scale);
    EXPECT_EQ(scale, 0.5f);
    zone_dump();
    // Saves the copy to zone.inf and gives up the lock, so the gets that follow read the file.
    EXPECT_EQ(memzone_end(), 0);
    EXPECT_FALSE(exists(dir.file("zone.lck")));

    std::int32_t v = 0;
    rec = 0;
    zone_get_cn(rec, v);
    EXPECT_EQ(rec, 4);
    EXPECT_EQ(v, 7);
    rec = 0;
    zone_get_pj(rec, buf, 40);
    EXPECT_EQ(rec, -23) << "the deletion reached the file";
    rec = 0;
    zone_getf(rec, 31, buf, 40);
    // The deleted record 1 keeps its place in the file, so the gap text is still record 3.
    EXPECT_EQ(rec, 3);
}

} // namespace

namespace {

TEST_F(ZoneInfo, KeepOpenTakesTheLockAgainWhenItWasLost) {
    int st = 0;
    zone_keep_open(st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(std::remove(dir.file("zone.lck").c_str()), 0); // taken over as stale by someone
    int rec = 0;
    // The store is still held open here, so the put itself has to notice that its lock file is
    // gone.
    zone_put_tb(rec, 5);
    EXPECT_EQ(rec, 1);
    EXPECT_TRUE(exists(dir.file("zone.lck"))) << "reopened under a lock of its own";
    zone_release(st);
    EXPECT_FALSE(exists(dir.file("zone.lck")));
}

} // namespace
