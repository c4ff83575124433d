// Damaged store files: record heads that cannot be right and headers whose
// offsets or count do not fit the file are read errors of the store; the file
// is left byte for byte as it was and no lock stays behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "stores/toolinfo.h"
#include "stores/zoneinfo.h"
#include "services/status.h"
#include "tests/stores/support_files.h"

namespace {

constexpr std::int32_t kLargestCount = 0x7FFFFFFF;

class DamagedStore : public ::testing::Test {
protected:
    void SetUp() override {
        fbcloseall();
        set_zone_dir(dir.path().c_str());
    }
    void TearDown() override {
        reset_zone_dir();
        fbcloseall();
    }
    std::string inf() const { return dir.file("zone.inf"); }
    TempDir dir;
};

// A zone.inf record holding a real under key EC.
Bytes ec_record(float v, std::int16_t previous) {
    Bytes b;
    put_le16(b, 23);
    put_le16(b, previous);
    put_text(b, "001C 002C 001R ");
    b.push_back(0);
    b.push_back(' ');
    put_text(b, "EC");
    put_lef(b, v);
    return b;
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes head(std::int16_t body, std::int16_t previous) {
    Bytes b;
    put_le16(b, body);
    put_le16(b, previous);
    return b;
}

struct DamagedCase {
    const char* what;
    Bytes file;
    int get_from;   // record number handed to the get
    int expected;   // the get's result
};

std::vector<DamagedCase> damaged_heads() {
    Bytes one = ec_record(0.5f, 0);
    std::int32_t second = static_cast<std::int32_t>(160 + one.size());
    return {
        {"lone record of body length -1", join(seq_header(false, 160, 1), head(-1, 0)), 0, kReadError},
        {"lone record longer than the file", join(seq_header(false, 160, 1), head(3000, 0)), 0, kReadError},
        // The header names record 1 as the last one; record 2's head is
        // garbage behind it.
        {"next after a record whose successor has body -1",
         join(join(seq_header(false, 160, 1), one), head(-1, 23)), 1, kNotFound},
        {"second record of body length -2 counted in the header",
         join(join(seq_header(false, 160, 2), one), head(-2, 23)), 2, kNotFound},
        {"second record of body length 0", join(join(seq_header(false, 160, 2), one), head(0, 23)), 2,
         kNotFound},
        {"second record past the end", join(join(seq_header(false, second, 2), one), head(30000, 23)), 2,
         kReadError},
    };
}

TEST_F(DamagedStore, ImpossibleRecordHeadsAreReadErrorsAndLeaveNoLock) {
    for (const DamagedCase& c : damaged_heads()) {
        SCOPED_TRACE(c.what);
        write_bytes(inf(), c.file);
        int rec = c.get_from;
        float v = -1;
        zone_get_ec(rec, v);
        EXPECT_EQ(rec, c.expected);
        EXPECT_EQ(v, -1.0f);
        // Every walk over the damaged head ends the same way: the code-31
        // lookup and a put that must walk to the end.
        char field[12];
        int r31 = 0;
        zone_getf(r31, 31, field, sizeof field);
        EXPECT_LT(r31, 0);
        EXPECT_EQ(read_bytes(inf()), c.file);
        EXPECT_FALSE(exists(dir.file("zone.lck")));
    }
}

TEST_F(DamagedStore, ToolStoreWalksRefuseImpossibleHeadsToo) {
    Bytes file = join(seq_header(false, 160, 1), head(-1, 0));
    write_bytes(dir.file("outil3.inf"), file);
    int rec = 0;
    char buf[64];
    toolinf_get_ip(3, rec, buf, sizeof buf);
    EXPECT_EQ(rec, kReadError);
    EXPECT_EQ(read_bytes(dir.file("outil3.inf")), file);
    EXPECT_FALSE(exists(dir.file("outil3.lck")));
}

struct HeaderCase {
    const char* what;
    std::int32_t last_offset;
    std::int32_t first_offset;
    std::int32_t count;
    bool with_record;
};

TEST_F(DamagedStore, HeadersThatDoNotFitTheFileAreRefusedAndTheFileKept) {
    const HeaderCase cases[] = {
        {"both offsets near 2 GiB, no record", 0x7FFFFFF0, 0x7FFFFFF0, 0, false},
        {"first record offset near 2 GiB", 160, 0x7FFFFFF0, 1, true},
        {"first record offset not 160", 160, 164, 1, true},
        {"last record offset past the end", 0x40000000, 160, 1, true},
        {"last record offset inside the header", 100, 160, 1, true},
        {"negative count", 160, 160, -1, true},
        {"largest count", 160, 160, kLargestCount, true},
        {"more records than the file holds", 160, 160, 40, true},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = record_file_header(false, c.last_offset, c.first_offset, c.count, 1, 1, 0);
        if (c.with_record) file = join(file, ec_record(0.5f, 0));
        write_bytes(inf(), file);

        int put = 0;
        zone_put_ec(put, 2.0f);
        EXPECT_EQ(put, kReadError);
        int get = 0;
        float v = -1;
        zone_get_ec(get, v);
        EXPECT_EQ(get, kReadError);

        EXPECT_EQ(read_bytes(inf()), file);
        EXPECT_FALSE(exists(dir.file("zone.lck")));
    }
}

TEST_F(DamagedStore, ASoundStoreStillTakesPutsAfterTheChecks) {
    Bytes file = join(seq_header(false, 160, 1), ec_record(0.5f, 0));
    write_bytes(inf(), file);
    int put = 0;
    zone_put_ec(put, 2.0f);
    EXPECT_EQ(put, 2);
    int get = 1;
    float v = 0;
    zone_get_ec(get, v);
    EXPECT_EQ(get, 2);
    EXPECT_EQ(v, 2.0f);
}

TEST_F(DamagedStore, RecordLayerRefusesAppendsPastTheLargestOffset) {
    // A file opened sound whose last record sits so close to 2 GiB that the
    // next one could not be addressed: the header check refuses it, and the
    // walk and the flush refuse to compute such an offset themselves.
    Bytes file = record_file_header(false, 0x7FFFFFF0, 160, 1, 1, 1, 0);
    write_bytes(inf(), file);
    int h = 0, st = 0;
    fbopens(h, inf(), kFbUpdate, st);
    EXPECT_EQ(st, kReadError);
    RecordFileSlot* slot = fbslot(h);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->header_damaged);
    EXPECT_FALSE(slot->open);
    EXPECT_EQ(read_bytes(inf()), file);
}

TEST_F(DamagedStore, ARecordCountAtItsLargestTakesNoFurtherRecord) {
    // A count that cannot grow (as a damaged header would hold it, were it
    // let through): appends are refused, and nothing is written.
    Bytes file = join(seq_header(false, 160, 1), ec_record(0.5f, 0));
    write_bytes(inf(), file);
    int h = 0, st = 0;
    fbopens(h, inf(), kFbUpdate, st);
    ASSERT_EQ(st, 0);
    RecordFileSlot* slot = fbslot(h);
    ASSERT_NE(slot, nullptr);
    slot->header.count = kLargestCount;
    slot->record = kLargestCount;
    EXPECT_EQ(fbappend(h, st), kWriteError);
    EXPECT_FALSE(slot->dirty);
    int n = 0;
    const char c = ' ', k1 = 'E', k2 = 'C';
    const float v = 1.0f;
    rw_seq_write(h, n, "001C 002C 001R ", st, {&c, &k1, &k2, &v});
    EXPECT_LT(st, 0); // the walk to the end finds no such record, or the count cannot grow
    EXPECT_EQ(n, 0);
    EXPECT_EQ(slot->header.count, kLargestCount);
    slot->header.count = 1; // let the close write back the true header
    EXPECT_EQ(fbclose(h), 0);
    EXPECT_EQ(read_bytes(inf()), file);
}

} // namespace
