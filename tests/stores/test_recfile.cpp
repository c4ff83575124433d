// Record file header, handles and the slot table.
#include <gtest/gtest.h>

#include <string>

#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "tests/stores/support_files.h"

namespace {

// Tests sequential record files against byte images built by hand, and the table of handles behind
// them. A file is opened into a slot by fbopens, records pass through rw_seq_read and
// rw_seq_write, and the typed gets then take single values from the current record. The slot table
// outlives a test, so fbcloseall empties it before and after, which is why tests can expect handle
// 1. The temporary directory is removed after TearDown, when the files are already closed.
class RecFile : public ::testing::Test {
protected:
    void SetUp() override { fbcloseall(); }
    void TearDown() override { fbcloseall(); }
    TempDir dir;
};

// One record "001C 002C 001I 001R " holding ' ', "AB", 7, 2.5 in the given
// byte order, behind its header.
Bytes one_record_file(bool big_endian) {
    const std::string desc = "001C 002C 001I 001R ";
    // 20 descriptor characters, their null, 3 characters, an integer and a float: 20 + 1 + 3 + 4 +
    // 4 = 32. The two 16-bit fields in front are not counted.
    const std::int16_t body = static_cast<std::int16_t>(desc.size() + 1 + 3 + 4 + 4);
    // The header takes 160 bytes, so the first record starts at offset 160, the position the
    // header carries along with the record count.
    Bytes b = seq_header(big_endian, 160, 1);
    (big_endian ? put_be16 : put_le16)(b, body);
    (big_endian ? put_be16 : put_le16)(b, 0);
    put_text(b, desc);
    b.push_back(0);
    put_text(b, " AB");
    (big_endian ? put_be32 : put_le32)(b, 7);
    (big_endian ? put_bef : put_lef)(b, 2.5f);
    return b;
}

TEST_F(RecFile, NewFileHeaderMatchesTheLayoutByteForByte) {
    int h = 0, st = 99;
    std::string path = dir.file("new.rec");
    fbopens(h, path, kFbCreate, st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(fbclose(h), 0);
    // Creating and closing without a record leaves just a little-endian header with count 0, still
    // pointing at offset 160.
    EXPECT_EQ(read_bytes(path), seq_header(false, 160, 0));
}

TEST_F(RecFile, BothByteOrdersReadTheSameValues) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::string path = dir.file(big ? "be.rec" : "le.rec");
        write_bytes(path, one_record_file(big));
        int h = 0, st = 99;
        fbopens(h, path, kFbRead, st);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(fbslot(h)->swapped, big);
        char c = 0, k1 = 0, k2 = 0;
        std::int32_t i = 0;
        float r = 0;
        // The pointers must match the descriptor in number and type; 002C takes two character
        // pointers.
        rw_seq_read(h, 1, "001C 002C 001I 001R ", st, {&c, &k1, &k2, &i, &r});
        ASSERT_EQ(st, 0);
        EXPECT_EQ(std::string({c, k1, k2}), " AB");
        EXPECT_EQ(i, 7);
        EXPECT_EQ(r, 2.5f);
        // The typed gets read the record again from its first value.
        char text[3];
        std::int32_t i2 = 0;
        float r2 = 0;
        // The gets take no handle: they continue in the record most recently read, so no other
        // file may be used in between.
        EXPECT_EQ(fbgetc(text, 1), 0);
        EXPECT_EQ(fbgetnc(text + 1, 2), 0);
        EXPECT_EQ(fbgeti(i2), 0);
        EXPECT_EQ(fbgetr(r2), 0);
        EXPECT_EQ(i2, 7);
        EXPECT_EQ(r2, 2.5f);
        EXPECT_EQ(fbclose(h), 0);
        EXPECT_EQ(read_bytes(path), one_record_file(big)) << "a read must not rewrite";
    }
}

TEST_F(RecFile, UpdatingABigEndianFileKeepsItBigEndian) {
    std::string path = dir.file("be.rec");
    write_bytes(path, one_record_file(true));
    int h = 0, st = 99;
    fbopens(h, path, kFbUpdate, st);
    ASSERT_EQ(st, 0);
    // Number 0 appends a record, and its number comes back in n.
    int n = 0;
    char c = ' ', k1 = 'C', k2 = 'D';
    std::int32_t i = 258;
    float r = -1.0f;
    rw_seq_write(h, n, "001C 002C 001I 001R ", st, {&c, &k1, &k2, &i, &r});
    ASSERT_EQ(st, 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fbclose(h), 0);

    Bytes expected = one_record_file(true);
    // The new record starts where the old file ended: 160 + 4 + 32 = 196. The header must now hold
    // this offset and count 2.
    const std::int32_t second = static_cast<std::int32_t>(expected.size());
    Bytes header = seq_header(true, second, 2);
    std::copy(header.begin(), header.end(), expected.begin());
    put_be16(expected, 32);
    // The second field was 0 in the first record and is 32 here, the body length both records
    // share.
    put_be16(expected, 32);
    put_text(expected, "001C 002C 001I 001R ");
    expected.push_back(0);
    put_text(expected, " CD");
    // 258 is 00 00 01 02 in big-endian order, so a missed byte swap changes the bytes.
    put_be32(expected, 258);
    put_bef(expected, -1.0f);
    EXPECT_EQ(read_bytes(path), expected);
}

TEST_F(RecFile, BadTagIsRefusedAndTheSlotStaysClosed) {
    std::string path = dir.file("bad.rec");
    Bytes b = one_record_file(false);
    b[0] = 'X';
    write_bytes(path, b);
    int h = 0, st = 0;
    fbopens(h, path, kFbRead, st);
    EXPECT_EQ(st, -27);
    EXPECT_FALSE(fbslot(h)->open);
    // 100 bytes are fewer than the 160 of a header, which gives -25 instead of the wrong-tag code
    // -27. The handle from the refused open serves again.
    write_bytes(path, Bytes(100, 0));
    fbopens(h, path, kFbUpdate, st);
    EXPECT_EQ(st, -25);
}

TEST_F(RecFile, HandlesComeFromBlocksOfSixteen) {
    int handles[17];
    for (int k = 0; k < 17; ++k) {
        handles[k] = 0;
        int st = 0;
        fbopens(handles[k], dir.file("f" + std::to_string(k)), kFbCreate, st);
        ASSERT_EQ(st, 0);
        // The seventeenth open needs a second block, and numbering runs on across the boundary.
        EXPECT_EQ(handles[k], k + 1);
    }
    EXPECT_EQ(fbslot(17), fbblock(16));
    // Handle 40 lives in slot 7 of the block based at 32.
    EXPECT_EQ(fbslot(40), fbblock(32) + 7);
    EXPECT_EQ(fbslot(0), nullptr);
    // Free handles come from the block created last first.
    EXPECT_EQ(fbnewhandle(), 33);
    EXPECT_EQ(fbclose(3), 0);
    // Closing a handle twice gives -12, and a number that can be no handle gives -11.
    EXPECT_EQ(fbclose(3), -12);
    EXPECT_EQ(fbclose(-1), -11);
}

TEST_F(RecFile, OpeningAnOpenHandleLeavesItsFileAlone) {
    int h = 0, st1 = 0, st2 = 0;
    fbopens(h, dir.file("a.rec"), kFbCreate, st1);
    ASSERT_EQ(st1, 0);
    // h still names the open file, so the call is refused with -14 before b.rec is created.
    fbopens(h, dir.file("b.rec"), kFbCreate, st2);
    EXPECT_EQ(st2, -14);
    EXPECT_FALSE(exists(dir.file("b.rec")));
    // The file still reports to its own status variable.
    int n = 0;
    char c = 'z';
    rw_seq_write(h, n, "C", st1, {&c});
    EXPECT_EQ(st1, 0);
    std::int32_t i = 0;
    st2 = 0;
    EXPECT_EQ(fbgeti(i), -33); // the record written holds one C value
    // fbgeti has no status parameter, yet st1 changes: the module keeps the address of the file's
    // status variable.
    EXPECT_EQ(st1, -33);
    EXPECT_EQ(st2, 0);
}

TEST_F(RecFile, NamesAreCutAtTrailingControlsAndBlanks) {
    std::string name = dir.file("n.rec");
    std::string padded = name + std::string(200 - name.size(), ' ');
    // A tab directly after the name checks that control characters are cut as well as blanks. The
    // 200 characters are no obstacle, since the length counts after the cut.
    padded[name.size()] = '\t';
    int h = 0, st = 0;
    fbopens(h, padded, kFbCreate, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(exists(name));
    EXPECT_EQ(fbclose(h), 0);

    int h2 = 0;
    // 128 characters remain after the cut, which is too long. The refusal comes before a handle is
    // assigned, so h2 stays 0.
    fbopens(h2, std::string(128, 'x') + "   ", kFbCreate, st);
    EXPECT_EQ(st, -13);
    EXPECT_EQ(h2, 0);
    fbopens(h2, name, 4, st);
    EXPECT_EQ(st, -13);
    // A bad mode is found after the handle is assigned: slot 0 does not exist, so h2 must be
    // nonzero for this lookup.
    EXPECT_FALSE(fbslot(h2)->open);
}

TEST_F(RecFile, AnEmptyFileOpensForUpdateButNotForReading) {
    std::string path = dir.file("empty.rec");
    write_bytes(path, seq_header(false, 160, 0));
    int h = 0, st = 0;
    fbopens(h, path, kFbRead, st);
    // Without records there is nothing to read, hence -25, while an update can still append the
    // first one.
    EXPECT_EQ(st, -25);
    fbopens(h, path, kFbUpdate, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(fbclose(h), 0);
}

TEST_F(RecFile, DirectFilesAreRefusedAsSequential) {
    std::string path = dir.file("direct.bas");
    Bytes b = seq_header(false, 288, 0);
    // Clearing byte 154 of a sequential header marks the file as direct.
    b[154] = 0;
    write_bytes(path, b);
    int h = 0, st = 0;
    fbopens(h, path, kFbRead, st);
    EXPECT_EQ(st, -13);
    fbopens(h, path, kFbUpdate, st);
    EXPECT_EQ(st, -13);
}

TEST_F(RecFile, CloseAllMarksFilesOpenForWritingOnly) {
    std::string upd = dir.file("u.rec"), rd = dir.file("r.rec");
    write_bytes(upd, one_record_file(false));
    write_bytes(rd, one_record_file(false));
    int hu = 0, hr = 0, su = 0, sr = 0;
    fbopens(hu, upd, kFbUpdate, su);
    fbopens(hr, rd, kFbRead, sr);
    ASSERT_EQ(su, 0);
    ASSERT_EQ(sr, 0);
    fbcloseall();
    // Byte 156 shows that the file was still open for writing when everything was closed; an
    // ordinary fbclose leaves it 0.
    EXPECT_EQ(read_bytes(upd)[156], 1);
    EXPECT_EQ(read_bytes(rd), one_record_file(false));
    // The table is empty again: the next handle is 1.
    EXPECT_EQ(fbnewhandle(), 1);
}

TEST_F(RecFile, AGetFailureIsReportedAgainByAppend) {
    std::string path = dir.file("s.rec");
    write_bytes(path, one_record_file(false));
    int h = 0, st = 0;
    fbopens(h, path, kFbUpdate, st);
    char c, k1, k2;
    std::int32_t i;
    float r;
    rw_seq_read(h, 1, "001C 002C 001I 001R ", st, {&c, &k1, &k2, &i, &r});
    ASSERT_EQ(st, 0);
    float wrong;
    // The first value of the record is a character, so asking for a float fails with -33.
    EXPECT_EQ(fbgetr(wrong), -33);
    EXPECT_EQ(st, -33);
    int st2 = 0;
    // The earlier failure is remembered with the file: fbappend returns it although st2 starts at
    // 0. Closing still succeeds.
    EXPECT_EQ(fbappend(h, st2), -33);
    EXPECT_EQ(fbclose(h), 0);
}

TEST_F(RecFile, WfbnewhandleReportsHandleAndStatus) {
    // Both start at -5 to show that the call sets them; the empty table makes the handle 1.
    int h = -5, st = -5;
    wfbnewhandle(h, st);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(st, 0);
}

} // namespace
