// Tagged binary curve file: byte layout, reading in both orders, fatal ends.
#include <gtest/gtest.h>

#include "stores/curvefile.h"
#include "tests/stores/support_files.h"
#include "tests/stores/support_process.h"

namespace {

// Checks the tagged binary curve file by comparing what the nurbsbin calls leave on disk with
// bytes built by hand, and by feeding them hand-made files of both byte orders. A handle comes
// from the open call, carries the writes or reads that follow, and stops accepting writes once its
// file is closed. The tag of a record decides how many values follow and whether they are stored
// as floats or as 32-bit integers. Open and write failures end the process, so those cases run in
// the probe program.
TEST(CurveFile, RecordsAreTaggedAndPackedWithoutPadding) {
    TempDir dir;
    std::string path = dir.file("qmt.bin");
    int h = 0;
    // The blanks and the tab are not part of the name: the bytes are read back below from the
    // plain path.
    nurbsbin_open(path + "   \t", 1, h);
    EXPECT_EQ(nurbsbin_write(h, 'b', 1.5f, -2.0f), 1);
    // Integer values are cut toward zero, not rounded: 3.9 is stored as 3 and -0.5 as 0.
    EXPECT_EQ(nurbsbin_write(h, 'c', 3.9f, -0.5f), 1);
    EXPECT_EQ(nurbsbin_write(h, 'd', -2.7f, 8.0f), 1);
    EXPECT_EQ(nurbsbin_write(h, 'e', 0.25f, 7.9f), 1);
    EXPECT_EQ(nurbsbin_write(h, 'f', 4.0f, 9.0f), 1);
    // An unknown tag returns 0 and adds no byte, so in the expected bytes 'm' follows directly on
    // 'f'.
    EXPECT_EQ(nurbsbin_write(h, 'z', 1.0f, 1.0f), 0);
    // 3e10 does not fit a 32-bit integer; it is stored as the largest one, 2147483647.
    EXPECT_EQ(nurbsbin_write(h, 'm', 3e10f, 0.0f), 1);
    nurbsbin_close(h);

    // The byte order word is the 32-bit integer 256, low byte first.
    Bytes expected = {0x00, 0x01, 0x00, 0x00};
    expected.push_back('b');
    put_lef(expected, 1.5f);
    put_lef(expected, -2.0f);
    expected.push_back('c');
    put_le32(expected, 3);
    put_le32(expected, 0);
    expected.push_back('d');
    put_le32(expected, -2);
    expected.push_back('e');
    put_lef(expected, 0.25f);
    put_le32(expected, 7);
    expected.push_back('f');
    put_lef(expected, 4.0f);
    expected.push_back('m');
    put_le32(expected, 2147483647);
    EXPECT_EQ(read_bytes(path), expected);
}

TEST(CurveFile, AnEmptyFileHoldsTheByteOrderWordOnly) {
    TempDir dir;
    int h = 0;
    nurbsbin_open(dir.file("qmt.bin"), 1, h);
    nurbsbin_close(h);
    EXPECT_EQ(read_bytes(dir.file("qmt.bin")), (Bytes{0, 1, 0, 0}));
}

TEST(CurveFile, CloseAllClosesEveryFileLeftOpen) {
    TempDir dir;
    int a = 0, b = 0;
    nurbsbin_open(dir.file("a.bin"), 1, a);
    nurbsbin_open(dir.file("b.bin"), 1, b);
    EXPECT_EQ(nurbsbin_write(b, 'd', 3, 0), 1);
    nurbsbin_closeall();
    EXPECT_EQ(read_bytes(dir.file("a.bin")), (Bytes{0, 1, 0, 0}));
    EXPECT_EQ(read_bytes(dir.file("b.bin")), (Bytes{0, 1, 0, 0, 'd', 3, 0, 0, 0}));
    // The handles are gone: writes go nowhere, a close does nothing.
    EXPECT_EQ(nurbsbin_write(a, 'd', 1, 0), 0);
    nurbsbin_close(b);
}

TEST(CurveFile, AFileOfTheOtherOrderIsReadSwapped) {
    TempDir dir;
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // Written as 256 in the file's own order, the first word reads 00 01 00 00 or 00 00 01 00,
        // which tells the two orders apart.
        Bytes b;
        (big ? put_be32 : put_le32)(b, 256);
        b.push_back('p');
        (big ? put_bef : put_lef)(b, 1.25f);
        (big ? put_bef : put_lef)(b, -3.0f);
        b.push_back('n');
        (big ? put_bef : put_lef)(b, 6.5f);
        (big ? put_be32 : put_le32)(b, -9);
        b.push_back('d');
        (big ? put_be32 : put_le32)(b, 42);
        b.push_back('q');
        write_bytes(dir.file("in.bin"), b);

        int h = 0, st = 0;
        char tag = 0;
        float x = 0, y = 0;
        nurbsbin_open(dir.file("in.bin"), 2, h);
        nurbsbin_read(h, tag, x, y, st);
        EXPECT_EQ(st, 1);
        EXPECT_EQ(tag, 'p');
        EXPECT_EQ(x, 1.25f);
        EXPECT_EQ(y, -3.0f);
        nurbsbin_read(h, tag, x, y, st);
        EXPECT_EQ(tag, 'n');
        EXPECT_EQ(x, 6.5f);
        EXPECT_EQ(y, -9.0f);
        // A marker value that the file does not hold, so that a stray store into y would show.
        y = 123.0f;
        nurbsbin_read(h, tag, x, y, st);
        EXPECT_EQ(st, 1);
        EXPECT_EQ(x, 42.0f);
        EXPECT_EQ(y, 123.0f) << "a one-value tag leaves y alone";
        nurbsbin_read(h, tag, x, y, st);
        EXPECT_EQ(st, 0) << "unknown tag";
        nurbsbin_read(h, tag, x, y, st);
        EXPECT_EQ(st, 0) << "end of file";
        nurbsbin_close(h);
    }
}

TEST(CurveFile, FailuresEndTheProgramWithStatusMinusOne) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"curve-open", dir.file("missing/qmt.bin"), "1"},
         "*** Cannot open file " + dir.file("missing/qmt.bin") + " in mode w+b.\n"},
        {{"curve-open", dir.file("absent.bin"), "2"},
         "*** Cannot open file " + dir.file("absent.bin") + " in mode r+b.\n"},
        {{"curve-write", "/dev/full"}, "*** Cannot write file /dev/full.\n"},
    };
    for (const Case& c : cases) {
        // The exit status keeps only the low eight bits, so -1 arrives here as 255.
        ProbeResult r = run_probe(c.args, dir.path(), {});
        EXPECT_EQ(r.status, 255) << r.output;
        EXPECT_EQ(r.output, c.message);
    }
    ProbeResult ok = run_probe({"curve-write", dir.file("qmt.bin")}, dir.path(), {});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "curve file written\n");
    // The order word takes 4 bytes and each of the 2000 records 9, a tag and two 4-byte values:
    // 18004 in all.
    EXPECT_EQ(read_bytes(dir.file("qmt.bin")).size(), 4u + 2000u * 9u);
}

} // namespace
