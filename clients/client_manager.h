// The client process manager: runs calculations ("clients") as child
// processes, in a console of their own (mode 1) or piped, feeds them, reads
// them and ends them.
//
// A piped client's standard output and error go into a pipe the caller
// reads (ReceiveMessage), its standard input comes from a pipe the caller
// writes (SendMessage); everything read is forwarded to an echo terminal,
// pipeview, started in a console of its own titled like the client (or
// appending to a log file). EndClient closes the pipes and sends the echo
// terminal the kill message.
//
// A client is known by its slot, 0 to 19. A slot out of that range, a
// negative status passed back by mistake included, is refused.
#pragma once

#include "platform/process/handles.h"

constexpr int kMaxClients = 20;
constexpr int kClientTitleChars = 260;

// Client flags of RunClient.
constexpr int CLIENT_MINIMIZE = 0x01;  // console or echo terminal minimised, not activated
constexpr int CLIENT_LOGFILE = 0x02;   // output appended to the log file given

struct ClientSlot {
    int state = 0;                        // 1 while the child is known to run
    plat::Handle hRead = plat::kNoHandle; // read end of the child's output pipe
    plat::Handle hWrite = plat::kNoHandle;// write end of the child's input pipe
    plat::Handle hTerm = plat::kNoHandle; // write end of the echo terminal's input
    int pid = -1;                         // the child
    int tid = -1;                         // its main thread (mode 1), else -1
    long hTermProcess = -1;               // the echo terminal's process handle
    plat::Handle fdRead = plat::kNoHandle;// descriptor asked for the bytes waiting
    int termState = -1;                   // -1 free; 0 used; 1 echo terminal started
    char title[kClientTitleChars] = {};
};

// Frees all slots and the dying table, saves the standard handles; fills
// the caller's array of kMaxClients integers with -1 when one is given.
void InitClients(int* clients = nullptr);
// Slot index; -24 no free slot; -1 start failed.
[[nodiscard]] int RunClient(const char* command, const char* directory, const char* log_name,
                            int flags, int unused, int mode);
// 0 when every close succeeded, else -1 (also for a slot out of range); the
// slot is free afterwards.
int EndClient(int slot);
void EndAllClients();
// Close request to the window titled like the client, or the child killed
// when there is none; then EndClient.
int CloseClientWindow(int slot);
// Bytes written (the added line feed not counted); -13 invalid client; -26
// nothing written.
[[nodiscard]] int SendMessage(int slot, const char* text);
// Bytes received, terminated in buffer (length + 1 bytes); -13 invalid
// client; -25 read failed; -26 forwarding failed; -1 the waiting count
// cannot be read. When the echo terminal has gone, what was read is still
// returned.
[[nodiscard]] int ReceiveMessage(int slot, char* buffer, int length);
void WaitClientEnd(int slot);
int WaitClientOrKill(int slot, int seconds);
// 1 when the echo terminal had to be terminated, else 0.
int WaitTermOut(int slot, int seconds);
int ClientChildAlive(int slot);
int ClientHasTerm(int slot);
int ClientValid(int slot);
int GetClientState(int slot);
int SetClientState(int slot, int value);

// The slot's record, or null for a slot out of range.
const ClientSlot* client_slot(int slot);
