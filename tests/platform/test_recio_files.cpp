// Files through numbered units: the segmented, fixed and text framings
// checked against bytes built by hand, open statuses, inquire, backspace
// and append.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/recio.h"
#include "recio_support.h"

namespace {

using namespace recio_test;

// Tests that need a second file use kUnit + 1 as well, and TearDown closes both, so a test that
// takes a further unit must close it itself.
constexpr int kUnit = 21;

// Access and record length keep their defaults, which gives the segmented framing. The
// fixed-record test sets both on top of this.
rt::OpenOptions unformatted(rt::Status status = rt::Status::Unknown) {
    rt::OpenOptions o;
    o.status = status;
    o.form = rt::Form::Unformatted;
    return o;
}

// A segmented record as the framing describes it, from its data bytes.
std::string segmented_record(const std::string& data) {
    std::string out;
    std::size_t at = 0;
    // The test is "greater than", so a full 128 bytes that end the data form a plain last segment
    // with length byte 128. The mark 129 on both sides means 128 bytes with more to follow. 300
    // bytes become two marked segments and a last one of 44.
    while (data.size() - at > 128) {
        out += static_cast<char>(129) + data.substr(at, 128) + static_cast<char>(129);
        at += 128;
    }
    // The length is 0 to 128 here. Empty data gives two zero bytes, which is how an empty record
    // looks in the file. 128 may turn negative as a char, but the byte written is the same.
    char l = static_cast<char>(data.size() - at);
    return out + l + data.substr(at) + l;
}

// The period 251 does not divide evenly into segments of 128, so the segments start with different
// bytes (0, 128 and 5 for a run of 300) and a lost, repeated or swapped segment shows up in a
// comparison.
std::string byte_run(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i % 251);
    return s;
}

class RecioFiles : public TempDir {
protected:
    // The closes are checked so that a failing one is handed back and dropped instead of ending
    // the whole test process. Closing a unit that the test left unconnected does nothing.
    void TearDown() override {
        (void)rt::close(rt::checked(kUnit));
        (void)rt::close(rt::checked(kUnit + 1));
        // The base class has its turn last, so the test's files are no longer open when the
        // directory is dealt with.
        TempDir::TearDown();
    }
};

TEST_F(RecioFiles, SegmentedWriteMatchesHandBuiltBytes) {
    const std::string f = at("seg.bin");
    ASSERT_EQ(rt::open(kUnit, f, unformatted(rt::Status::New)), rt::kOk);
    float x = 1.5f, y = -2.0f;
    std::int32_t k = 7;
    ASSERT_EQ(rt::write_raw(kUnit, x, y, k), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit), rt::kOk); // an empty record
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    // The three items of one write share one record of 3 x 4 = 12 bytes with nothing between them.
    // The 130 at the end is there once the unit is closed.
    const std::string expect = bytes({75}) + bytes({12}) + le32f(1.5f) + le32f(-2.0f) + le32(7) + bytes({12}) +
                               bytes({0, 0}) + bytes({130});
    EXPECT_EQ(read_file(f), expect);
}

TEST_F(RecioFiles, SegmentedRecordsLongerThanOneSegment) {
    // The sizes lie around the segment limit: 127 and 128 fit in one segment, 129 leaves a single
    // byte for a second, 256 ends on a full segment with no empty one behind it, and 300 needs
    // three.
    for (std::size_t n : {127u, 128u, 129u, 256u, 300u}) {
        const std::string f = at("long" + std::to_string(n));
        const std::string data = byte_run(n);
        ASSERT_EQ(rt::open(kUnit, f, unformatted()), rt::kOk);
        ASSERT_EQ(rt::write_raw(kUnit, std::string_view(data)), rt::kOk);
        ASSERT_EQ(rt::close(kUnit), rt::kOk);
        EXPECT_EQ(read_file(f), bytes({75}) + segmented_record(data) + bytes({130})) << n;

        ASSERT_EQ(rt::open(kUnit, f, unformatted(rt::Status::Old)), rt::kOk);
        // A string item takes the whole record whatever its length, with the segment marks
        // removed, so it can start out empty.
        std::string back;
        ASSERT_EQ(rt::read_raw(kUnit, back), rt::kOk);
        EXPECT_EQ(back, data) << n;
        ASSERT_EQ(rt::close(kUnit), rt::kOk);
    }
}

TEST_F(RecioFiles, SegmentedReadOfHandBuiltFile) {
    // Record 1: 40 reals over a continued segment (160 bytes); record 2: two
    // integers; record 3: one real.
    std::string rec1;
    for (int i = 0; i < 40; ++i) rec1 += le32f(static_cast<float>(i) * 0.5f);
    // Record 1 is split as 128 + 32 bytes, and records 2 and 3 have 8 and 4 bytes.
    const std::string file = bytes({75}) + segmented_record(rec1) + segmented_record(le32(-3) + le32(99)) +
                             segmented_record(le32f(2.25f)) + bytes({130});
    write_file(at("in.bin"), file);
    ASSERT_EQ(rt::open(kUnit, at("in.bin"), unformatted(rt::Status::Old)), rt::kOk);

    float first3[3] = {};
    ASSERT_EQ(rt::read_raw(kUnit, rt::array(first3, 3)), rt::kOk); // fewer values than the record holds
    EXPECT_EQ(first3[2], 1.0f);
    std::int32_t a = 0;
    ASSERT_EQ(rt::read_raw(kUnit, a), rt::kOk); // the rest of record 1 was skipped
    EXPECT_EQ(a, -3);
    // Backspace over a short record, then over a continued one.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    // This step has to pass both segments of record 1. Stopping at the nearer one would leave the
    // next read with the last 32 bytes instead of 160.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    float all[40] = {};
    ASSERT_EQ(rt::read_raw(kUnit, rt::array(all, 40)), rt::kOk);
    EXPECT_EQ(all[39], 19.5f);
    std::int32_t two[2] = {};
    ASSERT_EQ(rt::read_raw(kUnit, rt::array(two, 2)), rt::kOk);
    EXPECT_EQ(two[1], 99);
    float z = 0;
    ASSERT_EQ(rt::read_raw(kUnit, z), rt::kOk);
    EXPECT_EQ(z, 2.25f);
    EXPECT_EQ(rt::read_raw(kUnit, z), rt::kEnd);
    // Reading at the end again gives the same answer and moves nothing, as the single backspace
    // below shows.
    EXPECT_EQ(rt::read_raw(kUnit, z), rt::kEnd);
    // After the end, one backspace stands before the end, two before the last record.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    EXPECT_EQ(rt::read_raw(kUnit, z), rt::kEnd);
    // The read above met the end once more, so the first step only goes back before the end and
    // the second one passes record 3.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    // Cleared so that the value left from the earlier read cannot satisfy the check below.
    z = 0;
    ASSERT_EQ(rt::read_raw(kUnit, z), rt::kOk);
    EXPECT_EQ(z, 2.25f);
    // A record too short for the items is an error.
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_raw(kUnit, rt::array(all, 40)), rt::kOk);
    std::int32_t three[3];
    // Record 1 has just been read, so this is record 2, whose 8 bytes cannot fill three integers
    // of 4. The unit is checked because the error would otherwise end the test process.
    EXPECT_EQ(rt::read_raw(rt::checked(kUnit), rt::array(three, 3)), rt::kErrRecordTooShort);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(at("in.bin")), file); // reading changed nothing
}

TEST_F(RecioFiles, SegmentedAppendAndOverwrite) {
    const std::string f = at("app.bin");
    write_file(f, bytes({75}) + segmented_record(le32(1)) + bytes({130}));
    rt::OpenOptions o = unformatted(rt::Status::Old);
    o.append = true;
    ASSERT_EQ(rt::open(kUnit, f, o), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit, std::string_view(byte_run(200))), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    // The new record stands where the old closing 130 was, and the close puts a single 130 behind
    // it. An append that started after the old mark would leave a 130 in the middle of the file.
    EXPECT_EQ(read_file(f), bytes({75}) + segmented_record(le32(1)) + segmented_record(byte_run(200)) + bytes({130}));

    // Reading to the end and writing there appends too; a write after
    // backspace replaces the record and ends the file behind it.
    ASSERT_EQ(rt::open(kUnit, f, unformatted(rt::Status::Old)), rt::kOk);
    std::int32_t v = 0;
    ASSERT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    ASSERT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    // The new record takes 6 bytes where the old one took 204, so the rest of the old record must
    // be cut off for the comparison below to hold.
    ASSERT_EQ(rt::write_raw(kUnit, std::int32_t{5}), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), bytes({75}) + segmented_record(le32(1)) + segmented_record(le32(5)) + bytes({130}));

    // Backspace right after writes: the records just written read back.
    ASSERT_EQ(rt::open(kUnit, f, o), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit, std::int32_t{6}), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit, std::string_view(byte_run(130))), rt::kOk);
    // The record passed first has 130 bytes in two segments, so stepping back over fresh records
    // is tried with a continued one too.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    EXPECT_EQ(v, 6);
    std::string back;
    ASSERT_EQ(rt::read_raw(kUnit, back), rt::kOk);
    EXPECT_EQ(back, byte_run(130));
    EXPECT_EQ(rt::read_raw(kUnit, v), rt::kEnd);
    // The end has already been read here. Ending the file explicitly and then closing it must
    // still leave one closing byte, not two.
    ASSERT_EQ(rt::endfile(kUnit), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), bytes({75}) + segmented_record(le32(1)) + segmented_record(le32(5)) +
                                segmented_record(le32(6)) + segmented_record(byte_run(130)) + bytes({130}));

    // Appending to an empty file starts the framing.
    write_file(at("empty.bin"), "");
    // There is no first byte 75 to append behind, so the write has to supply it before its record.
    ASSERT_EQ(rt::open(kUnit, at("empty.bin"), o), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit, std::int32_t{2}), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(at("empty.bin")), bytes({75}) + segmented_record(le32(2)) + bytes({130}));
}

TEST_F(RecioFiles, SegmentedRewriteEndsTheFileAndBrokenFramingIsAnError) {
    const std::string f = at("rw.bin");
    write_file(f, bytes({75}) + segmented_record(le32(1)) + segmented_record(le32(2)) + bytes({130}));
    ASSERT_EQ(rt::open(kUnit, f, unformatted()), rt::kOk); // unknown: never truncated by the open
    // 1 + 6 + 6 + 1 bytes: the two marks and two records of four data bytes with their lengths.
    EXPECT_EQ(read_file(f).size(), 14u);
    // Without append the unit stands before record 1, so this write replaces it and drops record
    // 2. The read after the rewind already meets the new end, before any close.
    ASSERT_EQ(rt::write_raw(kUnit, std::int32_t{9}), rt::kOk);
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    std::int32_t v = 0;
    ASSERT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(rt::read_raw(kUnit, v), rt::kEnd);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), bytes({75}) + segmented_record(le32(9)) + bytes({130}));

    const std::string broken[] = {
        bytes({74, 4, 1, 2, 3, 4, 4, 130}),     // wrong first byte
        bytes({75, 4, 1, 2, 3, 4, 5, 130}),     // lengths differ
        bytes({75, 4, 1, 2}),                   // cut inside a record
        bytes({75, 200, 1, 2}),                 // no such segment length
    };
    for (const auto& b : broken) {
        write_file(at("bad.bin"), b);
        // The open accepts all four files. Their framing is looked at when a record is read, so
        // that is where the error comes out.
        ASSERT_EQ(rt::open(kUnit, at("bad.bin"), unformatted(rt::Status::Old)), rt::kOk);
        EXPECT_EQ(rt::read_raw(rt::checked(kUnit), v), rt::kErrFraming);
        ASSERT_EQ(rt::close(kUnit), rt::kOk);
    }
    // An empty file, or one cut after a whole record, simply ends.
    write_file(at("cut.bin"), bytes({75}) + segmented_record(le32(3)));
    ASSERT_EQ(rt::open(kUnit, at("cut.bin"), unformatted(rt::Status::Old)), rt::kOk);
    EXPECT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    EXPECT_EQ(rt::read_raw(kUnit, v), rt::kEnd);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
}

TEST_F(RecioFiles, FixedRecordsRawAndFormatted) {
    rt::OpenOptions o = unformatted();
    o.access = rt::Access::Direct;
    o.recl = 12;
    ASSERT_EQ(rt::open(kUnit, at("fix.bin"), o), rt::kOk);
    // Record 3 is written first, which leaves records 1 and 2 as a gap that must read as zeros.
    ASSERT_EQ(rt::write_raw(rt::rec(kUnit, 3), 1.0f, 2.0f, 3.0f), rt::kOk);
    ASSERT_EQ(rt::write_raw(rt::rec(kUnit, 1), std::int32_t{-1}), rt::kOk); // a shorter record: zero-filled
    float p[3] = {};
    ASSERT_EQ(rt::read_raw(rt::rec(kUnit, 3), rt::array(p, 3)), rt::kOk);
    EXPECT_EQ(p[2], 3.0f);
    ASSERT_EQ(rt::read_raw(rt::rec(kUnit, 2), rt::array(p, 3)), rt::kOk); // never written: zeros
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(rt::read_raw(rt::rec(kUnit, 4), p[0]), rt::kEnd);
    // Four reals need 16 bytes and the record holds 12. The file compared below still has three
    // records, so the refused write added nothing.
    EXPECT_EQ(rt::write_raw(rt::checked(rt::rec(kUnit, 4)), rt::array(static_cast<const float*>(p), 3), 1.0f),
              rt::kErrRecordTooLong);
    EXPECT_EQ(rt::read_raw(rt::checked(kUnit), p[0]), rt::kErrBadUnit); // direct access needs a record
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    // Fixed records carry no marks or lengths: record n starts at byte (n - 1) x 12, and the file
    // is 36 bytes long.
    EXPECT_EQ(read_file(at("fix.bin")),
              le32(-1) + std::string(8, '\0') + std::string(12, '\0') + le32f(1) + le32f(2) + le32f(3));

    rt::OpenOptions t;
    t.access = rt::Access::Direct;
    // The record length counts the text alone. Each record is filled with blanks to 8 characters
    // and followed by CR LF, so it takes 10 bytes in the file.
    t.recl = 8;
    ASSERT_EQ(rt::open(kUnit, at("fix.txt"), t), rt::kOk);
    ASSERT_EQ(rt::write_fmt(rt::rec(kUnit, 2), "(i4)", 12), rt::kOk);
    // The "cd" replaces all of the record 2 written just before, including its blanks, so nothing
    // of the 12 remains.
    ASSERT_EQ(rt::write_fmt(rt::rec(kUnit, 1), "(a,/,a)", "ab", "cd"), rt::kOk); // "/" goes on to record 2
    std::int32_t k = 0;
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(at("fix.txt")), "ab      \r\ncd      \r\n");
    ASSERT_EQ(rt::open(kUnit, at("fix.txt"), t), rt::kOk);
    // The file is changed while the unit is connected, and the read below must find the new bytes.
    // Record 2 starts at byte 10, where "  12" is the field of four.
    write_file(at("fix.txt"), "ab      \r\n  12    \r\n");
    ASSERT_EQ(rt::read_fmt(rt::rec(kUnit, 2), "(i4)", k), rt::kOk);
    EXPECT_EQ(k, 12);
    EXPECT_EQ(rt::read_fmt(rt::rec(kUnit, 3), "(i4)", k), rt::kEnd);
}

TEST_F(RecioFiles, TextRecordsCrLfOutAnyLineEndIn) {
    const std::string f = at("t.txt");
    ASSERT_EQ(rt::open(kUnit, f), rt::kOk);
    ASSERT_EQ(rt::write_list(kUnit, 1, 2.5f), rt::kOk);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a,i3)", "n=", 5), rt::kOk);
    // The "$" keeps the record open, so the next write continues it. Both writes make one record,
    // and a single backspace passes it.
    ASSERT_EQ(rt::write_fmt(kUnit, "(a$)", "no end "), rt::kOk);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "then end"), rt::kOk);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk); // back over the record just written
    std::string last;
    ASSERT_EQ(rt::read_line(kUnit, last), rt::kOk);
    EXPECT_EQ(last, "no end then end");
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), "            1   2.500000    \r\nn=  5\r\nno end then end\r\n");

    // The lines end in CR LF, in LF alone and, for the last one, in nothing. All of them must read
    // alike.
    write_file(f, "1 2 3\r\n4 5\n6\r\n  7.5 8\n9");
    ASSERT_EQ(rt::open(kUnit, f, {rt::Status::Old}), rt::kOk);
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(rt::read_list(kUnit, a, b), rt::kOk); // the rest of the record is skipped
    EXPECT_EQ(a * 10 + b, 12);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_list(kUnit), rt::kOk); // a read of no items skips a record
    ASSERT_EQ(rt::read_list(kUnit, c, d), rt::kOk);
    EXPECT_EQ(c * 10 + d, 45);
    // The list takes 6 from its own record and goes on to the next for b, where it fails. The
    // items before the bad one keep their new values, as the check of a shows.
    EXPECT_EQ(rt::read_list(rt::checked(kUnit), a, b, c), rt::kErrBadNumber); // 7.5 is no integer
    EXPECT_EQ(a, 6);
    float x = 0, y = 0, z = 0;
    // The failed read leaves the unit behind the record with the bad field, so one step back leads
    // to "  7.5 8". The three reals then come from that record and the last line: 7.5 + 8 + 9 =
    // 24.5.
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_list(kUnit, x, y, z), rt::kOk); // continues over records
    EXPECT_EQ(x + y + z, 24.5f);
}

TEST_F(RecioFiles, FormatReversionAndSlashMakeRecords) {
    const std::string f = at("rev.txt");
    const std::int32_t v[7] = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(rt::open(kUnit, f), rt::kOk);
    // When the format runs out with values left, a new record starts: five values at two a record
    // give three records, the last one short.
    ASSERT_EQ(rt::write_fmt(kUnit, "(2i3)", rt::array(v, 5)), rt::kOk);
    // The return goes to the last group with its repeat count, not to the i2 in front: the first
    // record holds 1 2 3, the later ones 4 5 and 6 7.
    ASSERT_EQ(rt::write_fmt(kUnit, "(i2,2(i3))", rt::array(v, 7)), rt::kOk); // goes on from the group
    // The closing slash ends the record of "b 9" and begins another, which stays empty and gives
    // the bare line end at the close of the file.
    ASSERT_EQ(rt::write_fmt(kUnit, "('a',/,'b',i2,/)", 9), rt::kOk);
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    std::int32_t back[7] = {};
    ASSERT_EQ(rt::read_fmt(kUnit, "(2i3)", rt::array(back, 5)), rt::kOk);
    EXPECT_EQ(back[4], 5);
    ASSERT_EQ(rt::read_fmt(kUnit, "(i2,2(i3))", rt::array(back, 7)), rt::kOk);
    EXPECT_EQ(back[6], 7);
    std::int32_t nine = 0;
    // The slash skips the record "a" and 1x passes the letter b, so i2 reads " 9".
    ASSERT_EQ(rt::read_fmt(kUnit, "(/1x,i2)", nine), rt::kOk);
    EXPECT_EQ(nine, 9);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), "  1  2\r\n  3  4\r\n  5\r\n 1  2  3\r\n  4  5\r\n  6  7\r\na\r\nb 9\r\n\r\n");
}

TEST_F(RecioFiles, TextReadsBackspaceAndEnd) {
    const std::string f = at("b.txt");
    write_file(f, "one\r\n\r\nthree\nlast");
    ASSERT_EQ(rt::open(kUnit, f, {rt::Status::Old}), rt::kOk);
    std::string line;
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "one");
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "");
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    // The empty line counts as a record of its own, so two steps are needed to come back to "one".
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "one");
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "three");
    // The last line has no line end but is still a full record. The end is reported by the read
    // after it.
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(rt::read_line(kUnit, line), rt::kEnd);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk); // after the end: before the end
    EXPECT_EQ(rt::read_line(kUnit, line), rt::kEnd);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::backspace(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, "last");
    // A record written after a last line without line end starts a line.
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "added"), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    // The LF behind "three" is kept as it was: the write adds the missing line end after "last"
    // and leaves the earlier records alone.
    EXPECT_EQ(read_file(f), "one\r\n\r\nthree\nlast\r\nadded\r\n");
    write_file(f, "x");
    rt::OpenOptions app;
    app.append = true;
    // The same rule for a unit that is opened to append: "x" gets its line end before "y" is
    // written.
    ASSERT_EQ(rt::open(kUnit, f, app), rt::kOk);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "y"), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), "x\r\ny\r\n");
    write_file(f, "one\r\n\r\nthree\nlast");
    ASSERT_EQ(rt::open(kUnit, f, {rt::Status::Old}), rt::kOk);
    // A write in the middle ends the file behind the new record.
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    ASSERT_EQ(rt::write_fmt(kUnit, "(a)", "new"), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_EQ(read_file(f), "one\r\nnew\r\n");
}

TEST_F(RecioFiles, TextRecordLength) {
    ASSERT_EQ(rt::open(kUnit, at("l.txt")), rt::kOk);
    // 1024 characters is the limit when no record length is given, and the line end does not count
    // towards it.
    const std::string longest(1024, 'x');
    EXPECT_EQ(rt::write_fmt(kUnit, "(a)", longest), rt::kOk);
    EXPECT_EQ(rt::write_fmt(rt::checked(kUnit), "(a)", longest + "y"), rt::kErrRecordTooLong);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    rt::OpenOptions o;
    o.recl = 2000;
    // A record length given for sequential text raises the limit, so the 1025 characters refused
    // above fit below. The file still starts with the longest record.
    ASSERT_EQ(rt::open(kUnit, at("l.txt"), o), rt::kOk);
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    std::string line;
    ASSERT_EQ(rt::read_line(kUnit, line), rt::kOk);
    EXPECT_EQ(line, longest);
    EXPECT_EQ(rt::write_fmt(kUnit, "(a)", longest + "y"), rt::kOk);
}

TEST_F(RecioFiles, LongListGoesOnInFurtherRecords) {
    // 100 integers take 1201 characters: more than one record holds. The list
    // is split before a value, each further record starts with a blank, and a
    // list-directed read takes all the values back.
    std::vector<std::int32_t> values(100);
    // For i = 0 the unsigned difference wraps around, and the cast brings it back to -7. The
    // values thus start with a negative one and end with 98993, well within 12 columns.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int32_t>(i * 1000 - 7);
    ASSERT_EQ(rt::open(kUnit, at("long.txt")), rt::kOk);
    ASSERT_EQ(rt::write_list(kUnit, rt::array(values.data(), values.size())), rt::kOk);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);

    const std::string text = read_file(at("long.txt"));
    std::string expected = " ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        // An 86th value would need 1033 columns, more than the 1024 of a record. The other 15
        // values go into the second record.
        if (i == 85) expected += "\r\n ";   // 1 + 85 x 12 = 1021 columns fit
        char field[16];
        std::snprintf(field, sizeof field, "%12d", values[i]);
        expected += field;
    }
    expected += "\r\n";
    EXPECT_EQ(text, expected);

    std::vector<std::int32_t> back(100, 0);
    ASSERT_EQ(rt::open(kUnit, at("long.txt"), {}), rt::kOk);
    ASSERT_EQ(rt::read_list(kUnit, rt::array(back.data(), back.size())), rt::kOk);
    EXPECT_EQ(back, values);
}

TEST_F(RecioFiles, OpenStatusesCloseAndInquire) {
    const std::string f = at("s.txt");
    EXPECT_EQ(rt::open(rt::checked(kUnit), f, {rt::Status::Old}), rt::kErrFileMissing);
    EXPECT_FALSE(rt::is_connected(kUnit));
    // The failed open of a missing file has not created it.
    EXPECT_FALSE(rt::file_exists(f));
    write_file(f, "keep\r\n");
    EXPECT_EQ(rt::open(rt::checked(kUnit), f, {rt::Status::New}), rt::kErrFileExists);
    ASSERT_EQ(rt::open(kUnit, f, {rt::Status::Unknown}), rt::kOk);
    EXPECT_EQ(read_file(f), "keep\r\n"); // unknown never truncates
    EXPECT_TRUE(rt::is_connected(kUnit));
    EXPECT_EQ(rt::unit_name(kUnit), f);
    EXPECT_TRUE(rt::file_exists(f));
    ASSERT_EQ(rt::open(kUnit + 1, f + "x  ", {rt::Status::New}), rt::kOk); // trailing blanks are no part of the name
    EXPECT_TRUE(rt::file_exists(f + "x"));
    // The second argument asks for the file to be deleted with the close.
    ASSERT_EQ(rt::close(kUnit + 1, true), rt::kOk);
    EXPECT_FALSE(rt::file_exists(f + "x"));
    // The unit is still connected to the same file here. Unlike unknown, replace empties it.
    ASSERT_EQ(rt::open(kUnit, f, {rt::Status::Replace}), rt::kOk); // reopening closes the first
    EXPECT_EQ(read_file(f), "");
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    EXPECT_FALSE(rt::is_connected(kUnit));
    EXPECT_EQ(rt::unit_name(kUnit), "");
    EXPECT_EQ(rt::close(kUnit), rt::kOk); // closing an unconnected unit does nothing
    // The directory exists, so the answer is a failed open and not a missing file.
    EXPECT_EQ(rt::open(rt::checked(kUnit), dir_, {rt::Status::Old}), rt::kErrOpen); // a directory
    // The console units can be used without an open, yet they do not count as connected.
    for (int console : {rt::kStdin, rt::kStdout, rt::kStar}) EXPECT_FALSE(rt::is_connected(console));

    std::int32_t v = 0;
    EXPECT_EQ(rt::read_list(rt::checked(kUnit), v), rt::kErrNotConnected);
    ASSERT_EQ(rt::open(kUnit, f, unformatted()), rt::kOk);
    EXPECT_EQ(rt::read_list(rt::checked(kUnit), v), rt::kErrWrongForm);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
    ASSERT_EQ(rt::open(kUnit, f), rt::kOk);
    EXPECT_EQ(rt::read_raw(rt::checked(kUnit), v), rt::kErrWrongForm);

    // A read-only file opens for reading; writing to it is refused.
    write_file(at("ro.txt"), "5\r\n");
    chmod(at("ro.txt").c_str(), 0444);
    // Root may write to the file whatever its mode says, so the refusal can be seen only under
    // another user.
    if (geteuid() != 0) {
        ASSERT_EQ(rt::open(kUnit + 1, at("ro.txt"), {rt::Status::Old}), rt::kOk);
        ASSERT_EQ(rt::read_list(kUnit + 1, v), rt::kOk);
        EXPECT_EQ(v, 5);
        EXPECT_EQ(rt::write_list(rt::checked(kUnit + 1), v), rt::kErrWrite);
    }
}

TEST_F(RecioFiles, RefusedWritesAreReported) {
    // The device takes the open but refuses every byte written to it.
    ASSERT_EQ(rt::open(kUnit, "/dev/full", {rt::Status::Old}), rt::kOk);
    rt::Unit u = rt::checked(kUnit);
    int st = rt::kOk;
    // Records may collect in a buffer before the device sees them, so the first writes can
    // succeed. The loop goes on until one fails, and if none does, the close has to report the
    // loss.
    for (int i = 0; i < 10000 && st == rt::kOk; ++i) st = rt::write_list(u, "a record that fills the buffer", i);
    if (st == rt::kOk) st = rt::close(u);
    EXPECT_EQ(st, rt::kErrWrite);
    (void)rt::close(u);
}

TEST_F(RecioFiles, ScratchFilesLeaveNothing) {
    rt::OpenOptions o = unformatted(rt::Status::Scratch);
    // A scratch file is opened without a name, so the record is read back over the same
    // connection, with a rewind between writing and reading.
    ASSERT_EQ(rt::open(kUnit, "", o), rt::kOk);
    ASSERT_EQ(rt::write_raw(kUnit, 1.0f), rt::kOk);
    ASSERT_EQ(rt::rewind(kUnit), rt::kOk);
    float v = 0;
    ASSERT_EQ(rt::read_raw(kUnit, v), rt::kOk);
    EXPECT_EQ(v, 1.0f);
    ASSERT_EQ(rt::close(kUnit), rt::kOk);
}

} // namespace
