/*
 * Drives the client manager with real child processes inside a temporary installation, and checks
 * its support functions on their own. Clients started with a last argument of 0 get pipes and an
 * echo terminal, those with 1 run in a console window without pipes. Tests copy process ids out of
 * a slot before they end the client, since ending it frees the slot. What other processes do is
 * polled with a time limit, because it happens at its own pace.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "clients/client_manager.h"
#include "clients/client_support.h"
#include "clients/launcher.h"
#include "platform/process/handles.h"
#include "platform/process/process.h"
#include "platform/process/window_table.h"
#include "support_zone.h"

using namespace testsupport;

namespace {

// Each test gets a fresh installation and an initialised slot table. The pids collected in extra
// are handed to the installation, whose destructor kills those processes.
class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        inst.add_program("prog");
        InitClients();
    }
    void TearDown() override {
        for (int i = 0; i < kMaxClients; ++i) {
            // The ids are taken before EndClient frees the slot. A termState of -1 marks a free
            // slot, which needs no ending.
            const ClientSlot* s = client_slot(i);
            if (s->pid > 0) inst.track(s->pid);
            if (s->hTermProcess > 0) inst.track(s->hTermProcess);
            if (s->termState != -1) (void)EndClient(i);
        }
        // Covers processes whose slot was already freed or whose terminal id was reset to -1
        // during the test.
        for (long pid : extra) inst.track(pid);
    }
    int run_piped(const std::string& command, int flags = 0, const char* log = nullptr) {
        // The final 0 asks for a piped client. Both pids are noted at once, so a later failing
        // assertion can't leave the processes running.
        int slot = RunClient(command.c_str(), inst.zone().c_str(), log, flags, 0, 0);
        if (slot >= 0) {
            extra.push_back(client_slot(slot)->pid);
            extra.push_back(client_slot(slot)->hTermProcess);
        }
        return slot;
    }
    // Everything the client writes within the time given, or until `until`
    // has been seen.
    std::string receive_until(int slot, const std::string& until, long timeout_ms = 10000) {
        // Pieces are joined before the search, so a text split over two reads is still found. On a
        // timeout the part received so far is returned and shows up in the failed comparison.
        std::string all;
        wait_until([&] {
            // One byte more than the length passed leaves room for the terminating zero.
            char buf[65];
            int n = ReceiveMessage(slot, buf, 64);
            if (n > 0) all.append(buf, static_cast<std::size_t>(n));
            return all.find(until) != std::string::npos;
        }, timeout_ms);
        return all;
    }
    // Returns a marker text instead of failing, so that the calling test can assert on it.
    std::string console_of(const std::string& title) {
        plat::WindowInfo info;
        plat::WindowHandle w = plat::find_window(title);
        if (w == plat::kNoWindow || !plat::window_info(w, &info)) return "<no window>";
        return info.console_file;
    }
    Installation inst;
    std::vector<long> extra;
};

TEST_F(Clients, PipedClientTalksAndItsEchoTerminalShowsItAll) {
    const int slot = run_piped("prog echo");
    // The table is empty after InitClients, so the first client gets slot 0.
    ASSERT_EQ(slot, 0);
    const ClientSlot* s = client_slot(slot);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(s->termState, 1);
    EXPECT_EQ(ClientValid(slot), 1);
    EXPECT_EQ(ClientHasTerm(slot), 1);
    EXPECT_EQ(ClientChildAlive(slot), 1);
    // A window title is made of the zone, the slot number plus one and the command.
    const std::string title = inst.zone() + " [1] prog echo";
    const std::string console = console_of(title);
    ASSERT_NE(console, "<no window>");

    // Filled beforehand to prove that a read with nothing waiting empties the buffer.
    char buf[65] = "junk";
    EXPECT_EQ(ReceiveMessage(slot, buf, 64), 0);  // nothing waiting yet
    EXPECT_STREQ(buf, "");
    // The client receives "go\n" although 2 is returned: the added line end isn't counted. A text
    // that already ends in one, as in the next call, gets no second, and an empty text sends
    // nothing.
    EXPECT_EQ(SendMessage(slot, "go"), 2);
    EXPECT_EQ(SendMessage(slot, "again\n"), 6);
    EXPECT_EQ(SendMessage(slot, ""), 0);
    EXPECT_EQ(receive_until(slot, "again\n"), "go\nagain\n");

    // Copied now because the slot is free after EndClient, while both processes are still to be
    // checked.
    const long term = s->hTermProcess;
    const int child = s->pid;
    EXPECT_EQ(EndClient(slot), 0);
    EXPECT_EQ(client_slot(slot)->termState, -1);
    // The echo terminal got the kill message and ends; so does the child,
    // whose input is closed.
    EXPECT_EQ(plat::wait_process(term, 10000), plat::kWaitSignaled);
    unsigned long code = 99;
    ASSERT_TRUE(plat::get_exit_code(term, &code));
    EXPECT_EQ(code, 0u);
    // Read after the terminal has ended, when its output is complete.
    EXPECT_EQ(read_file(console), "go\nagain\n");
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(child) == 0; }, 10000));
}

TEST_F(Clients, EchoTerminalAppendsToTheLogFile) {
    const int slot = run_piped("prog print logged", CLIENT_LOGFILE, "run.log");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(receive_until(slot, "logged\n"), "logged\n");
    const long term = client_slot(slot)->hTermProcess;
    plat::WindowInfo info;
    // The window is looked up before EndClient, while the terminal is still running. Logging makes
    // it start minimised.
    ASSERT_TRUE(plat::window_info(plat::find_window(inst.zone() + " [1] prog print logged"), &info));
    EXPECT_EQ(info.show, plat::kShowMinNoActive);
    EXPECT_EQ(EndClient(slot), 0);
    EXPECT_EQ(plat::wait_process(term, 10000), plat::kWaitSignaled);
    // The relative log name was resolved against the client's zone, not the test's directory.
    EXPECT_EQ(read_file(inst.zone() + "/run.log"), "logged\n");
}

TEST_F(Clients, LogPathWithABlankReachesTheEchoTerminalWhole) {
    // The blank makes the log path fall into two arguments if it is passed on without protection.
    const std::string zone = inst.root() + "/my zone";
    make_dir(zone);
    const int slot = RunClient("prog print spaced", zone.c_str(), "run.log", CLIENT_LOGFILE, 0, 0);
    ASSERT_GE(slot, 0);
    extra.push_back(client_slot(slot)->pid);
    const long term = client_slot(slot)->hTermProcess;
    extra.push_back(term);
    EXPECT_EQ(receive_until(slot, "spaced\n"), "spaced\n");
    EXPECT_EQ(EndClient(slot), 0);
    EXPECT_EQ(plat::wait_process(term, 10000), plat::kWaitSignaled);
    EXPECT_EQ(read_file(zone + "/run.log"), "spaced\n");
}

TEST_F(Clients, StartRestoresDirectoryAndZone) {
    const std::string before = plat::current_directory();
    const int slot = run_piped("prog env KMRZONE");
    ASSERT_GE(slot, 0);
    const std::string text = receive_until(slot, "cwd=" + inst.zone() + "\n");
    // The child sees the zone with a slash at the end, while its working directory has none.
    EXPECT_EQ(text, "KMRZONE=" + inst.zone() + "/\ncwd=" + inst.zone() + "\n");
    EXPECT_EQ(plat::current_directory(), before);
    ASSERT_NE(std::getenv("KMRZONE"), nullptr);
    // The installation removed KMRZONE, so there was no value to bring back and the manager leaves
    // ".".
    EXPECT_STREQ(std::getenv("KMRZONE"), ".");

    // With a value set beforehand, the start must put exactly that value back.
    inst.env().set("KMRZONE", "/some/zone");
    const int second = RunClient("prog exit 0", inst.zone().c_str(), nullptr, 0, 0, 1);
    ASSERT_GE(second, 0);
    extra.push_back(client_slot(second)->pid);
    EXPECT_STREQ(std::getenv("KMRZONE"), "/some/zone");
    EXPECT_EQ(plat::current_directory(), before);
}

TEST_F(Clients, ConsoleClientsTakeSlotsUntilTheTableIsFull) {
    int slots[kMaxClients];
    // Given an array, InitClients also fills it with -1.
    InitClients(slots);
    for (int s : slots) EXPECT_EQ(s, -1);
    for (int i = 0; i < kMaxClients; ++i) {
        int slot = RunClient("prog hang", inst.zone().c_str(), nullptr, CLIENT_MINIMIZE, 0, 1);
        ASSERT_EQ(slot, i);
        extra.push_back(client_slot(slot)->pid);
        EXPECT_EQ(client_slot(slot)->state, 1);
        EXPECT_EQ(client_slot(slot)->termState, 0);
        EXPECT_EQ(client_slot(slot)->tid, client_slot(slot)->pid);
    }
    // A start with no free slot returns -24, unlike the -1 of a failed start.
    EXPECT_EQ(RunClient("prog hang", inst.zone().c_str(), nullptr, 0, 0, 1), -24);
    plat::WindowInfo info;
    // Titles count from 1, so number 20 belongs to slot 19.
    ASSERT_TRUE(plat::window_info(plat::find_window(inst.zone() + " [20] prog hang"), &info));
    EXPECT_EQ(info.show, plat::kShowMinNoActive);

    // Closing a client's window ends its process and frees the slot.
    const int pid = client_slot(3)->pid;
    EXPECT_EQ(CloseClientWindow(3), 0);
    EXPECT_EQ(client_slot(3)->termState, -1);
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    // Slot 3 is the one gap in a full table, so the new client must land there.
    EXPECT_EQ(RunClient("prog hang", inst.zone().c_str(), nullptr, 0, 0, 1), 3);
    extra.push_back(client_slot(3)->pid);
}

TEST_F(Clients, ConsoleClientWithLogRunsHiddenAndAppends) {
    // No program named echo: the shell runs it, the output appended to the log.
    const int slot = RunClient("echo hello", inst.zone().c_str(), "out.log", CLIENT_LOGFILE, 0, 1);
    ASSERT_GE(slot, 0);
    extra.push_back(client_slot(slot)->pid);
    plat::WindowHandle w = plat::find_window(inst.zone() + " [1] echo hello");
    plat::WindowInfo info;
    // The command is over at once and its window may be gone already, so the display mode is
    // checked just when the window is found.
    if (w != plat::kNoWindow && plat::window_info(w, &info)) {
        EXPECT_EQ(info.show, plat::kShowHidden);
    }
    EXPECT_TRUE(wait_until([&] { return read_file(inst.zone() + "/out.log") == "hello\n"; }, 10000));
    EXPECT_NE(read_file(inst.log()).find("interpreter: exec|-fwd|/bin/sh|-c|echo|hello|>>|" + inst.zone() +
                                         "/out.log"),
              std::string::npos);
}

TEST_F(Clients, KeybatchCommandsGoToTheProcedureProcessor) {
    // The installation removes KMRBIN; here it points to the directory where the processor is
    // linked without the .exe ending.
    inst.env().set("KMRBIN", inst.exe());
    link_as(standin_path(), inst.exe(), "kmdcmd01");
    const int slot = RunClient("run keybatch job.k", inst.zone().c_str(), "k.log", CLIENT_LOGFILE, 0, 1);
    ASSERT_GE(slot, 0);
    extra.push_back(client_slot(slot)->pid);
    EXPECT_TRUE(wait_until([&] {
        // The leading "run" is gone, and ">>" with the log path arrives as arguments.
        return read_file(inst.log()).find("processor: keybatch|job.k|>>|" + inst.zone() + "/k.log") !=
               std::string::npos;
    }, 10000)) << read_file(inst.log());
}

TEST_F(Clients, FailedStartsLeaveTheSlotFree) {
    // Mode 1: a path that does not exist.
    EXPECT_EQ(RunClient("/nowhere/x.exe", inst.zone().c_str(), nullptr, 0, 0, 1), -1);
    // A failed start must give its slot back, or repeated failures would fill the table.
    EXPECT_EQ(client_slot(0)->termState, -1);
    // A working directory that does not exist.
    EXPECT_EQ(RunClient("prog hang", (inst.zone() + "/missing").c_str(), nullptr, 0, 0, 1), -1);
    // No echo terminal anywhere: neither pipeview nor the interpreter.
    std::remove((inst.exe() + "/pipeview.exe").c_str());
    std::remove((inst.exe() + "/kmrmain.exe").c_str());
    // The links were just removed, so paths resolved earlier must not be used again.
    forget_resolved_names();
    EXPECT_EQ(run_piped("prog echo"), -1);
    EXPECT_EQ(client_slot(0)->termState, -1);
    // The pipe end must be gone from the slot as well, not just the terminal state.
    EXPECT_EQ(client_slot(0)->hRead, plat::kNoHandle);
}

TEST_F(Clients, EchoTerminalThatCannotStartEndsTheChild) {
    // pipeview resolves to a file that is not a program.
    std::remove((inst.exe() + "/pipeview.exe").c_str());
    // The link had to be removed first: writing through it would overwrite the built pipeview
    // itself.
    write_file(inst.exe() + "/pipeview.exe", "not a program");
    const int slot = run_piped("prog hang");
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(client_slot(0)->termState, -1);
    for (long pid : extra) EXPECT_NE(ProcessAlive(static_cast<int>(pid)), 1);
}

TEST_F(Clients, SlotsOutOfRangeAreRefused) {
    char buf[8];
    // -24 is what RunClient returns for a full table, so a caller that passes a failed start
    // straight on is refused too.
    for (int slot : {-1, -24, kMaxClients, 1000}) {
        EXPECT_EQ(SendMessage(slot, "x"), -13) << slot;
        EXPECT_EQ(ReceiveMessage(slot, buf, 4), -13) << slot;
        EXPECT_EQ(GetClientState(slot), 0);
        EXPECT_EQ(SetClientState(slot, 1), 0);
        EXPECT_EQ(ClientValid(slot), 0);
        EXPECT_EQ(ClientHasTerm(slot), 0);
        EXPECT_EQ(ClientChildAlive(slot), -1);
        EXPECT_EQ(EndClient(slot), -1);
        EXPECT_EQ(WaitTermOut(slot, 1), 0);
        EXPECT_EQ(client_slot(slot), nullptr);
    }
    // The state can be set on a slot that has no client, and comes back unchanged.
    EXPECT_EQ(SetClientState(2, 7), 1);
    EXPECT_EQ(GetClientState(2), 7);
    // Missing texts are refused, not followed.
    EXPECT_EQ(SendMessage(0, nullptr), -13);
    EXPECT_EQ(ReceiveMessage(0, nullptr, 4), -13);
    EXPECT_EQ(RunClient(nullptr, inst.zone().c_str(), nullptr, 0, 0, 1), -1);
    char out[8];
    EXPECT_EQ(ResolveCommandFw(nullptr, out, sizeof out), -21);
    EXPECT_EQ(KMRexec(nullptr, "t", 0), -1);
    EXPECT_EQ(StartProcess(nullptr, "t", 0), -1);
    // A free slot has no pipe to write to.
    EXPECT_EQ(SendMessage(5, "x"), -26);
    EXPECT_EQ(GetClientState(5), 0);
}

TEST_F(Clients, SendingToAChildThatHasEndedFails) {
    const int slot = run_piped("prog exit 0");
    ASSERT_GE(slot, 0);
    // Until the child has ended its input pipe still has a reader, and the send could succeed.
    EXPECT_TRUE(wait_until([&] { return ClientChildAlive(slot) == 0; }, 10000));
    EXPECT_EQ(SendMessage(slot, "anyone there"), -26);
    // The failed write also takes the state from 1 to 0.
    EXPECT_EQ(GetClientState(slot), 0);
}

TEST_F(Clients, WaitsAndKills) {
    // At 10 real ms per second, the 3 seconds granted below last about 30 ms.
    FastClock clock(10);
    const int quick = RunClient("prog exit 0", inst.zone().c_str(), nullptr, 0, 0, 1);
    ASSERT_GE(quick, 0);
    extra.push_back(client_slot(quick)->pid);
    WaitClientEnd(quick);
    EXPECT_EQ(ClientChildAlive(quick), 0);
    // 0 means the client had ended by itself, 1 that it was killed when the time ran out.
    EXPECT_EQ(WaitClientOrKill(quick, 3), 0);

    const int stuck = RunClient("prog hang", inst.zone().c_str(), nullptr, 0, 0, 1);
    ASSERT_GE(stuck, 0);
    extra.push_back(client_slot(stuck)->pid);
    const long t0 = FastClock::now();
    EXPECT_EQ(WaitClientOrKill(stuck, 3), 1);
    // Measured on the virtual clock, so the full time must pass before the kill, and no more.
    EXPECT_EQ(FastClock::now() - t0, 3);
    EXPECT_TRUE(wait_until([&] { return ClientChildAlive(stuck) == 0; }, 10000));
}

TEST_F(Clients, WaitTermOutEndsTheEchoTerminal) {
    // The 60 seconds granted last 6 real seconds at this rate, enough for that lingering; at the
    // default of 10 they would last 0.6.
    FastClock clock(100);  // pipeview lingers a real second after the message
    const int slot = run_piped("prog echo");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(WaitTermOut(slot, 60), 0);
    EXPECT_EQ(client_slot(slot)->hTerm, plat::kNoHandle);
    EXPECT_EQ(HandleState(client_slot(slot)->hTermProcess), 0);
    // Calling it again after the terminal has ended is allowed and returns at once with the same
    // answer.
    EXPECT_EQ(WaitTermOut(slot, 60), 0);  // not running any more

    const int other = run_piped("prog echo");
    ASSERT_GE(other, 0);
    // Kept aside because a forced end sets the slot's own copy to -1.
    const long term = client_slot(other)->hTermProcess;
    EXPECT_EQ(WaitTermOut(other, 0), 1);  // no time given: terminated
    EXPECT_EQ(client_slot(other)->hTermProcess, -1);
    unsigned long code = 99;
    ASSERT_TRUE(plat::get_exit_code(term, &code));
    // Even the forced end leaves exit code 0, so the code doesn't tell the two ways of ending
    // apart.
    EXPECT_EQ(code, 0u);
}

TEST_F(Clients, WhatWasReadIsKeptWhenTheEchoTerminalHasGone) {
    const int slot = run_piped("prog echo");
    ASSERT_GE(slot, 0);
    // Ends the terminal through the manager, which knows about it; the client itself goes on
    // running.
    EXPECT_EQ(WaitTermOut(slot, 0), 1);
    EXPECT_EQ(SendMessage(slot, "still here"), 10);
    EXPECT_EQ(receive_until(slot, "still here\n"), "still here\n");

    // The same when the terminal's pipe is still held but its reader died.
    const int other = run_piped("prog echo");
    ASSERT_GE(other, 0);
    // Kills the terminal behind the manager's back. The slot still holds the pipe, so passing the
    // text on to the terminal fails, and that must not lose what was read from the client.
    ASSERT_TRUE(plat::terminate_process(client_slot(other)->hTermProcess, 0));
    ASSERT_EQ(plat::wait_process(client_slot(other)->hTermProcess, 10000), plat::kWaitSignaled);
    EXPECT_EQ(SendMessage(other, "after"), 5);
    EXPECT_EQ(receive_until(other, "after\n"), "after\n");
    EXPECT_EQ(EndClient(other), 0);
}

TEST_F(Clients, EndAllClientsEndsThePipedOnes) {
    const int a = run_piped("prog echo");
    const int b = run_piped("prog echo");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const int console = RunClient("prog hang", inst.zone().c_str(), nullptr, 0, 0, 1);
    ASSERT_GE(console, 0);
    extra.push_back(client_slot(console)->pid);
    // Mixes piped and console clients, to show that the pipes decide which ones are ended.
    EndAllClients();
    EXPECT_EQ(client_slot(a)->termState, -1);
    EXPECT_EQ(client_slot(b)->termState, -1);
    EXPECT_EQ(client_slot(console)->termState, 0);  // no pipes: left alone
}

TEST_F(Clients, TracesSayWhatRuns) {
    SetCommVerbose(1);
    ::testing::internal::CaptureStdout();
    const int slot = RunClient("prog hang", inst.zone().c_str(), nullptr, 0, 0, 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Switched off before the first assertion, so a failure can't leave the traces on for later
    // tests.
    SetCommVerbose(0);
    ASSERT_GE(slot, 0);
    extra.push_back(client_slot(slot)->pid);
    EXPECT_NE(out.find("[CONSOLE] Process " + std::to_string(client_slot(slot)->pid) + " (thread " +
                       std::to_string(client_slot(slot)->pid) + ") created !\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("prog hang is running\n"), std::string::npos);
}

TEST(ClientSupport, WriteAllAndNormalizeSlashes) {
    // A missing handle gives -11, while a pipe whose reader has gone gives -24 below.
    EXPECT_EQ(WriteAll(plat::kNoHandle, "x", 1), -11);
    plat::Handle r, w;
    ASSERT_TRUE(plat::create_pipe(&r, &w, plat::kPipeBytes));
    EXPECT_EQ(WriteAll(w, "abc", 3), 3);
    // Writing zero bytes counts as success, not as a failed write.
    EXPECT_EQ(WriteAll(w, "abc", 0), 0);
    ASSERT_TRUE(plat::close_handle(r));
    EXPECT_EQ(WriteAll(w, "abc", 3), -24);
    ASSERT_TRUE(plat::close_handle(w));

    // In memory this is a\\b//c/\d. Runs of either slash, even mixed ones, shrink to a single
    // forward slash.
    char path[64] = "a\\\\b//c/\\d";
    EXPECT_EQ(NormalizeSlashes(path, 64), 0);
    EXPECT_STREQ(path, "a/b/c/d");
    char longer[16] = "abcdefghij";
    // Ten characters don't fit a size of 5: the call fails and leaves the text as it was.
    EXPECT_EQ(NormalizeSlashes(longer, 5), -42);
    EXPECT_STREQ(longer, "abcdefghij");
    EXPECT_TRUE(HasSlash("a/b"));
    // A backslash doesn't count, so a path has to be normalised before this test can see its
    // separators.
    EXPECT_FALSE(HasSlash("a\\b"));
    EXPECT_EQ(HandleState(-1), -1);
}

TEST(ClientSupport, SystemErrorTexts) {
    // Set once for both calls below, so the first one must not disturb the stored error code.
    plat::set_last_error(2);
    ::testing::internal::CaptureStdout();
    ShowSystemError("Opening");
    ShowSystemError(nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string text = plat::error_text(2);
    // Without a caption the line starts with "Error 2" instead of the caption and the number in
    // parentheses.
    EXPECT_EQ(out, "\nOpening (error 2) :\n\t" + text + "\n\n\nError 2 :\n\t" + text + "\n\n");
    // PrintLastError writes to the error output while traces are on; the second half shows it
    // silent once they are off.
    SetCommVerbose(1);
    ::testing::internal::CaptureStderr();
    PrintLastError("Step");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Step -> " + text + "\n");
    SetCommVerbose(0);
    ::testing::internal::CaptureStderr();
    PrintLastError("Step");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
