// Refused writes: the runtime's test seam that refuses writes to files, and
// what the runtime makes of a refused write, in the process and at the end
// of a program (run as a process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/recio.h"
#include "recio_support.h"

namespace {

using namespace recio_test;

constexpr int kText = 31;
constexpr int kSegmented = 32;
constexpr int kDirect = 33;

class RecioSeam : public TempDir {
protected:
    void TearDown() override {
        rt::testing::reset_write_failures();
        for (int u : {kText, kSegmented, kDirect}) (void)rt::close(rt::checked(u));
        TempDir::TearDown();
    }
    ProcessResult probe(const std::vector<std::string>& args) {
        std::vector<std::string> all{std::string(KMR_BUILD_DIR) + "/tests/platform/recio_probe"};
        all.insert(all.end(), args.begin(), args.end());
        return run_process(all, dir_);
    }
};

// Writes a text, a segmented and a direct-access file through checked
// calls; false when any call handed back an error (kErrWrite only).
bool write_three_files(const std::string& dir) {
    bool ok = true;
    auto check = [&ok](int st) {
        EXPECT_TRUE(st == rt::kOk || st == rt::kErrWrite) << st;
        if (st != rt::kOk) ok = false;
    };
    rt::OpenOptions seg;
    seg.status = rt::Status::Replace;
    seg.form = rt::Form::Unformatted;
    rt::OpenOptions direct = seg;
    direct.access = rt::Access::Direct;
    direct.recl = 8;
    check(rt::open(rt::checked(kText), dir + "/t.txt", {rt::Status::Replace}));
    check(rt::open(rt::checked(kSegmented), dir + "/s.bin", seg));
    check(rt::open(rt::checked(kDirect), dir + "/d.bin", direct));
    check(rt::write_fmt(rt::checked(kText), "(a,i3)", "one", 1));
    check(rt::write_list(rt::checked(kText), "two"));
    check(rt::write_raw(rt::checked(kSegmented), std::int32_t{7}));
    check(rt::write_raw(rt::checked(kSegmented), std::string(200, 'x')));
    check(rt::write_raw(rt::checked(rt::rec(kDirect, 2)), std::int32_t{9}));
    check(rt::close(rt::checked(kText)));
    check(rt::close(rt::checked(kSegmented)));
    check(rt::close(rt::checked(kDirect)));
    return ok;
}

TEST_F(RecioSeam, EveryRefusedWriteIsHandedBackAndNoFileEndsCompleteAfterOne) {
    // Unarmed: the files as the framings give them.
    ASSERT_TRUE(write_three_files(dir_));
    const std::string text = read_file(at("t.txt"));
    const std::string segmented = read_file(at("s.bin"));
    const std::string direct = read_file(at("d.bin"));
    ASSERT_EQ(text, "one  1\r\n two\r\n");
    ASSERT_EQ(direct, std::string(8, '\0') + le32(9) + std::string(4, '\0'));

    // Each number of writes let through: either a call reports the refusal
    // or all three files are complete, and the answer changes only once.
    int first_success = -1;
    for (int n = 0; n <= 40 && first_success < 0; ++n) {
        rt::testing::fail_writes_after(n);
        const bool ok = write_three_files(dir_);
        rt::testing::reset_write_failures();
        const bool complete =
            read_file(at("t.txt")) == text && read_file(at("s.bin")) == segmented && read_file(at("d.bin")) == direct;
        EXPECT_EQ(ok, complete) << "writes let through: " << n;
        if (ok) first_success = n;
    }
    // Every transfer counts: the records, the framing and the flushes at close.
    EXPECT_GT(first_success, 10);

    // Once reset, the same unit writes again.
    rt::testing::fail_writes_after(0);
    ASSERT_EQ(rt::open(rt::checked(kText), at("t.txt"), {rt::Status::Replace}), rt::kOk);
    EXPECT_EQ(rt::write_list(rt::checked(kText), "refused"), rt::kErrWrite);
    rt::testing::reset_write_failures();
    EXPECT_EQ(rt::write_list(rt::checked(kText), "taken"), rt::kOk);
    EXPECT_EQ(rt::close(rt::checked(kText)), rt::kOk);
    EXPECT_EQ(read_file(at("t.txt")), " taken\r\n");
}

TEST_F(RecioSeam, RefusedFlushLosesTheBufferedBytes) {
    ASSERT_EQ(rt::open(rt::checked(kText), at("t.txt"), {rt::Status::Replace}), rt::kOk);
    ASSERT_EQ(rt::write_list(rt::checked(kText), "in the buffer"), rt::kOk);
    rt::testing::fail_writes_after(0);
    EXPECT_EQ(rt::flush(rt::checked(kText)), rt::kErrWrite);
    EXPECT_EQ(rt::close(rt::checked(kText)), rt::kOk); // nothing left to write
    EXPECT_EQ(read_file(at("t.txt")), "");
    // A unit only read writes nothing at its close: the seam leaves it be.
    write_file(at("r.txt"), "1 2\n");
    ASSERT_EQ(rt::open(rt::checked(kText), at("r.txt"), {rt::Status::Old}), rt::kOk);
    std::int32_t a = 0, b = 0;
    EXPECT_EQ(rt::read_list(rt::checked(kText), a, b), rt::kOk);
    EXPECT_EQ(rt::close(rt::checked(kText)), rt::kOk);
}

TEST_F(RecioSeam, RefusedWriteNotHandedBackIsTheRuntimesFatalEnd) {
    const std::string line = "Run-time error 9: list-directed write on unit 12 (file \"data.txt\"): "
                             "write refused by the system\n";
    ProcessResult r = probe({"refused", "0", "return"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(r.out, ""); // nothing after the refused write ran
    EXPECT_EQ(read_file(at("data.txt")), "");

    // Whatever the number of writes let through, the program either ends
    // as a success with both records on disk, or as a failure with one
    // error line.
    int first_success = -1;
    for (int n = 1; n <= 12 && first_success < 0; ++n) {
        r = probe({"refused", std::to_string(n), "close"});
        if (r.status == 0) {
            first_success = n;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_file(at("data.txt")), " first record\r\n second record\r\n");
        } else {
            EXPECT_EQ(r.status, 1) << n;
            EXPECT_EQ(r.err.rfind("Run-time error 9: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(read_file(at("data.txt")), " first record\r\n second record\r\n") << n;
        }
    }
    EXPECT_GT(first_success, 1);
}

TEST_F(RecioSeam, AFileTheEndCannotCompleteMakesTheEndAFailure) {
    const std::string close_line = "Run-time error 9: close on unit 12 (file \"data.txt\"): write refused by the system\n";
    // The console is not affected by the seam.
    ProcessResult r = probe({"refused-at-end", "close"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " records written\n");
    EXPECT_EQ(r.err, close_line);
    EXPECT_EQ(read_file(at("data.txt")), "");

    r = probe({"refused-at-end", "return"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " records written\n");
    EXPECT_EQ(r.err, close_line);

    r = probe({"refused-at-end", "stop"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, " records written\nStop - Program terminated.\n");
    EXPECT_EQ(r.err, close_line);

    r = probe({"refused-at-end", "exit3"}); // a failure keeps its own status
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, close_line);

    // A refusal handed back was the program's to report: no second line.
    r = probe({"refused-checked"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " handed back           9\nStop - Program terminated.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(RecioSeam, ADeviceThatRefusesWritesEndsAsAFailure) {
    if (!rt::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string line = "Run-time error 9: close on unit 12 (file \"/dev/full\"): write refused by the system\n";
    for (const char* how : {"return", "stop", "close"}) {
        ProcessResult r = probe({"full-device", how});
        EXPECT_EQ(r.status, 1) << how;
        EXPECT_EQ(r.err, line) << how;
        EXPECT_EQ(r.out.rfind(" records written\n", 0), 0u) << how;
    }
}

} // namespace
