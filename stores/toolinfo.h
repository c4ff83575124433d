// Tool information store: outil<n>.inf in the zone directory, one keyed
// record store (stores/infostore.h) per tool, each guarded by its own lock
// file <zone directory>/outil<n>.lck (n in plain decimal: the tool numbered
// 3 + 2 x 10000 uses outil3.2.inf and outil20003.lck).
//
//   INDEX KEY CODE DESCRIPTOR        VALUE
//       1 PP  101  "003C 001I 004R " integer type, reals X, Y, Zmax, Zmin
//       2 IP  102  "001C 002C 001S " text
//       3 ER  103  "001C 002C 001S " text
//       4 CO  104  "001C 002C 002I " two integers
//       5 CS  105  "001C 002C 002I " two integers
//       6 CR  106  "001C 002C 002I " two integers
//       7 generic ("00" at first; any code outside 101-107)
//                   "001C 002C 001S " text
//
// Codes used by the system: 40, the box of the tool's tool path as text
// (xmin ymin zmin xmax ymax zmax); 41, the tool's Z max as a text of 40
// characters (the real list-directed, then "   outil.zma").
//
// By-code values: 101 gives 20 bytes (X, Y, Zmax, Zmin as 32-bit reals, then
// the type as a 32-bit integer) and needs a buffer of at least 21 bytes;
// 104-106 two 32-bit integers, at least 9 bytes (else -32); texts their
// length. Code 107 is refused with -31. Every operation is one cycle: path,
// handle, tool lock, open, work, close, tool unlock; only one tool file is
// open at a time. A tool number of 0 or below is refused with -13 (bad
// name) before anything is opened. Record numbers: stores/infostore.h.
#pragma once

#include <cstdint>
#include <string>

constexpr int kToolLockSlots = 999;  // tool locks one process may hold

// The store path of tool n (expanded) and its lock path.
std::string toolinf_path(int n);
std::string toolinf_lock_path(int n);

// Opening and closing.
bool toolinf_open(int& handle, int tool, int& status);
void toolinf_close(int& status);
void toolinf_keep_open(int tool, int& status);
void toolinf_release(int& status);
void toolinf_keep_open_f(int& tool, int& status);
void toolinf_release_f(int& status);
void toolinf_exit();
int toolinf_find(int handle, int kind, int& rec, int& status);
int toolinf_read_head(int rec, int kind, int& status, char& statuschar);
int toolinf_key_index(const char* key);
void toolinf_delete(int tool, int& rec, int kind);
void toolinf_free_record(int tool, int code, int& size, int& rec, bool claim);

// By code.
int toolinf_get(int tool, int& rec, int code, char* buf, int size);
void toolinf_getf(int tool, int& rec, int code, char* field, int len);
void toolinf_put(int tool, int& rec, int code, const char* text, int len);
void toolinf_puts(int tool, int& rec, int code, const char* text);
void toolinf_remove(int tool, int& rec, int code);  // code -1 deletes the file
void toolinf_next(int tool, int& rec, int code);
void toolinf_record_size(int tool, int& rec, int& size);

// Whole file.
int toolinf_delete_file(int tool);
int toolinf_clear_after(int tool, int rec);

// Tool locks.
void tool_lock(int n);
void tool_unlock(int n);
int tool_lock_slot(int n);

// Per key.
void toolinf_get_pp(int tool, int& rec, float& x, float& y, float& zmax, float& zmin, std::int32_t& type);
void toolinf_put_pp(int tool, int& rec, float x, float y, float zmax, float zmin, std::int32_t type);
void toolinf_del_pp(int tool, int& rec);
void toolinf_get_ip(int tool, int& rec, char* buf, int size);
void toolinf_getf_ip(int tool, int& rec, char* field, int len);
void toolinf_put_ip(int tool, int& rec, const char* text);
void toolinf_putf_ip(int tool, int& rec, const char* text, int len);
void toolinf_del_ip(int tool, int& rec);
void toolinf_get_er(int tool, int& rec, char* buf, int size);
void toolinf_getf_er(int tool, int& rec, char* field, int len);
void toolinf_put_er(int tool, int& rec, const char* text);
void toolinf_putf_er(int tool, int& rec, const char* text, int len);
void toolinf_del_er(int tool, int& rec);
void toolinf_get_co(int tool, int& rec, std::int32_t& first, std::int32_t& second);
void toolinf_put_co(int tool, int& rec, std::int32_t first, std::int32_t second);
void toolinf_del_co(int tool, int& rec);
void toolinf_get_cs(int tool, int& rec, std::int32_t& first, std::int32_t& second);
void toolinf_put_cs(int tool, int& rec, std::int32_t first, std::int32_t second);
void toolinf_del_cs(int tool, int& rec);
void toolinf_get_cr(int tool, int& rec, std::int32_t& first, std::int32_t& second);
void toolinf_put_cr(int tool, int& rec, std::int32_t first, std::int32_t second);
void toolinf_del_cr(int tool, int& rec);

// MemTool, the in-memory copy of one tool's file (see memzone_* in
// stores/zoneinfo.h): while it is active the by-code operations work on it;
// an operation for another tool first saves and frees it and loads that
// tool's file instead.
int memtool_load(int tool);
int memtool_read(int tool);
int memtool_save();
int memtool_end();
int memtool_free();
int memtool_get(int tool, int& rec, int code, char* buf, int size);
void memtool_getf(int tool, int& rec, int code, char* field, int len);
void memtool_put(int tool, int& rec, int code, const char* text, int len);
void memtool_remove(int tool, int& rec, int code);
void toolinf_dump();
