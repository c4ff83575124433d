// Part base files: the byte layout, the writers, the chain walks, boxes,
// groups and settings.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "partbase/direct.h"
#include "partbase/partbase.h"
#include "services/status.h"
#include "stores/frames.h"
#include "stores/zoneinfo.h"
#include "tests/partbase/support_partbase_fixture.h"
#include "tests/stores/support_files.h"

namespace {

using Records = std::vector<std::vector<float>>;
const float kMax = std::numeric_limits<float>::max();  // the R default
const float E = 99998.0f;                              // end record value

// A little-endian direct file of real records, byte by byte: header,
// descriptor and NUL, 128 zero bytes of user record, the records.
Bytes direct_file(const std::string& descriptor, int fields, const Records& records) {
    // For a descriptor of five characters the user record starts at 166.
    std::int32_t user = 160 + static_cast<std::int32_t>(descriptor.size()) + 1;
    std::int32_t count = static_cast<std::int32_t>(records.size());
    Bytes b;
    put_text(b, "KLMR");
    put_le32(b, -1);
    // Each field is a four-byte real, so the end offset equals the file size: a 3R file with one
    // record ends at 166 + 128 + 12 = 306.
    put_le32(b, user + 128 + count * 4 * fields);
    put_le32(b, user);
    put_le32(b, count);
    put_le32(b, 0);
    put_fill(b, 128, 0);
    b.push_back(1);
    b.push_back(1);
    b.push_back(0);  // direct
    b.push_back(1);  // format stored
    // These four bytes complete the header: 24 for the leading fields, 128 zeros, four flag bytes
    // and four more make 160.
    put_fill(b, 4, 0);
    put_text(b, descriptor);
    b.push_back(0);
    put_fill(b, 128, 0);
    for (const auto& r : records) {
        // A record of the wrong width would shift the rest of the file, so it is reported here and
        // not as a puzzling byte difference later.
        EXPECT_EQ(static_cast<int>(r.size()), fields);
        for (float v : r) put_lef(b, v);
    }
    return b;
}

// Missing fields become 0, so a caller lists them up to the last one that matters. More than 12
// would be cut off.
std::vector<float> part_record(std::initializer_list<float> head) {
    std::vector<float> r(head);
    r.resize(12, 0.0f);
    return r;
}

// The base of one square face at z = 5 (outline of five points, one 2 x 2
// grid patch, its box), as the writers leave it.
struct SquareBase {
    Bytes part, visu, face, dim;
};
SquareBase square_base() {
    SquareBase s;
    // Records 1 to 9 are reserved, so the first entity is record 10.
    Records part(9, part_record({}));
    // Record 1 keeps the counts: 10 part records in field 1, one entity of type 1 in field 2, 8
    // basevisu records in field 8 and 9 baseface records in field 11.
    part[0] = part_record({10, 1, 0, 0, 0, 0, 0, 8, 0, 0, 9, 0});
    // Fields 8 and 11 hold the starts of the outline and patch chains. Both are 3, because two end
    // records come first.
    part.push_back(part_record({1, 0, 1, 0, 1001, 0, 5, 3, 0, 0, 3, 0}));
    s.part = direct_file("012R ", 12, part);
    // The first end record belongs to a new file, and the second was written when the chain was
    // linked. Records 3 to 7 are the outline and 8 ends it.
    s.visu = direct_file("003R ", 3,
                         {{E, E, E}, {E, E, E}, {0, 0, 5}, {4, 0, 5}, {4, 3, 5}, {0, 3, 5}, {0, 0, 5}, {E, E, E}});
    // Here the chain opens with the patch kind, 1, and the grid size 2 x 2, followed by the four
    // points with u running fastest.
    s.face = direct_file("003R ", 3,
                         {{E, E, E}, {E, E, E}, {1, 0, 0}, {2, 2, 0}, {0, 0, 5}, {4, 0, 5}, {0, 3, 5}, {4, 3, 5},
                          {E, E, E}});
    // A box has the same record number as its entity. Writing record 10 first makes the file fill
    // 1 to 9 with the R default.
    Records dim(9, std::vector<float>(6, kMax));
    dim.push_back({0, 4, 0, 3, 5, 5});
    s.dim = direct_file("006R ", 6, dim);
    return s;
}

// This is the writers' input for the base that square_base() spells out in bytes; the two have to
// be changed together.
FixtureEntity square_face() {
    FixtureEntity e;
    e.value = 5;
    e.outlines = {{{0, 0, 5}, {4, 0, 5}, {4, 3, 5}, {0, 3, 5}, {0, 0, 5}}};
    e.patches = {quad_patch({0, 0, 5}, {4, 0, 5}, {0, 3, 5}, {4, 3, 5})};
    return e;
}

void expect_box(const float* got, std::initializer_list<float> want) {
    int i = 0;
    // The index has already moved on when the message is built, hence i - 1.
    for (float w : want) EXPECT_FLOAT_EQ(got[i++], w) << "box value " << i - 1;
}

class PartBase : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory is set before anything can open a base. The module's files and mode are
        // shared by the process, so they are reset here in case an earlier test left them changed.
        setenv("KMRZONE", dir.path().c_str(), 1);
        bscloseall();
        bsmode(1);
        int calc = 3;
        int status = 0;
        frame_define_f(calc, "CAD", status);
    }
    void TearDown() override {
        // The part base is closed through its own module first, then the remaining record files,
        // while the zone variable still holds.
        bscloseall();
        bsmode(1);
        fbcloseall();
        unsetenv("KMRZONE");
    }
    std::string file(const char* name) const { return dir.file(name); }
    void write_square_base() {
        // The files are written as plain bytes, so the readers are tested without relying on the
        // writers.
        SquareBase s = square_base();
        write_bytes(file("basepart.bas"), s.part);
        write_bytes(file("basevisu.bas"), s.visu);
        write_bytes(file("baseface.bas"), s.face);
        write_bytes(file("basedim.bas"), s.dim);
    }
    TempDir dir;
    int status = 0;
};

TEST_F(PartBase, NewBaseAndCompanionsHaveTheirFirstRecords) {
    bsmode(3);
    bsopen(status);
    EXPECT_EQ(status, 0);
    bsopenv(status);
    EXPECT_EQ(status, 0);
    bscloseall();
    Records part(9, part_record({}));
    // An empty base already counts its nine reserved records. Field 8 is 1 because opening
    // basevisu added the first end record.
    part[0] = part_record({9, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(read_bytes(file("basepart.bas")), direct_file("012R ", 12, part));
    EXPECT_EQ(read_bytes(file("basevisu.bas")), direct_file("003R ", 3, {{E, E, E}}));
    // A companion file is created by its own open call, and bsopenf was not called here.
    EXPECT_FALSE(exists(file("baseface.bas")));
}

TEST_F(PartBase, WritersBuildTheBaseByteForByte) {
    std::vector<int> n = build_part_base({square_face()});
    ASSERT_EQ(n, std::vector<int>{10});
    SquareBase want = square_base();
    EXPECT_EQ(read_bytes(file("basepart.bas")), want.part);
    EXPECT_EQ(read_bytes(file("basevisu.bas")), want.visu);
    EXPECT_EQ(read_bytes(file("baseface.bas")), want.face);
    EXPECT_EQ(read_bytes(file("basedim.bas")), want.dim);
}

TEST_F(PartBase, ReadersReadAByteBuiltBase) {
    write_square_base();
    float rec[12];
    bsread(10, rec, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rec[0], 1.0f);
    EXPECT_EQ(rec[4], 1001.0f);
    // Record 10 is the last one, so 11 is answered with status 1.
    bsread(11, rec, status);
    EXPECT_EQ(status, 1);  // beyond the record count
    int v = 0;
    bshead(8, v, status);
    EXPECT_EQ(v, 8);
    bshead(11, v, status);
    EXPECT_EQ(v, 9);
    int i = 0;
    float r = 0;
    bsgetf(10, 7, i, r, status);
    EXPECT_EQ(r, 5.0f);
    bsget8(10, i, status);
    EXPECT_EQ(i, 3);

    // The outline chain, walked as the level slicing stage does.
    bsopenv(status);
    EXPECT_EQ(status, 0);
    std::vector<float> xs;
    float x, y, z;
    // The loop has no other bound than the end value: it relies on reads behind the last record
    // also giving E.
    for (int k = 3;; ++k) {
        bsreadv(k, x, y, z, status);
        if (x == E) break;
        xs.push_back(x);
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 4, 4, 0, 0}));

    float box[6];
    bsentbox(10, box);
    expect_box(box, {0, 4, 0, 3, 5, 5});
    float zmin = 0, zmax = 0;
    bszrange(zmin, zmax);
    EXPECT_EQ(zmin, 5.0f);
    EXPECT_EQ(zmax, 5.0f);
    bsdimbox(2, box);
    expect_box(box, {0, 4, 0, 3, 5, 5});
    bsbox(2, box);
    expect_box(box, {0, 4, 0, 3, 5, 5});
    // Nothing was written in mode 1.
    SquareBase s = square_base();
    // The outline was opened and walked, yet no end record was added, because mode 1 leaves the
    // files as they are.
    EXPECT_EQ(read_bytes(file("basepart.bas")), s.part);
    EXPECT_EQ(read_bytes(file("basevisu.bas")), s.visu);
}

TEST_F(PartBase, PlateWithBossBoxesAndRanges) {
    std::vector<FixtureEntity> part = plate_with_boss();
    FixtureEntity above = square_face();  // kind 3: left out of mode-1 boxes
    above.kind = 3;
    above.value = 50;
    for (auto& line : above.outlines)
        for (auto& p : line) p.z = 50;
    for (auto& p : above.patches[0].points) p.z = 50;
    part.push_back(above);
    std::vector<int> n = build_part_base(part);
    // The plate has ten entities: two horizontal faces and eight walls. With the extra face the
    // records run from 10 to 20.
    ASSERT_EQ(n.size(), 11u);
    EXPECT_EQ(n.front(), 10);
    EXPECT_EQ(n.back(), 20);

    float box[6];
    bsbox(2, box);
    // Mode 2 includes the face at z = 50, while mode 1 below stops at the boss top, 25.
    expect_box(box, {0, 100, 0, 60, 0, 50});
    bsbox(1, box);
    expect_box(box, {0, 100, 0, 60, 0, 25});
    bsdimbox(1, box);
    // The boxes stored in basedim lead to the same result as the walk over the points, under the
    // same mode rule.
    expect_box(box, {0, 100, 0, 60, 0, 25});
    float zmin = 0, zmax = 0;
    bszrange(zmin, zmax);
    // The walls reach down to z = 0, yet the minimum is 10: the range comes from field 7, each
    // face's highest z, and not from the points. The 50 of the kind 3 face is left out.
    EXPECT_EQ(zmin, 10.0f);
    EXPECT_EQ(zmax, 25.0f);
    // The plate's top ring: two outlines with a break between them.
    bsentbox(10, box);
    expect_box(box, {0, 100, 0, 60, 10, 10});
    bsentbox(11, box);
    expect_box(box, {30, 70, 20, 40, 25, 25});
    int type1 = 0;
    bshead(2, type1, status);
    EXPECT_EQ(type1, 11);
}

TEST_F(PartBase, EmptyPartGivesTheEmptyBox) {
    FixtureEntity hidden = square_face();
    // Flag 0 takes the face out of the box although its points and its basedim record exist.
    hidden.flag = 0;
    build_part_base({hidden});
    float box[6];
    bsbox(2, box);
    // With no entity taking part, the box keeps its inside-out start values, so a caller can tell
    // it by min > max.
    expect_box(box, {9999999, -9999999, 9999999, -9999999, 9999999, -9999999});
}

// Run alone in a fresh process by the test below.
TEST(PartBaseProbe, DISABLED_FreshRunningBox) {
    // The probe needs a process in which bsbox has not run before, so it skips unless the parent
    // test started it.
    if (!std::getenv("KMR_PARTBASE_PROBE")) GTEST_SKIP();
    // Ones as start values prove that the zeros were written by bsbox and were not there already.
    float box[6] = {1, 1, 1, 1, 1, 1};
    bsbox(2, box);
    expect_box(box, {0, 0, 0, 0, 0, 0});
}

TEST_F(PartBase, MissingBaseInReadModeLeavesTheRunningBoxAlone) {
    // The running box starts as zeros in a process that never used it.
    std::string log = file("probe.log");
    // A plain fork would inherit the running box of earlier tests. The child therefore executes
    // the test program again, which starts with fresh static data.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("KMR_PARTBASE_PROBE", "1", 1);
        // The child's report goes to a file the parent can read. On failure _exit leaves without
        // running the parent's exit handlers a second time.
        if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
        execl("/proc/self/exe", "partbase_tests", "--gtest_filter=PartBaseProbe.DISABLED_FreshRunningBox",
              "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        // This is reached when execl fails, since a successful call does not return.
        _exit(127);
    }
    int wstatus = 0;
    pid_t done = 0;
    for (int tick = 0; tick < 600 && done == 0; ++tick) {  // at most 60 s
        // With WNOHANG the call returns 0 while the child is still running, so the loop can give
        // up after its last tick.
        done = waitpid(pid, &wstatus, WNOHANG);
        if (done == 0) usleep(100000);
    }
    if (done == 0) {
        // The child is killed and then waited for, so it does not stay behind as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        FAIL() << "the probe did not end";
    }
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0) << read_text(log);
    // Status 0 also comes from a filter that matches nothing or a test that
    // skips: exactly the one test must have run, and passed.
    const std::string report = read_text(log);
    EXPECT_NE(report.find("[==========] 1 test from 1 test suite ran."), std::string::npos) << report;
    EXPECT_NE(report.find("[  PASSED  ] 1 test."), std::string::npos) << report;
    EXPECT_EQ(report.find("SKIPPED"), std::string::npos) << report;
    // A read-mode box request on a missing base does not create one.
    EXPECT_FALSE(exists(file("basepart.bas")));
    // A later reader tries again and finds the base once it is there.
    float rec[12];
    bsread(1, rec, status);
    EXPECT_EQ(status, 1);
    // The failed open is not remembered: once the files exist, the same call succeeds.
    write_square_base();
    bsread(1, rec, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rec[0], 10.0f);
}

TEST_F(PartBase, PatchesOccupyTheirRecords) {
    FixtureEntity e;
    FixturePatch grid;
    grid.kind = 1;
    grid.nu = 2;
    grid.nv = 3;
    // u is the inner loop, because a grid stores its points row by row.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 2; ++i) grid.points.push_back({float(i), float(j), 1});
    FixturePatch groups;
    groups.kind = 2;
    groups.groups = {{{5, 5, 2}, {6, 5, 2}, {6, 6, 2}, {5, 5, 2}}, {{-1, 0, 3}, {-1, 1, 3}}};
    e.patches = {grid, groups};
    build_part_base({e});
    int count = 0;
    bshead(11, count, status);
    // end record, link end record, 2 + 6, 1 + (1 + 4) + (1 + 2) + 1, end.
    EXPECT_EQ(count, 1 + 1 + 8 + 10 + 1);
    float box[6];
    bsentbox(10, box);
    // The kind, size and count records have z = 0, so a minimum of 1 shows that they were not
    // taken for points.
    expect_box(box, {-1, 6, 0, 6, 1, 3});
}

TEST_F(PartBase, BreakRecordsNeitherCountNorEndTheChain) {
    FixtureEntity e;
    // An x of 95000 lies well below kChainBreak and still acts as a break: the box ends at x = 3,
    // and the walk goes on to the second outline.
    e.outlines = {{{1, 1, 1}, {95000, 0, 0}, {3, 4, 5}}, {{-2, 0, 0}}};
    // Without a basedim record the box can come from the chain alone.
    e.with_box = false;
    build_part_base({e});
    float box[6];
    bsentbox(10, box);
    expect_box(box, {-2, 3, 0, 4, 0, 5});
}

TEST_F(PartBase, OpeningForWritingEndsAnOpenChain) {
    // The last outline is left open, as after a writer that did not finish.
    build_part_base({square_face()}, false);
    int before = 0;
    bshead(8, before, status);
    bsopenv(status);
    EXPECT_EQ(status, 0);
    bscloseall();
    int after = 0;
    bshead(8, after, status);
    EXPECT_EQ(after, before);  // mode 1 writes nothing
    bscloseall();
    bsmode(3);
    bsopenv(status);
    EXPECT_EQ(status, 0);
    bscloseall();
    bshead(8, after, status);
    // Opening in mode 3 adds exactly one end record and raises the count in record 1 with it.
    EXPECT_EQ(after, before + 1);
    bsmode(1);
    bsopenv(status);
    float x, y, z;
    // The new count is also the number of the last record, so this reads the end record just
    // added.
    bsreadv(after, x, y, z, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(x, E);
}

TEST_F(PartBase, WalksEndWithoutAnEndRecord) {
    build_part_base({square_face()}, false);
    float box[6];
    bsentbox(10, box);  // both chains run to the files' ends
    expect_box(box, {0, 4, 0, 3, 5, 5});
    bsbox(2, box);
    expect_box(box, {0, 4, 0, 3, 5, 5});
    bsopenv(status);
    float x = 1, y = 1, z = 1;
    // The open chain has seven records: two end records and five points. Record 8 is where its end
    // would be.
    bsreadv(8, x, y, z, status);  // behind the last record
    EXPECT_NE(status, 0);
    // A failed read returns the end value in all three coordinates, so walks that test x stop
    // without looking at status.
    EXPECT_EQ(x, E);
    EXPECT_EQ(y, E);
    EXPECT_EQ(z, E);
    bsreadv(7, x, y, z, status);  // the records before still read
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 5.0f);
}

TEST_F(PartBase, WalksEndWhenACompanionIsMissing) {
    build_part_base({square_face()});
    std::remove(file("basevisu.bas").c_str());
    bsopenv(status);
    EXPECT_EQ(status, 1);
    float x = 1, y = 1, z = 1;
    bsreadv(3, x, y, z, status);
    EXPECT_EQ(status, 1);
    // A missing file behaves like a chain that has ended, so a walk stops at its first read.
    EXPECT_EQ(x, E);
    float box[6];
    bsbox(2, box);  // the face patch alone
    // The patch has the same four corners as the outline, so the box is unchanged.
    expect_box(box, {0, 4, 0, 3, 5, 5});
    std::remove(file("baseface.bas").c_str());
    bsbox(2, box);
    expect_box(box, {9999999, -9999999, 9999999, -9999999, 9999999, -9999999});
    // The file is looked for again by the next open.
    write_bytes(file("basevisu.bas"), square_base().visu);
    bsopenv(status);
    EXPECT_EQ(status, 0);
    bsreadv(3, x, y, z, status);
    EXPECT_EQ(z, 5.0f);
}

TEST_F(PartBase, UnknownEntityTypeLeavesTheCountAlone) {
    build_part_base({square_face()});
    bsmode(3);
    int n = 0;
    // The message goes to standard output and is captured to compare its text.
    testing::internal::CaptureStdout();
    bsadd(5, n, status);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, " Unknown entity type\n");
    bsadd(2, n, status);
    EXPECT_EQ(status, 0);
    // The refused add used up no number: the next entity is 11, directly after 10.
    EXPECT_EQ(n, 11);
    bscloseall();
    float rec[12];
    bsread(1, rec, status);
    // Field 1 of record 1 is the record count. The entities of type 1 are counted in field 2 and
    // those of type 2 in field 3.
    EXPECT_EQ(rec[0], 11.0f);
    EXPECT_EQ(rec[1], 1.0f);
    EXPECT_EQ(rec[2], 1.0f);
    bsread(11, rec, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rec[0], 2.0f);
}

TEST_F(PartBase, PackedPairs) {
    struct Case {
        int v;
        float a, b;
    };
    // Values below 5000000 stay whole in a. From there on a is minus the thousands and b the rest,
    // so 5000123 becomes -5000 and 123; the sign tells the forms apart. A float holds whole
    // numbers exactly up to 16777216, so 123456789 would lose digits unsplit.
    const Case cases[] = {{0, 0, 0}, {4999999, 4999999, 0}, {5000000, -5000, 0}, {5000123, -5000, 123},
                          {123456789, -123456, 789}};
    for (const Case& c : cases) {
        float a = 1, b = 1;
        bsunpack(c.v, a, b);
        EXPECT_EQ(a, c.a) << c.v;
        EXPECT_EQ(b, c.b) << c.v;
        int back = 0;
        bspack(a, b, back);
        EXPECT_EQ(back, c.v);
    }
    // A baseusis chain stores its start packed in fields 10 and 12.
    build_part_base({square_face()});
    bsmode(3);
    bsopens(status);
    int n = 10;
    bslinks(n, status);
    EXPECT_EQ(status, 0);
    int start = 0;
    bsget10(n, start, status);
    // As in the other companions, two end records precede the first chain, so it starts at 3.
    EXPECT_EQ(start, 3);
    bssaves();
    int count = 0;
    bshead(10, count, status);
    // No points were added, so the count covers just those two end records.
    EXPECT_EQ(count, 2);
}

TEST_F(PartBase, GroupSettersAndFieldAccessors) {
    FixtureEntity a = square_face();
    FixtureEntity b = square_face();
    b.group = 2;
    // This gives entities 10 and 12 in group 1 and entity 11 in group 2.
    build_part_base({a, b, a});
    // The setters pick entities by the group part of field 5: 1001 and 1003 belong to group 1,
    // 2002 to group 2.
    bsgrpr7(1, 7.5f);
    bsgrph(2);
    float r = 0;
    int i = 0;
    bsget7(10, r, status);
    EXPECT_EQ(r, 7.5f);
    bsget7(11, r, status);
    EXPECT_EQ(r, 5.0f);
    bsget7(12, r, status);
    EXPECT_EQ(r, 7.5f);
    bsget3(11, i, status);
    // bsgrph sets the flag of its group to 3, and bsgrps further down sets it back to 1.
    EXPECT_EQ(i, 3);
    bsget3(12, i, status);
    EXPECT_EQ(i, 1);
    bsget5(12, i, status);
    EXPECT_EQ(i, 1003);
    bsgrps(2);
    bsget3(11, i, status);
    EXPECT_EQ(i, 1);
    bsset4(11, 44, status);
    bsget4(11, i, status);
    EXPECT_EQ(i, 44);
    int m = 0;
    bsrec(12, m, status);
    EXPECT_EQ(m, 12);
    // A part record has 12 fields, so field 13 is refused.
    bsgetf(11, 13, i, r, status);
    EXPECT_EQ(status, 1);
}

TEST_F(PartBase, MissingBoxMarksTheEntity) {
    build_part_base({square_face()});
    bsmode(3);
    // A first value of 99999 means that there is no box.
    const float none[6] = {99999, 0, 0, 0, 0, 0};
    bswritedim(10, none, status);
    EXPECT_EQ(status, 0);
    int flag = 0;
    bsget3(10, flag, status);
    // Storing such a box also changes the entity's flag from 1 to 2, so one call writes to two
    // files.
    EXPECT_EQ(flag, 2);
    float rec[6];
    bsreaddim(10, rec, status);
    EXPECT_EQ(rec[0], 99999.0f);
    bsreaddim(99, rec, status);  // beyond the file: no box
    EXPECT_NE(status, 0);
    // Behind the end of the file the first value is large as well, so a reader can test it against
    // a limit without checking status.
    EXPECT_GT(rec[0], 90000.0f);
}

TEST_F(PartBase, PartSettingsLiveInTheZoneAndInRecordTwo) {
    int s1 = -1, s2 = -1, s3 = -1, s4 = -1;
    bsrdset(s1, s2, s3, s4);  // neither store holds them
    EXPECT_EQ((std::vector<int>{s1, s2, s3, s4}), (std::vector<int>{0, 0, 200, 3000}));

    build_part_base({square_face()});
    bsmode(3);
    bswrset(11, 22, 33, 44);
    bscloseall();
    char text[80];
    int rec = 0;
    zone_getf(rec, 32, text, 80);
    ASSERT_GT(rec, 0);
    // The zone text has five columns of ten characters: the four settings and a fixed 100.
    EXPECT_EQ(std::string(text, 50), "        11        22        33        44       100");
    float part[12];
    bsread(2, part, status);
    EXPECT_EQ(std::vector<float>(part, part + 12), part_record({11, 22, 33, 44, 100}));
    bsrdset(s1, s2, s3, s4);
    EXPECT_EQ((std::vector<int>{s1, s2, s3, s4}), (std::vector<int>{11, 22, 33, 44}));

    // Record 2 changed behind the zone's back.
    bscloseall();
    bsmode(3);
    // Fields 1 and 4 now differ from the zone text, which still says 11 and 44.
    bssetf(2, 1, 12, status);
    bssetf(2, 4, 45, status);
    bscloseall();
    bsmode(1);
    bsrdset(s1, s2, s3, s4);
    // The zone's values are checked against record 2. A mismatch in the first gives 100000 and in
    // the fourth 0; the second and third agree and pass through.
    EXPECT_EQ((std::vector<int>{s1, s2, s3, s4}), (std::vector<int>{100000, 22, 33, 0}));

    // A zone text of three values: s4 defaults to 3000 before the check.
    rec = 0;
    zone_getf(rec, 32, text, 80);
    zone_put(rec, 32, "12 22 33", 8);
    bsrdset(s1, s2, s3, s4);
    // The first value matches record 2 again. The missing fourth becomes 3000, which differs from
    // the 45 stored there, and so ends as 0.
    EXPECT_EQ((std::vector<int>{s1, s2, s3, s4}), (std::vector<int>{12, 22, 33, 0}));

    // No zone record: record 2 alone decides s3 and s4.
    rec = 0;
    zone_remove(rec, 32);
    s1 = 7;
    s2 = 8;
    bsrdset(s1, s2, s3, s4);
    // Without a zone record s1 and s2 keep what the caller passed in, so they need a value before
    // the call.
    EXPECT_EQ((std::vector<int>{s1, s2, s3, s4}), (std::vector<int>{7, 8, 0, 0}));
}

TEST_F(PartBase, NewModeStartsAFreshBase) {
    build_part_base({square_face(), square_face()});
    // Mode 2 replaces both files as they are opened; the result equals a new base byte for byte,
    // with nothing left of the two faces.
    bsmode(2);
    bsopen(status);
    EXPECT_EQ(status, 0);
    bsopenv(status);
    EXPECT_EQ(status, 0);
    bscloseall();
    Records part(9, part_record({}));
    part[0] = part_record({9, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(read_bytes(file("basepart.bas")), direct_file("012R ", 12, part));
    EXPECT_EQ(read_bytes(file("basevisu.bas")), direct_file("003R ", 3, {{E, E, E}}));
}

TEST_F(PartBase, WritesToABaseOpenForReadingFail) {
    build_part_base({square_face()});
    float rec[12] = {};
    // This read opens the base in mode 1, and the writes below meet the file already open.
    bsread(10, rec, status);
    ASSERT_EQ(status, 0);
    bswrite(10, rec, status);
    EXPECT_EQ(status, kBadMode);
    bswrite(11, rec, status);
    // Record 11 lies beyond the count of 10 and gives status 1, not kBadMode, so the two refusals
    // can be told apart.
    EXPECT_EQ(status, 1);
}

} // namespace
