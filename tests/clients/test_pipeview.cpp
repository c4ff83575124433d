/*
 * Checks the viewer that copies its standard input to the console or to a log file until it meets
 * the line "@KILL@". Most tests run it as a separate program with prepared input and compare its
 * exit status and output. The last viewer test calls pipeview_main on a thread instead, because it
 * must control how the input is divided into reads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "clients/pipeview.h"
#include "platform/process/handles.h"
#include "support_process.h"

using namespace testsupport;

namespace {

// Only PATH is passed on, so settings of the calling environment cannot change the result.
std::vector<std::string> clean_env() { return {"PATH=/usr/bin:/bin"}; }

struct PipeviewCase {
    const char* name;
    std::string input;
    std::string shown;
};

// Makes the test framework name the case instead of dumping its strings, one of which holds a zero
// byte.
void PrintTo(const PipeviewCase& c, std::ostream* os) { *os << c.name; }

class PipeviewProcess : public ::testing::TestWithParam<PipeviewCase> {};

TEST_P(PipeviewProcess, ShowsTextUpToTheKillMessage) {
    const PipeviewCase& c = GetParam();
    RunOptions o;
    o.input = c.input;
    o.env = clean_env();
    RunResult r = run_program({pipeview_path()}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.shown);
}

// The zero byte case gives its length because a plain literal would end at the zero: 5 bytes up to
// "cd", 6 for the message and 1 for the line end make 12. The message after the zero is not
// noticed, so all 12 bytes are shown.
INSTANTIATE_TEST_SUITE_P(
    Inputs, PipeviewProcess,
    ::testing::Values(
        PipeviewCase{"TailDropped", "abc@KILL@\nxyz", "abc"},
        PipeviewCase{"KillFirst", "@KILL@\nrest", ""},
        PipeviewCase{"NoKillEndOfInput", "only text\n", "only text\n"},
        PipeviewCase{"KillWithoutLineEndIsText", "a@KILL@b", "a@KILL@b"},
        PipeviewCase{"ZeroByteHidesLaterKill", std::string("ab\0cd@KILL@\n", 12),
                     std::string("ab\0cd@KILL@\n", 12)}),
    [](const ::testing::TestParamInfo<PipeviewCase>& info) { return info.param.name; });

TEST(Pipeview, AppendsToTheLogFile) {
    TempDir dir;
    const std::string log = dir.file("run.log");
    write_file(log, "before\n");
    RunOptions o;
    o.input = "line 1\n@KILL@\nignored";
    o.env = clean_env();
    RunResult r = run_program({pipeview_path(), log}, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The old content stays, the text before the message is added and the text after it is
    // dropped.
    EXPECT_EQ(read_file(log), "before\nline 1\n");
}

TEST(Pipeview, LogInMissingDirectoryGoesToTheConsole) {
    TempDir dir;
    RunOptions o;
    o.input = "shown\n@KILL@\n";
    o.env = clean_env();
    RunResult r = run_program({pipeview_path(), dir.file("nowhere/run.log")}, o);
    // A log that cannot be opened is no failure: the text goes to standard output and the status
    // stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "shown\n");
}

TEST(Pipeview, InvalidStandardHandles) {
    TempDir dir;
    RunOptions no_input;
    no_input.env = clean_env();
    no_input.close_stdin = true;
    // Status 1 stands for missing input and 2 for missing output. The second holds even when a log
    // file is named.
    EXPECT_EQ(run_program({pipeview_path()}, no_input).status, 1);
    // With a log file too: the log must not stand in for the missing input.
    EXPECT_EQ(run_program({pipeview_path(), dir.file("a.log")}, no_input).status, 1);

    RunOptions no_output;
    no_output.env = clean_env();
    no_output.close_stdout = true;
    no_output.input = "x@KILL@\n";
    EXPECT_EQ(run_program({pipeview_path()}, no_output).status, 2);
    EXPECT_EQ(run_program({pipeview_path(), dir.file("b.log")}, no_output).status, 2);
}

// In-process, so that the writer can wait until each piece has been read.
TEST(Pipeview, KillMessageSplitAcrossReadsIsNotRecognised) {
    FastClock clock;
    plat::Handle in_r, in_w, out_r, out_w;
    ASSERT_TRUE(plat::create_pipe(&in_r, &in_w, plat::kPipeBytes));
    ASSERT_TRUE(plat::create_pipe(&out_r, &out_w, plat::kPipeBytes));
    // The standard handles belong to the whole process, so they are saved here and put back once
    // the viewer has ended.
    const plat::Handle saved_in = plat::get_std_handle(plat::kStdInput);
    const plat::Handle saved_out = plat::get_std_handle(plat::kStdOutput);
    ASSERT_TRUE(plat::set_std_handle(plat::kStdInput, in_r));
    ASSERT_TRUE(plat::set_std_handle(plat::kStdOutput, out_w));
    int status = -1;
    char name[] = "pipeview";
    char* argv[] = {name, nullptr};
    std::thread viewer([&] { status = pipeview_main(1, argv); });

    // Returns only when the pipe is empty, so the next piece cannot join the previous one in a
    // single read.
    auto send_and_drain = [&](const std::string& piece) {
        std::size_t written = 0;
        ASSERT_TRUE(plat::write_handle(in_w, piece.data(), piece.size(), &written));
        ASSERT_TRUE(wait_until([&] {
            long waiting = -1;
            return plat::bytes_waiting(in_r, &waiting) && waiting == 0;
        }, 5000));
    };
    send_and_drain("ab@KI");
    send_and_drain("LL@\ncd");
    // This piece holds the message whole and ends the viewer; without it the join below would wait
    // forever.
    send_and_drain("@KILL@\nlost");
    viewer.join();
    ASSERT_TRUE(plat::set_std_handle(plat::kStdInput, saved_in));
    ASSERT_TRUE(plat::set_std_handle(plat::kStdOutput, saved_out));
    EXPECT_EQ(status, 0);

    char buf[256];
    std::size_t got = 0;
    ASSERT_TRUE(plat::read_handle(out_r, buf, sizeof buf, &got));
    // The first two pieces, 5 and 6 bytes, come through as text, including the message that was
    // split between them.
    EXPECT_EQ(std::string(buf, got), "ab@KILL@\ncd");
    for (plat::Handle h : {in_r, in_w, out_r, out_w}) EXPECT_TRUE(plat::close_handle(h));
}

TEST(Pipeview, ProductTag) {
    EXPECT_EQ(kmr_product_tag(), 0x524D4C4Bu);  // 'K' 0x4B lowest, 'R' 0x52 highest
}

} // namespace
