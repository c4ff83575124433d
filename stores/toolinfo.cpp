// Tool information store.
#include "stores/toolinfo.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/recio.h"
#include "services/expand.h"
#include "services/locks.h"
#include "stores/infostore.h"
#include "stores/recfile.h"
#include "services/status.h"
#include "stores/toolnames.h"
#include "stores/zoneinfo.h"

namespace {

constexpr int kPathCapacity = 128;     // bytes of an expanded path
constexpr int kPointCode = 101;        // PP by code
constexpr int kFirstTypedCode = 101;
constexpr int kLastTypedCode = 106;
constexpr int kRefusedCode = 107;      // just past the typed codes
constexpr int kGenericKind = 7;
constexpr int kPointBytes = 20;        // X, Y, Zmax, Zmin, type
constexpr int kPointBuffer = 21;       // least buffer of a code-101 get
constexpr int kIntsBytes = 8;
constexpr int kIntsBuffer = 9;         // least buffer of a code 104-106 get

// A number of -1 marks a free slot, and a non-empty path a lock that has to be released before the
// slot is used again.
struct ToolLock {
    int number = -1;
    std::string path;    // empty: none
    int status = 0;
    LockTime time = 0;
};

// Supplies the tool-specific open and close for InfoStore and keeps the state behind them. In
// keep-open mode one file and its lock stay held across operations, so keep_tool changes what both
// overrides do: open reuses the file and close leaves it open.
class ToolStore : public InfoStore {
public:
    ToolStore() {
        // The position in this list is the kind number: typed code 103 less 100 is 3, the "ER"
        // entry. Position 0 is a filler, so that kind 0 can mean a refused code, and position 7 is
        // kGenericKind. Reordering the entries would also break the indexes given to the TOOL_
        // macros and the 1 used for PP.
        kinds = {
            {"??", "", StoreValueType::Text},
            {"PP", "003C 001I 004R ", StoreValueType::ToolPoint},
            {"IP", "001C 002C 001S ", StoreValueType::Text},
            {"ER", "001C 002C 001S ", StoreValueType::Text},
            {"CO", "001C 002C 002I ", StoreValueType::Ints},
            {"CS", "001C 002C 002I ", StoreValueType::Ints},
            {"CR", "001C 002C 002I ", StoreValueType::Ints},
            {"00", "001C 002C 001S ", StoreValueType::Text},
        };
    }
    bool open(int& status, bool writing) override;
    int close() override;

    int tool = 0;          // the tool of the operation under way
    int keep_tool = 0;     // keep-open mode: its tool, 0 when off
    int open_tool = 0;     // the tool whose file is open
    int open_count = 0;
    bool exit_registered = false;
    std::vector<ToolLock> locks;
};

// Built on first use and never destroyed, because toolinf_exit still needs it at the end of the
// program.
ToolStore& store() { return process_lifetime<ToolStore>(); }

// Expands within a buffer of 128 bytes, terminating NUL included. A text of 127 characters is
// still expanded; one of 128 needs 129 bytes and comes back as it was given.
std::string expand128(std::string text) {
    std::vector<char> buf(std::max<std::size_t>(text.size() + 1, kPathCapacity), '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    if (text.size() + 1 <= static_cast<std::size_t>(kPathCapacity)) (void)expand_path(buf.data(), kPathCapacity);
    return std::string(buf.data());
}

// Cuts trailing blanks and control characters so that the "/" and file name follow the directory
// directly. The cast keeps bytes above 127 from comparing as negative and being cut too.
std::string trimmed_zone_dir() {
    std::string dir = zone_dir();
    while (!dir.empty() && static_cast<unsigned char>(dir.back()) <= ' ') dir.pop_back();
    return dir;
}

// Gives nullptr when n holds no lock, which includes the time before the first tool_lock, while
// the table is still empty.
ToolLock* lock_slot_of(int n) {
    for (ToolLock& l : store().locks)
        if (l.number == n) return &l;
    return nullptr;
}

// Leaves the requested tool's file open, its slot selected as the current file and `status`
// registered with it. Outside keep-open mode it takes a new handle, locks and opens; in that mode
// it keeps the file at hand unless the tool differs or the lock is no longer ours. As the slot
// holds the address of `status`, that variable must live until the close.
bool ToolStore::open(int& status, bool writing) {
    status = 0;
    // Tool numbers are positive, 0 meaning that no tool file is open: a
    // number outside that range names no tool file, and is refused before
    // a path is built, a lock taken or a file made.
    if (tool <= 0) {
        status = kBadMode;
        return false;
    }
    if (keep_tool != 0) {
        ToolLock* l = lock_slot_of(keep_tool);
        if (tool != keep_tool || !l || !lock_is_ours(l->path.c_str(), l->time)) {
            // The put under way belongs to the requested tool, not to the
            // file that is closed now.
            int requested = tool, st = 0;
            bool put_pending = put_ran;
            // toolinf_release goes through close, which spares an empty file when put_ran is set.
            // Clearing it first makes the old file answer for itself; close also resets the flag,
            // hence the saved copy put back afterwards.
            put_ran = false;
            toolinf_release(st);
            toolinf_keep_open(requested, st);
            tool = requested;
            put_ran = put_pending;
        }
    } else {
        path = toolinf_path(tool);
        handle = fbnewhandle();
        if (handle < 0) {
            handle = 0;
            status = kNoHandle;
            return false;
        }
        // The lock comes before the open, so the file is not touched ahead of it, and a failed
        // open gives the lock back.
        tool_lock(tool);
        open_record_file(path, handle, writing, status);
        if (status != 0) {
            tool_unlock(tool);
            return false;
        }
        // Set after the open has succeeded: close takes 0 here to mean that there is nothing to
        // close or unlock.
        open_tool = tool;
        ++open_count;
    }
    // This also catches a failed reopening in the keep-open branch, whose own code stays in the
    // local st: the handle then has no slot or its slot is not open.
    RecordFileSlot* slot = fbslot(handle);
    if (!slot || !slot->open) {
        status = slot ? kNotOpen : kNoHandle;
        return false;
    }
    fb_select(handle, slot);
    fb_register(*slot, status);
    return true;
}

int ToolStore::close() {
    RecordFileSlot* slot = handle > 0 ? fbslot(handle) : nullptr;
    if (keep_tool != 0) {
        // The file stays open after the operation, but the caller's status variable may go out of
        // scope, so the slot must forget its address.
        if (slot) slot->status = nullptr;
        return 0;
    }
    if (open_tool == 0) return kNotOpen;
    int cst = kNotOpen;
    if (slot && slot->open) {
        std::int32_t count = slot->header.count;
        wfbclose(handle, cst);
        // A file that ends up without records is deleted, so looking up a tool that has no
        // information leaves no empty file. A put that ran, or a close that failed, keeps it.
        if (cst == 0 && count == 0 && !put_ran) std::remove(path.c_str());
    }
    --open_count;
    path.clear();
    put_ran = false;
    // Unlocking comes after the close and the possible removal, so both happen under the lock.
    // kNotOpen is still returned when the slot turned out not to be open, though the state is
    // reset.
    tool_unlock(open_tool);
    open_tool = 0;
    return cst;
}

// Kind of a code (sets the generic key); 0 for the refused code.
int kind_of_code(int code) {
    if (code >= kFirstTypedCode && code <= kLastTypedCode) return code - 100;
    if (code == kRefusedCode) return 0;
    store().set_generic_key(code);
    return kGenericKind;
}

// Every operation on a given tool passes here to set the store's tool. While a copy is in memory,
// keep_tool names its owner, because memtool_load turns keep-open mode on before loading.
ToolStore& on_tool(int tool) {
    ToolStore& s = store();
    if (s.mem_active && tool != s.keep_tool) {
        // The copy belongs to another tool: save it and load this one's.
        (void)memtool_end();
        (void)memtool_load(tool);
    }
    s.tool = tool;
    return s;
}

void get_text_into(int tool, int kind, int& rec, char* buf, int size) {
    on_tool(tool).get_text(kind, rec, buf, size);
}
void put_text_of(int tool, int kind, int& rec, const char* text, int len) {
    on_tool(tool).put_text(kind, rec, text, len);
}

// When rec comes back as 0 or negative, a and b keep the caller's values.
void get_ints(int tool, int kind, int& rec, std::int32_t& a, std::int32_t& b) {
    StoreValue v;
    on_tool(tool).get(kind, rec, v);
    if (rec > 0) {
        a = v.ints[0];
        b = v.ints[1];
    }
}

void put_ints(int tool, int kind, int& rec, std::int32_t a, std::int32_t b) {
    StoreValue v;
    v.ints[0] = a;
    v.ints[1] = b;
    on_tool(tool).put(kind, rec, v);
}

void blank_from(char* field, int len, int from) { blank_field_from(field, len, from); }

int c_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

} // namespace

// -------------------------------------------------------------- paths
std::string toolinf_path(int n) {
    ToolStore& s = store();
    if (!s.exit_registered) {
        s.exit_registered = true;
        rt::at_end(toolinf_exit);
    }
    return expand128(trimmed_zone_dir() + "/" + tool_file_base(n, ".inf"));
}

// Tool 12 gives outil12.lck in the zone directory, the same directory as its information file.
std::string toolinf_lock_path(int n) {
    return expand128(trimmed_zone_dir() + "/outil" + std::to_string(n) + ".lck");
}

// -------------------------------------------------------------- locks
void tool_lock(int n) {
    ToolStore& s = store();
    if (s.locks.empty()) s.locks.resize(kToolLockSlots);
    std::string path = toolinf_lock_path(n);
    auto it = std::find_if(s.locks.begin(), s.locks.end(), [](const ToolLock& l) { return l.number == -1; });
    // With the table full, the first slot is taken over and its old lock released below. The tool
    // that had it is then no longer found by lock_slot_of.
    ToolLock& slot = it != s.locks.end() ? *it : s.locks.front();
    if (!slot.path.empty()) {
        int rs = 0;
        lock_release(slot.path.c_str(), rs);
        slot.time = 0;
    }
    slot.number = n;
    slot.path = path;
    if (!lock_is_ours(slot.path.c_str(), slot.time)) slot.time = lock_acquire(slot.path.c_str(), slot.status);
}

// Does nothing for a tool without a lock. Emptying the path stops tool_lock from releasing it a
// second time, and -1 frees the slot.
void tool_unlock(int n) {
    ToolLock* l = lock_slot_of(n);
    if (!l) return;
    int rs = 0;
    lock_release(l->path.c_str(), rs);
    l->path.clear();
    l->time = 0;
    l->number = -1;
}

// Slot numbers returned here count from 1, leaving 0 for a tool that holds no lock.
int tool_lock_slot(int n) {
    ToolStore& s = store();
    for (std::size_t i = 0; i < s.locks.size(); ++i)
        if (s.locks[i].number == n) return static_cast<int>(i) + 1;
    return 0;
}

// --------------------------------------------------------- open, close
bool toolinf_open(int& handle, int tool, int& status) {
    bool ok = on_tool(tool).open(status, true);
    handle = store().handle;
    return ok;
}

void toolinf_close(int& status) { status = store().close(); }

void toolinf_keep_open(int tool, int& status) {
    ToolStore& s = store();
    if (s.keep_tool != 0) {
        int st = 0;
        toolinf_release(st);
    }
    s.tool = tool;
    // keep_tool must still be 0 here, since a non-zero value would make open look for a kept file
    // instead of opening one. It is set once the open has succeeded; after a failure the mode
    // stays off and `status` keeps the open's code.
    if (!s.open(status, true)) {
        s.close();
        return;
    }
    s.keep_tool = tool;
    if (RecordFileSlot* slot = fbslot(s.handle)) slot->status = nullptr;
}

void toolinf_release(int& status) {
    ToolStore& s = store();
    if (s.keep_tool == 0) {
        status = 0;
        return;
    }
    // Cleared before the close, which would otherwise see keep-open mode and return 0 with the
    // file still open. With the mode already off, this function succeeds without touching a file.
    s.keep_tool = 0;
    status = s.close();
}

void toolinf_keep_open_f(int& tool, int& status) { toolinf_keep_open(tool, status); }
void toolinf_release_f(int& status) { toolinf_release(status); }

// A kept file has to go through toolinf_release, as a plain close would leave it open; a file left
// open by toolinf_open is closed directly.
void toolinf_exit() {
    ToolStore& s = store();
    int st = 0;
    if (s.keep_tool != 0) toolinf_release(st);
    else if (s.open_tool != 0) s.close();
}

// The given handle replaces the store's own and remains in place for later calls.
int toolinf_find(int handle, int kind, int& rec, int& status) {
    ToolStore& s = store();
    s.handle = handle;
    return s.find(kind, rec, status);
}

int toolinf_read_head(int rec, int kind, int& status, char& statuschar) {
    return store().read_head(rec, kind, status, statuschar);
}

int toolinf_key_index(const char* key) { return store().key_index(key); }

void toolinf_delete(int tool, int& rec, int kind) { on_tool(tool).remove(rec, kind); }

// The refused code gives rec 0 here, where the other by-code functions give kSyntaxError.
void toolinf_free_record(int tool, int code, int& size, int& rec, bool claim) {
    int kind = kind_of_code(code);
    if (kind == 0) {
        rec = 0;
        return;
    }
    on_tool(tool).free_record(kind, size, rec, claim);
}

// ----------------------------------------------------------- by code
int toolinf_get(int tool, int& rec, int code, char* buf, int size) {
    int kind = kind_of_code(code);
    if (kind == 0) return rec = kSyntaxError;
    StoreValueType type = store().kind(kind).type;
    if (type == StoreValueType::Text) {
        get_text_into(tool, kind, rec, buf, size);
        return rec > 0 ? static_cast<int>(std::strlen(buf)) : 0;
    }
    bool point = code == kPointCode;
    // A get wants one byte more than it fills: 20 bytes are refused for a point and 21 accepted.
    // toolinf_put takes exactly 20.
    if (size < (point ? kPointBuffer : kIntsBuffer)) return rec = kTooLong;
    StoreValue v;
    on_tool(tool).get(kind, rec, v);
    if (rec <= 0) return 0;
    if (point) {
        std::memcpy(buf, v.reals, 16);
        std::memcpy(buf + 16, &v.ints[0], 4);
        return kPointBytes;
    }
    std::memcpy(buf, v.ints, kIntsBytes);
    return kIntsBytes;
}

void toolinf_getf(int tool, int& rec, int code, char* field, int len) {
    int n = toolinf_get(tool, rec, code, field, len);
    // toolinf_get can return a negative code as its length, so rec decides: without a record the
    // whole field is blanked. A point in a field of 30 gets blanks from byte 20 on.
    blank_from(field, len, rec > 0 ? n : 0);
}

void toolinf_put(int tool, int& rec, int code, const char* text, int len) {
    int kind = kind_of_code(code);
    if (kind == 0) {
        rec = kSyntaxError;
        return;
    }
    StoreValueType type = store().kind(kind).type;
    if (type == StoreValueType::Text) {
        put_text_of(tool, kind, rec, text, len);
        return;
    }
    bool point = code == kPointCode;
    // Bytes beyond the 20 or 8 needed are ignored; fewer are refused before anything is read from
    // text.
    if (len < (point ? kPointBytes : kIntsBytes)) {
        rec = kTooLong;
        return;
    }
    StoreValue v;
    if (point) {
        std::memcpy(v.reals, text, 16);
        std::memcpy(&v.ints[0], text + 16, 4);
    } else {
        std::memcpy(v.ints, text, kIntsBytes);
    }
    on_tool(tool).put(kind, rec, v);
}

// The length ends at the first NUL, so this form suits text codes. Two integers 1 and 2 on a
// little-endian machine start with bytes 1 and 0, which counts as length 1 and is refused with
// kTooLong. A null text counts as empty.
void toolinf_puts(int tool, int& rec, int code, const char* text) {
    toolinf_put(tool, rec, code, text, c_length(text));
}

void toolinf_remove(int tool, int& rec, int code) {
    // Tested before kind_of_code, which would take -1 for a generic key. Here -1 asks for the
    // tool's whole file to be deleted, with the result in rec.
    if (code == -1) {
        rec = toolinf_delete_file(tool);
        return;
    }
    int kind = kind_of_code(code);
    if (kind == 0) {
        rec = kSyntaxError;
        return;
    }
    toolinf_delete(tool, rec, kind);
}

void toolinf_next(int tool, int& rec, int code) {
    // Code 107 selects no kind here either.
    int kind = kind_of_code(code);
    if (kind == 0) {
        rec = kSyntaxError;
        return;
    }
    on_tool(tool).next(rec, kind);
}

void toolinf_record_size(int tool, int& rec, int& size) { on_tool(tool).record_size(rec, size); }

int toolinf_delete_file(int tool) { return on_tool(tool).delete_file(); }
int toolinf_clear_after(int tool, int rec) { return on_tool(tool).clear_after(rec); }

// ----------------------------------------------------------- per key
void toolinf_get_pp(int tool, int& rec, float& x, float& y, float& zmax, float& zmin, std::int32_t& type) {
    StoreValue v;
    on_tool(tool).get(1, rec, v);
    if (rec <= 0) return;
    x = v.reals[0];
    y = v.reals[1];
    zmax = v.reals[2];
    zmin = v.reals[3];
    type = v.ints[0];
}

void toolinf_put_pp(int tool, int& rec, float x, float y, float zmax, float zmin, std::int32_t type) {
    StoreValue v;
    v.reals[0] = x;
    v.reals[1] = y;
    v.reals[2] = zmax;
    v.reals[3] = zmin;
    v.ints[0] = type;
    on_tool(tool).put(1, rec, v);
}

void toolinf_del_pp(int tool, int& rec) { toolinf_delete(tool, rec, 1); }

// Defines five functions per key by name pasting, so a search for toolinf_get_ip finds nothing
// here. The plain forms use NUL-terminated text; getf and putf use fixed-length fields, getf
// writing blanks from the NUL on, or over the whole field when there is no record.
#define TOOL_TEXT_KEY(k, index)                                                                  \
    void toolinf_get_##k(int tool, int& rec, char* buf, int size) { get_text_into(tool, index, rec, buf, size); } \
    void toolinf_getf_##k(int tool, int& rec, char* field, int len) {                            \
        get_text_into(tool, index, rec, field, len);                                             \
        blank_from(field, len, rec > 0 ? c_length(field) : 0);                                   \
    }                                                                                            \
    void toolinf_put_##k(int tool, int& rec, const char* text) { put_text_of(tool, index, rec, text, c_length(text)); } \
    void toolinf_putf_##k(int tool, int& rec, const char* text, int len) { put_text_of(tool, index, rec, text, len); } \
    void toolinf_del_##k(int tool, int& rec) { toolinf_delete(tool, rec, index); }

#define TOOL_INTS_KEY(k, index)                                                                  \
    void toolinf_get_##k(int tool, int& rec, std::int32_t& first, std::int32_t& second) {        \
        get_ints(tool, index, rec, first, second);                                               \
    }                                                                                            \
    void toolinf_put_##k(int tool, int& rec, std::int32_t first, std::int32_t second) {         \
        put_ints(tool, index, rec, first, second);                                               \
    }                                                                                            \
    void toolinf_del_##k(int tool, int& rec) { toolinf_delete(tool, rec, index); }

// The second argument is the kind number, which must match the key's place in the ToolStore list
// and its code less 100: er is 3, code 103.
TOOL_TEXT_KEY(ip, 2)
TOOL_TEXT_KEY(er, 3)
TOOL_INTS_KEY(co, 4)
TOOL_INTS_KEY(cs, 5)
TOOL_INTS_KEY(cr, 6)

// ----------------------------------------------------- in-memory copy
int memtool_load(int tool) {
    int st = 0;
    toolinf_keep_open(tool, st);
    if (st != 0) return st;
    return store().mem_load();
}

// Drops a copy already in memory without saving it, even for the same tool, unlike the change of
// tool in on_tool, which saves first.
int memtool_read(int tool) {
    if (store().mem_active) (void)memtool_free();
    return memtool_load(tool);
}

int memtool_save() { return store().mem_save(); }

int memtool_free() {
    if (!store().mem_active) return kBadMode;
    store().mem_free();
    return 0;
}

// The save comes first because it needs the copy, and the release last so that the file is still
// held during the save. All three steps run whatever fails, and the first failure in that order is
// returned. With no copy active the result is normally kBadMode, though keep-open mode is still
// ended.
int memtool_end() {
    ToolStore& s = store();
    int result = s.mem_changed ? s.mem_save() : 0;
    int fst = memtool_free();
    int st = 0;
    toolinf_release(st);
    return result != 0 ? result : (fst != 0 ? fst : st);
}

int memtool_get(int tool, int& rec, int code, char* buf, int size) { return toolinf_get(tool, rec, code, buf, size); }
void memtool_getf(int tool, int& rec, int code, char* field, int len) { toolinf_getf(tool, rec, code, field, len); }
void memtool_put(int tool, int& rec, int code, const char* text, int len) { toolinf_put(tool, rec, code, text, len); }
void memtool_remove(int tool, int& rec, int code) { toolinf_remove(tool, rec, code); }

// Lists the copy in memory, not the file; the heading's path is built from keep_tool.
void toolinf_dump() {
    ToolStore& s = store();
    char line[400];
    std::string name = toolinf_path(s.keep_tool);
    std::snprintf(line, sizeof line, "\n%s : %d records\n\n", name.c_str(), static_cast<int>(s.mem.size()));
    rt::console_write(line);
    for (std::size_t i = 0; i < s.mem.size(); ++i) {
        const MemEntry& e = s.mem[i];
        int n = static_cast<int>(i) + 1;
        if (e.code == kPointCode) {
            std::snprintf(line, sizeof line, "[%3d] '%s' : type %d, X = %.4f, Y = %.4f, Zmax = %.4f, Zmin = %.4f\n", n, "PP",
                          e.value.ints[0], static_cast<double>(e.value.reals[0]), static_cast<double>(e.value.reals[1]),
                          static_cast<double>(e.value.reals[2]), static_cast<double>(e.value.reals[3]));
        } else if (e.code >= 0 && e.code < 100) {
            // Generic codes print with at least two digits, 5 as '05'. A line is cut to the 399
            // characters that fit the buffer.
            std::snprintf(line, sizeof line, "[%3d] '%.2d' : %s\n", n, e.code, e.value.text.c_str());
        } else {
            // Code 104 prints the key of kind 4, CO. Codes outside 101 to 106 that reach this
            // branch, negative ones included, print "--" beside their number.
            std::string key = e.code > 100 && e.code <= kLastTypedCode ? std::string(s.kind(e.code - 100).key, 2) : "--";
            std::snprintf(line, sizeof line, "[%3d] '%s' (%d)\n", n, key.c_str(), e.code);
        }
        rt::console_write(line);
    }
}
