// Closing the windows of a process, and listing who owns windows.
//
// The closer is driven by a window enumeration: enum_windows with
// Search_VDM_Window and the address of the wanted process id. For each
// window of that process it posts a quit request to the window's thread,
// else destroys the window, else tries the window's child windows and the
// other windows of its thread the same way; the enumeration stops at the
// first success. These functions print whatever the trace switch says.
#pragma once

#include "platform/process/window_table.h"

// Enumeration callbacks: false stops the enumeration.
bool Search_VDM_Window(plat::WindowHandle window, long* pid);
bool Search_VDM_SubWindows(plat::WindowHandle window, long* pid);
bool Search_VDM_Thread(plat::WindowHandle window, long* pid);
// Prints the owner of a child window (passed by nothing in the package).
bool Search_ChildWindow(plat::WindowHandle window, long* pid);
// Whether the last quit request or destruction of the closer succeeded.
bool VdmWindowClosed();

// 1 when the thread was terminated.
int KillThread(long thread);

// Listing aids, printed to standard output (at most 256 threads and 256
// processes are collected).
void ListThreadWindows(long thread, long process);
void ListAllWindows(long thread, long process);

// Enumeration adapters: the callbacks above take the process id's address
// as the enumeration's user value.
inline bool search_vdm_window_visitor(plat::WindowHandle w, void* pid) {
    return Search_VDM_Window(w, static_cast<long*>(pid));
}
