/*
 * Holds up to twenty detached child processes and winds them down in steps as SweepDyingProcesses
 * is called. DetachClient duplicates a slot's pipes and AddDyingProcess stores the copies, which
 * the table then owns. A sweep discards output through Communication_Active, lowers the countdowns
 * by the time passed, warns a quiet child with the kill message and later terminates it.
 * Everything works on the single g_dying, whose count must match the number of entries with a pid
 * other than -1.
 */
#include "clients/dying.h"

#include <cstdio>
#include <string>

#include "clients/client_manager.h"
#include "clients/client_support.h"
#include "clients/launcher.h"
#include "platform/process/clock.h"
#include "services/status.h"

namespace {

// Longest stretch counted between two sweeps, in seconds.
constexpr long kMaxSweepDelta = 5;
// Bytes moved at a time.
constexpr long kMoveBlock = 4096;
// Tries of a write that fails while its reader is still there.
constexpr int kWriteAttempts = 10;
constexpr long kWritePauseMs = 10;

struct DyingTable {
    DyingEntry entries[kMaxDying];
    int count = 0;
    long last_sweep = 0;   // whole seconds; 0 until the first sweep
};

DyingTable g_dying;

bool in_use(const DyingEntry& e) { return e.pid != -1; }

void close_pipe(plat::Handle& h) {
    if (h != plat::kNoHandle) (void)plat::close_handle(h);
    h = plat::kNoHandle;
}

// fdRead is forgotten rather than closed: DetachClient passes the same handle as hRead, and
// closing it twice would hit a handle already gone.
void close_pipes(DyingEntry& e) {
    close_pipe(e.hRead);
    close_pipe(e.hWrite);
    e.fdRead = plat::kNoHandle;
}

// The pipes are closed before the reset, which would otherwise lose their handles. The entry must
// be in use, because the count drops unconditionally.
void free_entry(DyingEntry& e) {
    close_pipes(e);
    e = DyingEntry{};
    --g_dying.count;
}

// WriteAll, tried again while it fails and the reader is still there.
int write_retrying(plat::Handle target, const char* data, long count) {
    for (int attempt = 1;; ++attempt) {
        int answer = WriteAll(target, data, count);
        // Only kWriteFailed is worth another try; a broken pipe means the reader has gone. Ten
        // failing attempts include nine pauses, 90 ms in all. The last error has to be read before
        // another system call can change it.
        if (answer != kWriteFailed || plat::is_broken_pipe(plat::last_error()) ||
            attempt >= kWriteAttempts)
            return answer;
        plat::sleep_ms(kWritePauseMs);
    }
}

// What a dying process still writes is read and dropped.
int drain(DyingEntry& e) {
    return Communication_Active(e.hRead, plat::null_output_handle(), e.fdRead);
}

} // namespace

void reset_dying_table() {
    // The handles belong to the processes let go: InitClients forgets them.
    g_dying = DyingTable{};
}

DyingEntry dying_entry(int i) { return i >= 0 && i < kMaxDying ? g_dying.entries[i] : DyingEntry{}; }

int dying_count() { return g_dying.count; }

int DetachClient(int slot, int countdown) {
    const ClientSlot* s = client_slot(slot);
    if (s == nullptr || ClientChildAlive(slot) != 1) return 0;
    plat::Handle read_copy = plat::kNoHandle, write_copy = plat::kNoHandle;
    if (s->hRead != plat::kNoHandle && !plat::duplicate_handle(s->hRead, &read_copy)) return 0;
    // The table gets both copies or none, so a failure here must give back the first one.
    if (s->hWrite != plat::kNoHandle && !plat::duplicate_handle(s->hWrite, &write_copy)) {
        close_pipe(read_copy);
        return 0;
    }
    AddDyingProcess(s->pid, countdown, read_copy, write_copy,
                    s->fdRead != plat::kNoHandle ? read_copy : plat::kNoHandle);
    return 1;
}

// Takes over both pipe handles, even when the newcomer is ended instead of stored. The caller must
// not close them afterwards.
void AddDyingProcess(int pid, int countdown, plat::Handle hRead, plat::Handle hWrite,
                     plat::Handle fdRead) {
    int smallest = -1;
    for (int i = 0; i < kMaxDying; ++i) {
        DyingEntry& e = g_dying.entries[i];
        if (!in_use(e)) {
            e = DyingEntry{pid, countdown, hRead, hWrite, fdRead};
            ++g_dying.count;
            return;
        }
        // The strict comparison keeps the lowest index among equals: countdowns 30, 10, 10 select
        // index 1.
        if (e.countdown < kUnevictableCountdown &&
            (smallest < 0 || e.countdown < g_dying.entries[smallest].countdown))
            smallest = i;
    }
    if (smallest < 0) {
        if (hRead != plat::kNoHandle) (void)plat::close_handle(hRead);
        if (hWrite != plat::kNoHandle) (void)plat::close_handle(hWrite);
        (void)KillProcess(pid);
        return;
    }
    DyingEntry& victim = g_dying.entries[smallest];
    close_pipes(victim);
    if (ProcessAlive(victim.pid) == 1) (void)KillProcess(victim.pid);
    // One used entry replaces another, so the count stays as it is.
    victim = DyingEntry{pid, countdown, hRead, hWrite, fdRead};
}

int Communication_Active(plat::Handle hRead, plat::Handle target, plat::Handle fdRead) {
    if (hRead == plat::kNoHandle || target == plat::kNoHandle || fdRead == plat::kNoHandle) return 0;
    int active = 0;
    char block[kMoveBlock];
    for (;;) {
        long waiting = 0;
        if (!plat::bytes_waiting(fdRead, &waiting)) {
            CommTrace("Communication_Active : fstat error\n");
            break;
        }
        if (waiting <= 0) break;
        // Set before the transfer, so the answer is 1 even when reading or writing the bytes then
        // fails.
        active = 1;
        CommTrace("Communication_Active : %d octets\n", static_cast<int>(waiting));
        // Asking for no more than is waiting keeps the read from blocking on a quiet child. If
        // 10000 bytes wait and none arrive meanwhile, the blocks are 4096, 4096 and 1808 bytes.
        std::size_t want = static_cast<std::size_t>(waiting < kMoveBlock ? waiting : kMoveBlock);
        std::size_t got = 0;
        if (!plat::read_handle(hRead, block, want, &got) || got == 0) break;
        int code = write_retrying(target, block, static_cast<long>(got));
        if (code != static_cast<int>(got)) {
            CommTrace("Comm Active : Echec du transfert [code = %d, %d octets]\n", code,
                  static_cast<int>(got));
            break;
        }
    }
    return active;
}

int SweepDyingProcesses() {
    const long now = plat::now_seconds();
    if (g_dying.last_sweep == 0) g_dying.last_sweep = now;
    if (g_dying.count <= 0) {
        // Keeps the clock current while the table is empty, so that idle time is not charged to
        // the next process added.
        g_dying.last_sweep = now;
        return 0;
    }
    long delta = now - g_dying.last_sweep;
    // A caller that pauses for 60 seconds takes only 5 off a countdown, which leaves the child
    // time to be drained and warned.
    if (delta > kMaxSweepDelta) delta = kMaxSweepDelta;
    if (delta < 0) delta = 0;
    int active = 0;
    // Further sweeps within the same second only drain the pipes, so that a child does not stall
    // on a full one; countdowns and process states wait for the next second.
    if (delta == 0) {
        for (int i = 0; i < kMaxDying; ++i) {
            DyingEntry& e = g_dying.entries[i];
            if (!in_use(e)) continue;
            if (drain(e)) {
                CommTrace("Dying Process %d : comm is active [cnt = %d]\n", i, e.countdown);
                active = 1;
            }
        }
        return active;
    }
    for (int i = 0; i < kMaxDying; ++i) {
        DyingEntry& e = g_dying.entries[i];
        if (!in_use(e)) continue;
        if (ProcessAlive(e.pid) != 1) {
            CommTrace("process %d with pid %ld died by itself\n", i, static_cast<long>(e.pid));
            free_entry(e);
            continue;
        }
        if (drain(e)) {
            CommTrace("Dying Process %d : comm is active [delta = %d , cnt = %d]\n", i,
                  static_cast<int>(delta), e.countdown);
            active = 1;
            continue;
        }
        // Only a quiet child gets here, so output pauses the countdown but does not restart it.
        // From 7, two quiet sweeps of 5 seconds give 2 and then -3, and the second one triggers
        // the next step.
        e.countdown -= static_cast<int>(delta);
        if (e.countdown > 0) continue;
        // An open hRead marks a child not yet warned; closing it sends the next expiry into the
        // other branch. An entry added without hRead is therefore terminated at its first expiry,
        // without a warning.
        if (e.hRead != plat::kNoHandle) {
            close_pipe(e.hRead);
            e.fdRead = plat::kNoHandle;
            int code = write_retrying(e.hWrite, KILLMSG, kKillMsgLength);
            if (code == static_cast<int>(kKillMsgLength))
                CommTrace("Sending KILL message to dying process %d\n", i);
            else
                CommTrace("Failed to send KILL message to dying process %d [code = %d]\n", i, code);
            close_pipe(e.hWrite);
            e.countdown = kWarnedCountdown;
        } else {
            if (ProcessAlive(e.pid) == 1) {
                CommTrace("killing updated process %d with pid = %ld\n", i, static_cast<long>(e.pid));
                (void)KillProcess(e.pid);
            }
            free_entry(e);
        }
    }
    g_dying.last_sweep = now;
    return active;
}

// Ends the children at once, with neither kill message nor countdown. The second close inside
// free_entry does nothing, since close_pipes has already cleared the handles.
int KillDyingProcesses() {
    for (DyingEntry& e : g_dying.entries) {
        if (!in_use(e)) continue;
        close_pipes(e);
        (void)KillProcess(e.pid);
        free_entry(e);
    }
    g_dying.count = 0;
    return 0;
}
