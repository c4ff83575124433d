// Work-zone information store.
#include "stores/zoneinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/recio.h"
#include "platform/sys.h"
#include "services/expand.h"
#include "services/locks.h"
#include "stores/infostore.h"
#include "stores/recfile.h"
#include "stores/seqrec.h"
#include "services/status.h"

namespace {

// Reads and writes the records of a work zone's zone.inf, addressed by kind, by numeric code or by
// per-key functions, through one shared ZoneStore. Its open() takes a handle, builds the paths,
// takes the zone.lck lock and opens the file; its close() undoes this. Between zone_keep_open and
// zone_release the file and the lock stay held, and close() leaves both alone. memzone_load adds
// an in-memory copy on top of that, which memzone_end saves if changed, frees and releases. After
// a get, a record number above 0 means that a value was found.
constexpr int kPathCapacity = 128; // bytes of an expanded store path

// Adds the file's location, its lock and the kept-open mode to InfoStore. open() fills the handle
// and path, and close() clears the path again.
class ZoneStore : public InfoStore {
public:
    ZoneStore() {
        // The position in this table is the kind number, so the order is fixed: EC stands at 6,
        // which is code 106 in kind_of_code, the 6 in zone_get_ec and the offset zone_dump adds to
        // kTypedCodeBase. Inserting or moving a row would make all of these address another key.
        kinds = {
            {"??", "", StoreValueType::Text},
            {"PJ", "001C 002C 001S ", StoreValueType::Text},
            {"PG", "001C 002C 001S ", StoreValueType::Text},
            {"CM", "001C 002C 001S ", StoreValueType::Text},
            {"SU", "001C 002C 001S ", StoreValueType::Text},
            {"CN", "001C 002C 001I ", StoreValueType::Int},
            {"EC", "001C 002C 001R ", StoreValueType::Real},
            {"TB", "001C 002C 001I ", StoreValueType::Int},
            {"GE", "001C 002C 001S ", StoreValueType::Text},
            {"CB", "001C 002C 002I ", StoreValueType::Ints},
            {"RE", "001C 002C 002I ", StoreValueType::Ints},
            {"DS", "001C 002C 001I ", StoreValueType::Int},
            {"CH", "001C 002C 001I ", StoreValueType::Int},
            {"00", "001C 002C 001S ", StoreValueType::Text},
        };
    }

    bool open(int& status, bool writing) override;
    int close() override;
    int build_paths();

    // Set only after a successful open(), because open() and close() both branch on it.
    bool keep_open = false;
    // Result of lock_acquire, 0 while no lock is held.
    LockTime lock_time = 0;
    std::string lck_path;
    bool exit_registered = false;
    bool opened = false;
    std::string override_dir;
    // Separate from the text, so that a directory set to nothing still counts as set and hides the
    // environment.
    bool override_set = false;
};

// The exit handler still uses this object when the program ends, so it must not be destroyed
// before then.
ZoneStore& store() { return process_lifetime<ZoneStore>(); }

// "<dir>/<name>" expanded within 128 bytes; the expansion's status (an
// undefined name, replaced, still gives a usable path).
int expanded_path(const std::string& dir, const char* name, std::string& out) {
    std::string text = dir + "/" + name;
    // At least 128 bytes because the expansion works in place, and larger when the text itself is
    // longer so that the copy below fits. The zero fill supplies the terminator.
    std::vector<char> buf(std::max<std::size_t>(text.size() + 1, kPathCapacity), '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    // The terminator counts: 127 characters are still expanded, 128 give kBufferTooSmall and leave
    // the text in out unexpanded.
    int st = text.size() + 1 > static_cast<std::size_t>(kPathCapacity) ? kBufferTooSmall
                                                                          : expand_path128(buf.data());
    out = buf.data();
    return st == kUndefinedName ? 0 : st;
}

// Strips control characters as well as blanks, since everything up to the blank's code is dropped;
// blanks inside the name stay.
std::string trailing_trimmed(std::string s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
    return s;
}

// Both paths are built even if the first fails, and the first failure is the one returned. The
// first call also registers zone_exit, so a program that never gets this far has no exit handler.
int ZoneStore::build_paths() {
    if (!exit_registered) {
        exit_registered = true;
        rt::at_end(zone_exit);
    }
    std::string dir = trailing_trimmed(zone_dir());
    int st = expanded_path(dir, "zone.inf", path);
    int st2 = expanded_path(dir, "zone.lck", lck_path);
    return st != 0 ? st : st2;
}

bool ZoneStore::open(int& status, bool writing) {
    status = 0;
    opened = false;
    if (keep_open) {
        // The lock may have been lost while the file was held. Release and keep-open then start
        // afresh; zone_release clears keep_open first, so the nested open() takes the other branch
        // instead of coming back here. The slot check below covers a reopening that fails.
        if (!lock_is_ours(lck_path.c_str(), lock_time)) {
            int st = 0;
            zone_release(st);
            zone_keep_open(st);
        }
    } else {
        handle = fbnewhandle();
        if (handle < 0) {
            handle = 0;
            status = kNoHandle;
            return false;
        }
        int st = build_paths();
        if (st != 0) {
            status = st;
            return false;
        }
        // A lock that is still ours is reused rather than acquired a second time.
        if (!lock_is_ours(lck_path.c_str(), lock_time)) {
            int lock_status = 0;
            lock_time = lock_acquire(lck_path.c_str(), lock_status);
        }
        open_record_file(path, handle, writing, status);
        if (status != 0) {
            int rs = 0;
            // The lock was taken before the file was opened, so a failed opening has to give it
            // back here; zeroing lock_time keeps close() from releasing it again.
            lock_release(lck_path.c_str(), rs);
            lock_time = 0;
            return false;
        }
    }
    // Reached in both modes. It tells a handle without a slot (kNoHandle) from a slot whose file
    // is not open (kNotOpen).
    RecordFileSlot* slot = fbslot(handle);
    if (!slot || !slot->open) {
        status = slot ? kNotOpen : kNoHandle;
        return false;
    }
    opened = true;
    fb_select(handle, slot);
    fb_register(*slot, status);
    return true;
}

// Returns 0 in kept-open mode, the status of closing the file otherwise, or kNotOpen when there
// was no open file. It can be called after a failed open(): the paths, flags and any lock are
// still cleaned up.
int ZoneStore::close() {
    RecordFileSlot* slot = handle > 0 ? fbslot(handle) : nullptr;
    if (keep_open) {
        // The status registered by open() belongs to the caller of this one operation, while the
        // slot lives on, so the link to it is cut.
        if (slot) slot->status = nullptr;
        return 0;
    }
    int cst = kNotOpen;
    if (slot && slot->open) {
        // Taken before wfbclose, as the slot describes an open file only until then.
        std::int32_t count = slot->header.count;
        wfbclose(handle, cst);
        // A file without records is deleted again, unless a put ran or the close failed. This must
        // come before path is cleared, and while the lock is still held.
        if (cst == 0 && count == 0 && !put_ran) std::remove(path.c_str());
    }
    put_ran = false;
    path.clear();
    if (lock_time != 0 || opened || !lck_path.empty()) {
        int rs = 0;
        if (lock_time != 0) lock_release(lck_path.c_str(), rs);
        lock_time = 0;
    }
    opened = false;
    return cst;
}

// Kind of a code for the by-code operations (sets the generic key).
int kind_of_code(int code) {
    // Codes 101 to 112 map to kinds 1 to 12, so 106 is EC. Any other code, such as the gap's 31,
    // goes into the store's single generic key, which the next such call overwrites; call this
    // right before the operation that uses the kind.
    if (code >= 101 && code <= 112) return code - 100;
    store().set_generic_key(code);
    return kZoneGenericKind;
}

void get_text_into(int kind, int& rec, char* buf, int size) { store().get_text(kind, rec, buf, size); }
void put_text_of(int kind, int& rec, const char* text, int len) { store().put_text(kind, rec, text, len); }
void blank_from(char* field, int len, int from) { blank_field_from(field, len, from); }

} // namespace

// ------------------------------------------------------------ directory
void set_zone_dir(const char* dir) {
    // Null is taken as an empty directory. Longer names are cut to kZoneDirMax characters without
    // notice.
    std::string d = dir ? dir : "";
    if (d.size() > kZoneDirMax) d.resize(kZoneDirMax);
    store().override_dir = d;
    store().override_set = true;
}

// Precedence: the directory set by the program, then KMRZONE, then the current directory. The
// environment is read at each call while nothing is set.
std::string zone_dir() {
    if (store().override_set) return store().override_dir;
    const char* env = sys::get_env("KMRZONE");
    return env ? std::string(env) : std::string(".");
}

bool zone_dir_is_set() { return store().override_set; }

void reset_zone_dir() {
    // Cleared first, otherwise zone_dir() would hand back the very directory being dropped.
    store().override_set = false;
    std::string d = zone_dir();
    if (d.size() > kZoneDirMax) d.resize(kZoneDirMax);
    store().override_dir = d;
}

// Works out the path without touching the store's own path, lock or handle. The expansion status
// is dropped, so a name that is too long comes back unexpanded.
std::string zone_inf_path() {
    std::string p;
    expanded_path(trailing_trimmed(zone_dir()), "zone.inf", p);
    return p;
}

std::string zone_lck_path() {
    std::string p;
    expanded_path(trailing_trimmed(zone_dir()), "zone.lck", p);
    return p;
}

// --------------------------------------------------------- open, close
bool zone_open(int& handle, int& status) {
    bool ok = store().open(status, true);
    // Copied on failure too; it is 0 when no handle could be had.
    handle = store().handle;
    return ok;
}

void zone_close(int& status) { status = store().close(); }

void zone_keep_open(int& status) {
    ZoneStore& s = store();
    if (s.keep_open) {
        int st = 0;
        zone_release(st); // one open file and one lock at a time
    }
    if (!s.open(status, true)) {
        // keep_open is still false here, so this is a full clean-up; status keeps the reason
        // open() gave.
        s.close();
        return;
    }
    s.keep_open = true;
    if (RecordFileSlot* slot = fbslot(s.handle)) slot->status = nullptr;
}

void zone_release(int& status) {
    ZoneStore& s = store();
    if (!s.keep_open) {
        status = 0;
        return;
    }
    // Must precede close(), which would otherwise return at once and leave the file open and
    // locked.
    s.keep_open = false;
    status = s.close();
}

void zone_keep_open_f(int& status) { zone_keep_open(status); }
void zone_release_f(int& status) { zone_release(status); }

void zone_exit() {
    ZoneStore& s = store();
    if (s.keep_open) {
        int st = 0;
        zone_release(st);
    }
    // Still set when the program ends between an open() and its close(); the lock file is then
    // removed directly so that it does not outlast the process.
    if (s.lock_time != 0) {
        std::remove(s.lck_path.c_str());
        s.lock_time = 0;
    }
}

int zone_key_index(const char* key) { return store().key_index(key); }

int zone_find(int kind, int& rec, int& status) { return store().find(kind, rec, status); }

int zone_read_head(int rec, int kind, int& status, char& statuschar) {
    return store().read_head(rec, kind, status, statuschar);
}

// ----------------------------------------------------------- typed
void zone_get_text(int kind, int& rec, char* buf, int size) { get_text_into(kind, rec, buf, size); }
void zone_put_text(int kind, int& rec, const char* text, int len) { put_text_of(kind, rec, text, len); }

void zone_get_int(int kind, int& rec, std::int32_t& value) {
    StoreValue v;
    store().get(kind, rec, v);
    // On failure value keeps what the caller put there. The other typed getters do the same, and
    // unit_settings relies on it by presetting the scale to 1.
    if (rec > 0) value = v.ints[0];
}
void zone_put_int(int kind, int& rec, std::int32_t value) {
    StoreValue v;
    v.ints[0] = value;
    store().put(kind, rec, v);
}
void zone_get_real(int kind, int& rec, float& value) {
    StoreValue v;
    store().get(kind, rec, v);
    if (rec > 0) value = v.reals[0];
}
void zone_put_real(int kind, int& rec, float value) {
    StoreValue v;
    v.reals[0] = value;
    store().put(kind, rec, v);
}
void zone_get_ints(int kind, int& rec, std::int32_t& first, std::int32_t& second) {
    StoreValue v;
    store().get(kind, rec, v);
    if (rec > 0) {
        first = v.ints[0];
        second = v.ints[1];
    }
}
void zone_put_ints(int kind, int& rec, std::int32_t first, std::int32_t second) {
    StoreValue v;
    v.ints[0] = first;
    v.ints[1] = second;
    store().put(kind, rec, v);
}
void zone_delete(int& rec, int kind) { store().remove(rec, kind); }
void zone_free_record(int kind, int& size, int& rec, bool claim) { store().free_record(kind, size, rec, claim); }

// --------------------------------------------------------- by code
int zone_get(int& rec, int code, char* buf, int size) {
    if (store().mem_active) return memzone_get(rec, code, buf, size);
    int kind = kind_of_code(code);
    StoreValueType type = store().kind(kind).type;
    if (type == StoreValueType::Text) {
        get_text_into(kind, rec, buf, size);
        return rec > 0 ? static_cast<int>(std::strlen(buf)) : 0;
    }
    int need = type == StoreValueType::Ints ? 8 : 4;
    if (size < need) {
        rec = kTooLong;
        return kTooLong;
    }
    StoreValue v;
    store().get(kind, rec, v);
    if (rec <= 0) return 0;
    if (type == StoreValueType::Real) std::memcpy(buf, &v.reals[0], 4);
    else std::memcpy(buf, v.ints, static_cast<std::size_t>(need));
    return need;
}

void zone_getf(int& rec, int code, char* field, int len) {
    int n = zone_get(rec, code, field, len);
    // Overwrites the terminator and the rest with blanks: 5 characters read into a field of 60
    // leave blanks from offset 5 on. Without a record the whole field is blank.
    blank_from(field, len, rec > 0 ? n : 0);
}

// For number kinds text points to the raw bytes of the value, and bytes beyond the 4 or 8 needed
// are ignored.
void zone_put(int& rec, int code, const char* text, int len) {
    int kind = kind_of_code(code);
    StoreValueType type = store().kind(kind).type;
    if (type == StoreValueType::Text) {
        put_text_of(kind, rec, text, len);
        return;
    }
    int need = type == StoreValueType::Ints ? 8 : 4;
    if (len < need) {
        rec = kTooLong;
        return;
    }
    StoreValue v;
    if (type == StoreValueType::Real) std::memcpy(&v.reals[0], text, 4);
    else std::memcpy(v.ints, text, static_cast<std::size_t>(need));
    store().put(kind, rec, v);
}

void zone_puts(int& rec, int code, const char* text) {
    // Null counts as length 0, which a number kind refuses with kTooLong.
    zone_put(rec, code, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

void zone_remove(int& rec, int code) {
    // Code -1 stands for the whole file, and rec then receives the result of the deletion instead
    // of a record number.
    if (code == -1) {
        rec = store().delete_file();
        return;
    }
    zone_delete(rec, kind_of_code(code));
}

void zone_next(int& rec, int code) { store().next(rec, kind_of_code(code)); }

void zone_record_size(int& rec, int& size) { store().record_size(rec, size); }

// ----------------------------------------------------------- per key
#define ZONE_TEXT_KEY(k, index)                                                              \
    void zone_get_##k(int& rec, char* buf, int size) { zone_get_text(index, rec, buf, size); } \
    void zone_getf_##k(int& rec, char* field, int len) {                                     \
        zone_get_text(index, rec, field, len);                                               \
        blank_from(field, len, rec > 0 ? static_cast<int>(std::strlen(field)) : 0);          \
    }                                                                                        \
    void zone_putf_##k(int& rec, const char* text, int len) { zone_put_text(index, rec, text, len); } \
    void zone_put_##k(int& rec, const char* text) {                                          \
        zone_put_text(index, rec, text, text ? static_cast<int>(std::strlen(text)) : 0);     \
    }                                                                                        \
    void zone_del_##k(int& rec) { zone_delete(rec, index); }

#define ZONE_INT_KEY(k, index)                                                               \
    void zone_get_##k(int& rec, std::int32_t& value) { zone_get_int(index, rec, value); }   \
    void zone_put_##k(int& rec, std::int32_t value) { zone_put_int(index, rec, value); }    \
    void zone_del_##k(int& rec) { zone_delete(rec, index); }

#define ZONE_INTS_KEY(k, index)                                                              \
    void zone_get_##k(int& rec, std::int32_t& first, std::int32_t& second) {                \
        zone_get_ints(index, rec, first, second);                                            \
    }                                                                                        \
    void zone_put_##k(int& rec, std::int32_t first, std::int32_t second) {                  \
        zone_put_ints(index, rec, first, second);                                            \
    }                                                                                        \
    void zone_del_##k(int& rec) { zone_delete(rec, index); }

// Each number must equal the key's position in the kinds table, and the macro must suit its value
// type.
ZONE_TEXT_KEY(pj, 1)
ZONE_TEXT_KEY(pg, 2)
ZONE_TEXT_KEY(cm, 3)
ZONE_TEXT_KEY(su, 4)
ZONE_TEXT_KEY(ge, 8)
ZONE_INT_KEY(cn, 5)
ZONE_INT_KEY(tb, 7)
ZONE_INT_KEY(ds, 11)
ZONE_INT_KEY(ch, 12)
ZONE_INTS_KEY(cb, 9)
ZONE_INTS_KEY(re, 10)

void zone_get_ec(int& rec, float& value) { zone_get_real(6, rec, value); }
// A new scale does not reach unit_settings once that has run, as it keeps the first value for the
// whole process.
void zone_put_ec(int& rec, float value) { zone_put_real(6, rec, value); }
void zone_del_ec(int& rec) { zone_delete(rec, 6); }

// ----------------------------------------------------- in-memory copy
int memzone_load() {
    int st = 0;
    zone_keep_open(st);
    // Without a kept-open file nothing is loaded. If mem_load itself fails, the file stays held
    // until it is released.
    if (st != 0) return st;
    return store().mem_load();
}

int memzone_save() { return store().mem_save(); }

int memzone_free() {
    if (!store().mem_active) return kBadMode;
    store().mem_free();
    return 0;
}

int memzone_end() {
    ZoneStore& s = store();
    // The order matters: saving needs the copy that memzone_free drops, and the file is released
    // last. All three steps run even after a failure, and the first failure in that order is
    // returned; without a loaded copy that is kBadMode from memzone_free.
    int result = s.mem_changed ? s.mem_save() : 0;
    int fst = memzone_free();
    int st = 0;
    zone_release(st);
    return result != 0 ? result : (fst != 0 ? fst : st);
}

int memzone_get(int& rec, int code, char* buf, int size) {
    int kind = kind_of_code(code);
    StoreValue v;
    store().get(kind, rec, v);
    if (rec <= 0) {
        if (size > 0) buf[0] = '\0';
        return 0;
    }
    const StoreKind& k = store().kind(kind);
    if (k.type == StoreValueType::Text) {
        // One byte is needed for the terminator, so 60 characters do not fit a size of 60. Nothing
        // is copied in that case; rec and the result both become kBufferTooSmall.
        if (static_cast<int>(v.text.size()) >= size) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "(MemZone : WF_TOOLONG) nbcar = %d, chaine_len = %d\n",
                          static_cast<int>(v.text.size()), size);
            rt::console_write(msg);
            rec = kBufferTooSmall;
            return kBufferTooSmall;
        }
        std::memcpy(buf, v.text.c_str(), v.text.size() + 1);
        return static_cast<int>(v.text.size());
    }
    int need = k.type == StoreValueType::Ints ? 8 : 4;
    if (size < need) return rec = kTooLong;
    if (k.type == StoreValueType::Real) std::memcpy(buf, &v.reals[0], 4);
    else std::memcpy(buf, v.ints, static_cast<std::size_t>(need));
    return need;
}

// Lists only the in-memory entries and does not read the file. Lines longer than the buffer are
// cut by snprintf.
void zone_dump() {
    ZoneStore& s = store();
    char line[400];
    std::snprintf(line, sizeof line, "\nzone.inf : %d records\n\n", static_cast<int>(s.mem.size()));
    rt::console_write(line);
    for (std::size_t i = 0; i < s.mem.size(); ++i) {
        const MemEntry& e = s.mem[i];
        int n = static_cast<int>(i) + 1;
        // Entries with code -1 have no key to show, only their size if it is above 0.
        if (e.code == -1) {
            if (e.size > 0) std::snprintf(line, sizeof line, "[%3d]  --  : (%d bytes)\n", n, e.size);
            else std::snprintf(line, sizeof line, "[%3d]  --  : -\n", n);
        } else if (e.code < kTypedCodeBase) {
            // Generic codes print with at least two digits, 7 as '07'.
            std::snprintf(line, sizeof line, "[%3d] '%.2d' : %s\n", n, e.code, e.value.text.c_str());
        } else if (e.code <= kTypedCodeBase + 12) {
            // Typed codes lie above the base by their kind number, which gives the row of the
            // kinds table.
            const char* key = s.kind(e.code - kTypedCodeBase).key;
            std::string k(key, 2);
            switch (e.type) {
            case StoreValueType::Int: std::snprintf(line, sizeof line, "[%3d] '%s' : %d\n", n, k.c_str(), e.value.ints[0]); break;
            case StoreValueType::Real:
                std::snprintf(line, sizeof line, "[%3d] '%s' : %.4f\n", n, k.c_str(), static_cast<double>(e.value.reals[0]));
                break;
            case StoreValueType::Ints:
                std::snprintf(line, sizeof line, "[%3d] '%s' : %d %d\n", n, k.c_str(), e.value.ints[0], e.value.ints[1]);
                break;
            default: std::snprintf(line, sizeof line, "[%3d] '%s' : %s\n", n, k.c_str(), e.value.text.c_str()); break;
            }
        } else {
            std::snprintf(line, sizeof line, "[%3d] '%s' (%d)\n", n, "??", e.code);
        }
        rt::console_write(line);
    }
}
