/*
 * Exercises the table of children that their caller has let go of. A child enters it through
 * DetachClient, which takes it from a client slot, or straight through AddDyingProcess with a
 * countdown and pipe handles. Sweeps then drain what the child writes, count its silent seconds,
 * send it a kill message when the countdown runs out and terminate it if it lives on. The seconds
 * are virtual and move with the FastClock, while real events such as a process ending are awaited
 * with wait_until. The first sweep after an entry is added only notes the time, so the tests make
 * that sweep before they start counting.
 */
#include <gtest/gtest.h>

#include "clients/client_manager.h"
#include "clients/client_support.h"
#include "clients/dying.h"
#include "clients/launcher.h"
#include "platform/process/handles.h"
#include "platform/process/process.h"
#include "support_zone.h"

using namespace testsupport;

namespace {

class Dying : public ::testing::Test {
protected:
    void SetUp() override {
        inst.add_program("prog");
        InitClients();
    }
    // The dying table is emptied first, then the slots. Pids are handed to inst while the slot
    // still holds them, and EndClient is skipped for slots whose termState is -1.
    void TearDown() override {
        (void)KillDyingProcesses();
        for (int i = 0; i < kMaxClients; ++i) {
            const ClientSlot* s = client_slot(i);
            if (s->pid > 0) inst.track(s->pid);
            if (s->hTermProcess > 0) inst.track(s->hTermProcess);
            if (s->termState != -1) (void)EndClient(i);
        }
    }
    // A negative slot is returned untracked, so each test asserts slot >= 0 before it uses
    // client_slot(slot).
    int piped(const std::string& command) {
        int slot = RunClient(command.c_str(), inst.zone().c_str(), nullptr, 0, 0, 0);
        if (slot >= 0) {
            inst.track(client_slot(slot)->pid);
            inst.track(client_slot(slot)->hTermProcess);
        }
        return slot;
    }
    // Starts a child outside the client slots and without pipes, for tests that fill the table by
    // hand.
    int hang() {
        int pid = StartProcess((inst.exe() + "/prog.exe hang").c_str(), "", 0);
        inst.track(pid);
        return pid;
    }
    // One sweep one virtual second after the previous one.
    int sweep_later() {
        // The clock must move before the sweep: a second sweep within the same second drains
        // output but leaves the countdown alone.
        FastClock::advance(1);
        return SweepDyingProcesses();
    }
    Installation inst;
    FastClock clock{0};
};

TEST_F(Dying, ChildThatEndsByItselfIsRemoved) {
    const int slot = piped("prog hang");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(DetachClient(slot, 10), 1);
    EXPECT_EQ(dying_count(), 1);
    EXPECT_EQ(dying_entry(0).pid, client_slot(slot)->pid);
    EXPECT_EQ(client_slot(slot)->termState, 1);  // the slot is unchanged
    EXPECT_EQ(SweepDyingProcesses(), 0);         // first sweep: notes the time
    // The kill goes past the dying table, so to the sweeps it looks as if the child ended by
    // itself.
    ASSERT_EQ(KillProcess(client_slot(slot)->pid), 1);
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(client_slot(slot)->pid) == 0; }, 10000));
    EXPECT_EQ(SweepDyingProcesses(), 0);          // same second: only drains
    EXPECT_EQ(dying_count(), 1);
    EXPECT_EQ(sweep_later(), 0);
    EXPECT_EQ(dying_count(), 0);
    // A removed entry reads as pid -1.
    EXPECT_EQ(dying_entry(0).pid, -1);
    // The slot's own pipes are still its own.
    EXPECT_EQ(EndClient(slot), 0);
    EXPECT_EQ(DetachClient(slot, 10), 0);  // nothing alive there now
}

TEST_F(Dying, ChildThatKeepsWritingIsNeverKilled) {
    const int slot = piped("prog chatter");
    ASSERT_GE(slot, 0);
    ASSERT_EQ(DetachClient(slot, 2), 1);
    (void)SweepDyingProcesses();
    // Eight rounds outlast the whole grace period. With a countdown of 2, a silent child would be
    // warned in the second round and terminated five rounds later, in the seventh.
    for (int i = 0; i < 8; ++i) {
        // Let it write something within each virtual second.
        EXPECT_TRUE(wait_until([&] {
            long waiting = 0;
            return plat::bytes_waiting(dying_entry(0).fdRead, &waiting) && waiting > 0;
        }, 5000));
        // The result counts the output that was moved; 0 would mean that the child was silent.
        EXPECT_EQ(sweep_later(), 1);
        // Output puts the countdown back to its starting value of 2 instead of letting it drop to
        // 1.
        EXPECT_EQ(dying_entry(0).countdown, 2);
    }
    EXPECT_EQ(ClientChildAlive(slot), 1);
}

TEST_F(Dying, QuietChildIsWarnedThenTerminated) {
    const int slot = piped("prog hang");
    ASSERT_GE(slot, 0);
    const int pid = client_slot(slot)->pid;
    ASSERT_EQ(EndClient(slot), 0);  // the caller lets go of its own handles
    // Losing its pipes does not end this child, so its later death can be put down to the sweeps.
    ASSERT_EQ(ProcessAlive(pid), 1);
    // Hand the child over with pipes of our own to watch what it is sent.
    plat::Handle out_r, out_w, in_r, in_w;
    ASSERT_TRUE(plat::create_pipe(&out_r, &out_w, plat::kPipeBytes));
    ASSERT_TRUE(plat::create_pipe(&in_r, &in_w, plat::kPipeBytes));
    // The table takes over out_r and in_w and closes them itself. The test keeps the opposite
    // ends, out_w and in_r, to see what the child would be sent and whether its output is still
    // read.
    AddDyingProcess(pid, 3, out_r, in_w, out_r);
    (void)SweepDyingProcesses();
    // The countdown goes from 3 to 2 here and to 1 in the next sweep. The third silent second uses
    // it up, which sends the message, closes both pipe ends and starts the second countdown.
    EXPECT_EQ(sweep_later(), 0);
    EXPECT_EQ(sweep_later(), 0);
    EXPECT_EQ(dying_entry(0).countdown, 1);
    EXPECT_EQ(sweep_later(), 0);  // 3 seconds of silence: the kill message
    EXPECT_EQ(dying_entry(0).countdown, kWarnedCountdown);
    EXPECT_EQ(dying_entry(0).hRead, plat::kNoHandle);
    EXPECT_EQ(dying_entry(0).hWrite, plat::kNoHandle);
    char buf[16];
    std::size_t got = 0;
    ASSERT_TRUE(plat::read_handle(in_r, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "@KILL@\n");
    std::size_t n = 0;
    EXPECT_FALSE(plat::write_handle(out_w, "x", 1, &n));  // its output pipe is closed
    // The warned countdown is 5: four silent sweeps bring it to 1 with the child still alive, and
    // the fifth terminates it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sweep_later(), 0);
    EXPECT_EQ(ProcessAlive(pid), 1);
    EXPECT_EQ(dying_count(), 1);
    EXPECT_EQ(sweep_later(), 0);  // 5 more seconds: terminated
    EXPECT_EQ(dying_count(), 0);
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    // Only the test's own two ends are left to close here.
    for (plat::Handle h : {out_w, in_r}) EXPECT_TRUE(plat::close_handle(h));
}

TEST_F(Dying, ChildThatObeysTheKillMessageDiesByItself) {
    const int slot = piped("prog echo");
    ASSERT_GE(slot, 0);
    const int pid = client_slot(slot)->pid;
    // With a countdown of 1, the first silent second already sends the kill message.
    ASSERT_EQ(DetachClient(slot, 1), 1);
    ASSERT_EQ(EndClient(slot), 0);
    (void)SweepDyingProcesses();
    EXPECT_EQ(sweep_later(), 0);  // kill message sent; echo ends on it
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    // Verbose output is on for this one sweep only, so the captured text holds just the line about
    // the ended child. The 0 in it is the index of the entry.
    SetCommVerbose(1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(sweep_later(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    SetCommVerbose(0);
    EXPECT_EQ(out, "process 0 with pid " + std::to_string(pid) + " died by itself\n");
    EXPECT_EQ(dying_count(), 0);
}

// Whether a child of ours is gone from the process table (reaped), told
// without a call of the manager or the process layer, which would reap it.
bool left_process_table(int pid) { return read_file("/proc/" + std::to_string(pid) + "/stat").empty(); }

TEST_F(Dying, ChildrenLetGoAreReapedAsTheyEnd) {
    // Terminated by the sweep.
    const int slot = piped("prog hang");
    ASSERT_GE(slot, 0);
    const int hung = client_slot(slot)->pid;
    ASSERT_EQ(DetachClient(slot, 1), 1);
    (void)SweepDyingProcesses();
    EXPECT_EQ(sweep_later(), 0);  // the kill message
    // One sweep for each second of the warned countdown; the last of them terminates the child.
    for (int i = 0; i < kWarnedCountdown; ++i) EXPECT_EQ(sweep_later(), 0);
    EXPECT_EQ(dying_count(), 0);  // terminated
    EXPECT_TRUE(wait_until([&] { return left_process_table(hung); }, 10000)) << "a zombie stays behind";

    // Ended through EndClient: echo ends when its input closes.
    const int other = piped("prog echo");
    ASSERT_GE(other, 0);
    const int echo = client_slot(other)->pid;
    ASSERT_EQ(EndClient(other), 0);
    EXPECT_TRUE(wait_until([&] { return left_process_table(echo); }, 10000)) << "a zombie stays behind";
}

TEST_F(Dying, DrainedOutputIsNotFedBackToTheChild) {
    // An echoing child: anything written into its input comes back out.
    const int slot = piped("prog echo");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(SendMessage(slot, "hello"), 5);
    // Waits for the full echo before detaching: 5 characters of "hello" plus the line end that
    // SendMessage adds without counting it make 6 bytes.
    ASSERT_TRUE(wait_until([&] {
        long waiting = 0;
        return plat::bytes_waiting(client_slot(slot)->fdRead, &waiting) && waiting == 6;
    }, 10000));
    ASSERT_EQ(DetachClient(slot, 10), 1);
    EXPECT_EQ(SweepDyingProcesses(), 1);  // drains "hello\n"
    sleep_real_ms(100);                   // the child would have echoed it again
    // Still the same virtual second, so this sweep can only drain. A result of 0 shows that no
    // second "hello" came out.
    EXPECT_EQ(SweepDyingProcesses(), 0);
    EXPECT_EQ(sweep_later(), 0);
    // One silent second has been counted, 10 to 9; the earlier sweeps left the countdown as it
    // was.
    EXPECT_EQ(dying_entry(0).countdown, 9);
}

TEST_F(Dying, FullTableEvictsTheSmallestCountdown) {
    std::vector<int> pids;
    for (int i = 0; i < kMaxDying; ++i) {
        int pid = hang();
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
        // Entry 7 gets 50 while the others get 100 and up, so exactly one entry has the smallest
        // countdown.
        AddDyingProcess(pid, i == 7 ? 50 : 100 + i, plat::kNoHandle, plat::kNoHandle, plat::kNoHandle);
    }
    EXPECT_EQ(dying_count(), kMaxDying);
    const int newcomer = hang();
    AddDyingProcess(newcomer, 60, plat::kNoHandle, plat::kNoHandle, plat::kNoHandle);
    EXPECT_EQ(dying_count(), kMaxDying);
    // The newcomer takes over the place of the evicted entry. The evicted child is terminated, not
    // just forgotten, and its neighbour with 108 is left running.
    EXPECT_EQ(dying_entry(7).pid, newcomer);
    EXPECT_EQ(dying_entry(7).countdown, 60);
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(pids[7]) == 0; }, 10000));
    EXPECT_EQ(ProcessAlive(pids[8]), 1);

    // Nothing below 9999: the newcomer goes instead.
    (void)KillDyingProcesses();
    EXPECT_EQ(dying_count(), 0);
    for (int pid : pids) EXPECT_TRUE(wait_until([&] { return ProcessAlive(pid) == 0; }, 10000));
    for (int i = 0; i < kMaxDying; ++i) {
        int pid = hang();
        // An entry with this countdown cannot be chosen for eviction, so a table full of them has
        // no room to give.
        AddDyingProcess(pid, kUnevictableCountdown, plat::kNoHandle, plat::kNoHandle, plat::kNoHandle);
    }
    const int refused = hang();
    AddDyingProcess(refused, 1, plat::kNoHandle, plat::kNoHandle, plat::kNoHandle);
    // A child that finds no place is terminated, so it does not run on unwatched.
    EXPECT_TRUE(wait_until([&] { return ProcessAlive(refused) == 0; }, 10000));
    for (int i = 0; i < kMaxDying; ++i) EXPECT_NE(dying_entry(i).pid, refused);
}

TEST_F(Dying, CommunicationActiveMovesWhatWaits) {
    plat::Handle r, w, tr, tw;
    ASSERT_TRUE(plat::create_pipe(&r, &w, plat::kPipeBytes));
    ASSERT_TRUE(plat::create_pipe(&tr, &tw, plat::kPipeBytes));
    // An empty pipe gives 0 at once instead of blocking, and so does a missing read handle even
    // though r is passed as the last argument.
    EXPECT_EQ(Communication_Active(r, tw, r), 0);
    EXPECT_EQ(Communication_Active(plat::kNoHandle, tw, r), 0);
    std::size_t n = 0;
    ASSERT_TRUE(plat::write_handle(w, "abcdef", 6, &n));
    EXPECT_EQ(Communication_Active(r, tw, r), 1);
    char buf[16];
    ASSERT_TRUE(plat::read_handle(tr, buf, sizeof buf, &n));
    EXPECT_EQ(std::string(buf, n), "abcdef");
    // A target whose reader has gone ends the move at once.
    ASSERT_TRUE(plat::close_handle(tr));
    ASSERT_TRUE(plat::write_handle(w, "xyz", 3, &n));
    SetCommVerbose(1);
    ::testing::internal::CaptureStdout();
    // The result is still 1 although the transfer fails, because it tells that bytes were waiting,
    // not that they arrived.
    EXPECT_EQ(Communication_Active(r, tw, r), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    SetCommVerbose(0);
    EXPECT_EQ(out, "Communication_Active : 3 octets\nComm Active : Echec du transfert [code = -24, 3 octets]\n");
    // tr was closed above, so it is left out here.
    for (plat::Handle h : {r, w, tw}) EXPECT_TRUE(plat::close_handle(h));
}

} // namespace
