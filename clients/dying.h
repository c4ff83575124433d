// The dying table: children the caller has let go.
//
// A detached child keeps running while the caller's loop calls
// SweepDyingProcesses. A sweep drains (and discards) what the child still
// writes; once the child has been quiet for its countdown, its output pipe
// is closed and the kill message written into its input; after 5 more
// quiet seconds it is terminated. A child that ends by itself is simply
// removed.
#pragma once

#include "platform/process/handles.h"

constexpr int kMaxDying = 20;
// A countdown at or above this value is never evicted for a newcomer.
constexpr int kUnevictableCountdown = 9999;
// Seconds between the kill message and the termination.
constexpr int kWarnedCountdown = 5;

struct DyingEntry {
    int pid = -1;                          // -1 free
    int countdown = 0;                     // seconds left before the next step
    plat::Handle hRead = plat::kNoHandle;  // read end of the output pipe
    plat::Handle hWrite = plat::kNoHandle; // write end of the input pipe
    plat::Handle fdRead = plat::kNoHandle; // descriptor asked for the bytes waiting
};

// When the slot's child is alive, hands it to the dying table with its own
// copies of the slot's pipes (the slot is unchanged and may still be ended
// with EndClient); 1, else 0.
int DetachClient(int slot, int countdown);
// Adds an entry; a full table evicts the entry with the smallest countdown
// below 9999, or ends the newcomer when there is none.
void AddDyingProcess(int pid, int countdown, plat::Handle hRead, plat::Handle hWrite,
                     plat::Handle fdRead);
// One sweep; 1 when some dying process still writes output.
int SweepDyingProcesses();
// Closes the pipes of every dying process, terminates it and frees its
// entry; 0.
int KillDyingProcesses();
// Moves everything waiting in the pipe to the target; 1 when anything was
// waiting. A target that refuses the bytes ends the move.
int Communication_Active(plat::Handle hRead, plat::Handle target, plat::Handle fdRead);

// Empties the table (InitClients).
void reset_dying_table();
// A copy of entry i (0 to 19) and the count in use, for inspection.
DyingEntry dying_entry(int i);
int dying_count();
