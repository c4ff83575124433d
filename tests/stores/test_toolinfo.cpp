// Tool information store: names, records by code and by key, locks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stores/recfile.h"
#include "stores/toolinfo.h"
#include "stores/zoneinfo.h"
#include "tests/stores/support_files.h"

namespace {

// Exercises the tool information store against a fresh directory per test, checking returned
// record numbers, file bytes and lock files together. The record number goes in and comes out
// through one variable: 0 starts a search at the front or appends on a put, a positive number
// names a record, and a negative result is an error code. That is why the tests set it back to 0
// between calls. The tool number 20003 used here packs 3 and 2 as 3 + 2 * 10000.
constexpr int kTool32 = 3 + 2 * 10000;

class ToolInfo : public ::testing::Test {
protected:
    // Open record files and the zone directory outlive a single test, so both are set afresh
    // before the store is used.
    void SetUp() override {
        fbcloseall();
        set_zone_dir(dir.path().c_str());
    }
    void TearDown() override {
        int st = 0;
        // A tool kept open still holds its lock, so it is released before the lock files are
        // looked for.
        toolinf_release(st);
        for (const char* name : {"outil3.lck", "outil5.lck", "outil20003.lck", "zone.lck"})
            EXPECT_FALSE(exists(dir.file(name))) << name << " left behind";
        reset_zone_dir();
        fbcloseall();
    }
    // Built before SetUp and destroyed after TearDown, so the directory still exists while the
    // locks are checked.
    TempDir dir;
};

// A PP record as the layout gives it: "003C 001I 004R ", type, X, Y, Zmax, Zmin.
Bytes pp_file(std::int32_t type, float x, float y, float zmax, float zmin) {
    Bytes b = seq_header(false, 160, 1);
    // The body length is 39: 15 characters of format text with a zero byte, the 3-character key,
    // one 4-byte integer and four 4-byte reals.
    put_le16(b, 16 + 3 + 4 + 16);
    // The length of the preceding record's body, 0 because this record is the first.
    put_le16(b, 0);
    put_text(b, "003C 001I 004R ");
    b.push_back(0);
    put_text(b, " PP");
    put_le32(b, type);
    for (float v : {x, y, zmax, zmin}) put_lef(b, v);
    return b;
}

TEST_F(ToolInfo, NamesCarryTheToolNumberTextAndLocksThePlainNumber) {
    EXPECT_EQ(toolinf_path(kTool32), dir.file("outil3.2.inf"));
    EXPECT_EQ(toolinf_lock_path(kTool32), dir.file("outil20003.lck"));
    int rec = 0;
    toolinf_puts(kTool32, rec, 40, "0 0 0 1 1 1");
    EXPECT_EQ(rec, 1);
    EXPECT_TRUE(exists(dir.file("outil3.2.inf")));
}

TEST_F(ToolInfo, AToolPointRecordMatchesTheLayout) {
    int rec = 0;
    // The type comes last in the call but first among the values in the file.
    toolinf_put_pp(3, rec, 1.5f, -2.0f, 40.0f, -5.0f, 2);
    EXPECT_EQ(rec, 1);
    EXPECT_EQ(read_bytes(dir.file("outil3.inf")), pp_file(2, 1.5f, -2.0f, 40.0f, -5.0f));

    write_bytes(dir.file("outil5.inf"), pp_file(7, 3.0f, 4.0f, 50.0f, 0.25f));
    // One byte more than the 20 bytes of data; with a size of exactly 20 the get below answers
    // -32.
    char buf[21];
    rec = 0;
    EXPECT_EQ(toolinf_get(5, rec, 101, buf, 21), 20);
    EXPECT_EQ(rec, 1);
    float r[4];
    std::int32_t type;
    // The get hands the four reals over first and the type behind them at byte 16, unlike the
    // order in the file.
    std::memcpy(r, buf, 16);
    std::memcpy(&type, buf + 16, 4);
    EXPECT_EQ(r[2], 50.0f);
    EXPECT_EQ(r[3], 0.25f);
    EXPECT_EQ(type, 7);
    rec = 0;
    EXPECT_EQ(toolinf_get(5, rec, 101, buf, 20), -32);
    float x = 0, y = 0, zmax = 0, zmin = 0;
    rec = 0;
    toolinf_get_pp(5, rec, x, y, zmax, zmin, type);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
}

TEST_F(ToolInfo, AGetWithoutFileLeavesNothingBehind) {
    char buf[128];
    int rec = 0;
    toolinf_get(3, rec, 40, buf, 128);
    EXPECT_EQ(rec, -23);
    EXPECT_FALSE(exists(dir.file("outil3.inf")));
}

TEST_F(ToolInfo, ZMaxAndBoxTexts) {
    int rec = 0;
    toolinf_puts(3, rec, 40, "-10 -20 0 10 20 30");
    std::string zma = "   42.50000       outil.zma";
    // The text is 27 characters long, so 13 blanks fill it up to the 40 that are put.
    zma.resize(40, ' ');
    rec = 0;
    toolinf_put(3, rec, 41, zma.c_str(), 40);
    EXPECT_EQ(rec, 2);
    char box[128];
    rec = 0;
    EXPECT_EQ(toolinf_get(3, rec, 40, box, 128), 18);
    EXPECT_STREQ(box, "-10 -20 0 10 20 30");
    char field[40];
    rec = 0;
    toolinf_getf(3, rec, 41, field, 40);
    EXPECT_EQ(rec, 2);
    // The field is filled over its whole width with blanks, so it is compared by length and not as
    // a terminated string.
    EXPECT_EQ(std::string(field, 40), zma.substr(0, 39) + " ");
    // qmt98a's update: a rewrite of the record it found.
    zma = "   41.00000       outil.zma";
    zma.resize(40, ' ');
    // The record number is still 2 from the get above, which makes this put replace record 2; with
    // 0 it would append a third.
    toolinf_put(3, rec, 41, zma.c_str(), 40);
    EXPECT_EQ(rec, 2);
    rec = 0;
    toolinf_getf(3, rec, 41, field, 40);
    EXPECT_EQ(std::string(field, 10), "   41.0000");
}

TEST_F(ToolInfo, CodeOneHundredSevenIsRefused) {
    char buf[20] = "";
    int rec = 0;
    EXPECT_EQ(toolinf_get(3, rec, 107, buf, 20), -31);
    rec = 0;
    toolinf_put(3, rec, 107, "abc", 3);
    EXPECT_EQ(rec, -31);
    rec = 0;
    toolinf_remove(3, rec, 107);
    EXPECT_EQ(rec, -31);
    EXPECT_FALSE(exists(dir.file("outil3.inf")));
}

TEST_F(ToolInfo, ToolNumbersBelowOneAreRefusedBeforeAnythingIsOpened) {
    // Every way in, for tool 0 (which marks that no file is open) and a
    // negative number: -13, and no file, no lock, no tool left open.
    for (int tool : {0, -4}) {
        SCOPED_TRACE(tool);
        char buf[128];
        int rec = 0;
        EXPECT_EQ(toolinf_get(tool, rec, 41, buf, 128), 0);
        // The error is carried by the record number; the returned length is merely 0.
        EXPECT_EQ(rec, -13);
        rec = 0;
        toolinf_getf(tool, rec, 41, buf, 40);
        EXPECT_EQ(rec, -13);
        rec = 0;
        toolinf_put(tool, rec, 41, "   30.00000       outil.zma", 27);
        EXPECT_EQ(rec, -13);
        rec = 0;
        toolinf_put_pp(tool, rec, 1, 2, 3, 4, 5);
        EXPECT_EQ(rec, -13);
        rec = 0;
        toolinf_remove(tool, rec, 41);
        EXPECT_EQ(rec, -13);
        EXPECT_EQ(toolinf_delete_file(tool), -13);
        int handle = 0, st = 0;
        EXPECT_FALSE(toolinf_open(handle, tool, st));
        EXPECT_EQ(st, -13);
        toolinf_close(st);
        // Closing answers -12 here because the refused open left no tool open.
        EXPECT_EQ(st, -12);
        toolinf_keep_open(tool, st);
        EXPECT_EQ(st, -13);
        EXPECT_EQ(tool_lock_slot(tool), 0);
        for (const std::string& name : {std::string("outil.inf"), "outil" + std::to_string(tool) + ".lck",
                                        "outil" + std::to_string(tool) + ".inf"})
            EXPECT_FALSE(exists(dir.file(name))) << name;
    }
    // The store still works for a tool of its range afterwards.
    int rec = 0;
    toolinf_puts(3, rec, 40, "0 0 0 1 1 1");
    EXPECT_EQ(rec, 1);
}

TEST_F(ToolInfo, KeyedIntegersTextsAndDeletion) {
    int rec = 0;
    toolinf_put_co(3, rec, 4, 5);
    rec = 0;
    toolinf_put_ip(3, rec, "insert point");
    std::int32_t a = 0, b = 0;
    rec = 0;
    toolinf_get_co(3, rec, a, b);
    EXPECT_EQ(rec, 1);
    // Checks both values and their order in one number: 4 and 5 give 45, swapped they would give
    // 54.
    EXPECT_EQ(a * 10 + b, 45);
    char buf[9];
    // The two integers take 8 bytes and the get wants room for one more, so size 9 succeeds and
    // size 8 gives -32.
    rec = 0;
    EXPECT_EQ(toolinf_get(3, rec, 104, buf, 9), 8);
    rec = 0;
    EXPECT_EQ(toolinf_get(3, rec, 104, buf, 8), -32);
    // Names the record to delete directly, the one the put of the integers created.
    rec = 1;
    toolinf_del_co(3, rec);
    EXPECT_EQ(rec, 1);
    rec = 0;
    toolinf_get_co(3, rec, a, b);
    EXPECT_EQ(rec, -23);
    char field[20];
    rec = 0;
    toolinf_getf_ip(3, rec, field, 20);
    EXPECT_EQ(std::string(field, 20), "insert point        ");
    // Clearing after record 0 drops the remaining records, so the text read just before is no
    // longer found.
    EXPECT_EQ(toolinf_clear_after(3, 0), 0);
    rec = 0;
    toolinf_get_ip(3, rec, buf, 9);
    EXPECT_EQ(rec, -23);
    EXPECT_EQ(toolinf_delete_file(3), 0);
    EXPECT_FALSE(exists(dir.file("outil3.inf")));
}

TEST_F(ToolInfo, KeepOpenFollowsTheToolAskedFor) {
    int st = 0;
    toolinf_keep_open(3, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(exists(dir.file("outil3.lck")));
    int rec = 0;
    // Working on tool 5 while tool 3 is kept open moves the hold: lock 3 goes, and lock 5 stays
    // after the put until the release.
    toolinf_put_cs(5, rec, 1, 2);
    EXPECT_EQ(rec, 1);
    EXPECT_FALSE(exists(dir.file("outil3.lck")));
    EXPECT_TRUE(exists(dir.file("outil5.lck")));
    EXPECT_EQ(tool_lock_slot(5), 1);
    EXPECT_EQ(tool_lock_slot(3), 0);
    toolinf_release(st);
    EXPECT_FALSE(exists(dir.file("outil5.lck")));
    EXPECT_FALSE(exists(dir.file("outil3.inf"))) << "tool 3's file held no record";
}

} // namespace

namespace {

TEST_F(ToolInfo, AnUnreadableToolFileIsLeftAsItIs) {
    // 170 bytes are more than the 160 of a header, so the file is refused for its content and not
    // for being too short.
    Bytes junk(170, 0x33);
    write_bytes(dir.file("outil3.inf"), junk);
    char field[40];
    int rec = 0;
    toolinf_getf(3, rec, 41, field, 40);
    EXPECT_EQ(rec, -27);
    // A failed get still blanks the whole field, so no old content is left in it.
    EXPECT_EQ(std::string(field, 40), std::string(40, ' '));
    rec = 0;
    // A deletion, which would have to change the file, is refused with the same code and leaves
    // the bytes alone.
    toolinf_del_ip(3, rec);
    EXPECT_EQ(rec, -27);
    EXPECT_EQ(read_bytes(dir.file("outil3.inf")), junk);
}

} // namespace
