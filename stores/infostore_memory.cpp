// The in-memory copy of a keyed record store.
#include <algorithm>
#include <cstring>

#include "services/status.h"
#include "stores/infostore.h"
#include "stores/recfile.h"
#include "stores/seqrec.h"

// Runs the store's operations on a vector of entries instead of the record file, then writes the
// changes back. Entry i stands for record i + 1, and a removed entry keeps its place so that later
// numbers don't shift. Gets, puts and removes match entries by a code number and mark what they
// touch; mem_save replays those marks through the ordinary file operations, and mem_free drops the
// copy.
int InfoStore::code_of(int kind_index) const {
    // Generic codes stay within 0 to 99 (key "07" gives 7), so they can't collide with typed
    // codes, which start at 101.
    if (kind_index == generic_index()) return (generic_key[0] - '0') * 10 + (generic_key[1] - '0');
    return kTypedCodeBase + kind_index;
}

int InfoStore::kind_of_code_number(int code) const {
    if (code > kTypedCodeBase && code < kTypedCodeBase + generic_index()) return code - kTypedCodeBase;
    return generic_index();
}

int InfoStore::mem_find(int kind_index, int rec) const {
    int code = code_of(kind_index);
    // rec is the 1-based number of the last record seen, which is also the 0-based index of the
    // one after it; 0 therefore starts at the first entry.
    for (std::size_t i = static_cast<std::size_t>(std::max(rec, 0)); i < mem.size(); ++i)
        if (mem[i].code == code && mem[i].state != kMemRemoved) return static_cast<int>(i) + 1;
    return 0;
}

void InfoStore::mem_get(int kind_index, int& rec, StoreValue& value) {
    if (rec < 0) {
        rec = kNotFound;
        return;
    }
    int found = mem_find(kind_index, rec);
    if (found == 0) {
        rec = kNotFound;
        return;
    }
    value = mem[static_cast<std::size_t>(found - 1)].value;
    rec = found;
}

void InfoStore::mem_put(int kind_index, int& rec, const StoreValue& value, int size) {
    MemEntry entry;
    entry.code = code_of(kind_index);
    entry.size = size;
    entry.state = kMemChanged;
    entry.value = value;
    entry.type = kind(kind_index).type;
    std::size_t at = mem.size();
    if (rec >= 1) {
        if (rec > static_cast<int>(mem.size())) {
            rec = kNotFound;
            return;
        }
        at = static_cast<std::size_t>(rec - 1);
        // A rewrite must fit the room of the existing record, and the entry keeps that room: an
        // 81-byte value put over a 161-byte one still counts as 161.
        if (size > mem[at].size) {
            rec = kTooLong;
            return;
        }
        entry.size = mem[at].size;
    } else if (rec < 0) {
        // -1 searches from the first record, -4 after record 3. When nothing is free, at stays at
        // the end and the entry is appended.
        int reuse = -rec - 1, room = size;
        free_record(kind_index, room, reuse, true);
        if (reuse > 0) {
            at = static_cast<std::size_t>(reuse - 1);
            entry.size = room;
        }
    }
    if (at == mem.size()) mem.push_back(entry);
    else mem[at] = entry;
    mem_changed = true;
    rec = static_cast<int>(at) + 1;
}

void InfoStore::mem_remove(int& rec, int kind_index) {
    int code = code_of(kind_index);
    auto drop = [this](MemEntry& e) {
        // Code -1 matches no kind, so searches pass over the entry.
        e.code = -1;
        e.state = kMemRemoved;
        mem_changed = true;
    };
    if (mem.empty()) {
        rec = kNotFound;
        return;
    }
    if (rec >= 1) {
        if (rec > static_cast<int>(mem.size())) {
            rec = kNotFound;
            return;
        }
        MemEntry& e = mem[static_cast<std::size_t>(rec - 1)];
        if (e.code == -1) return;
        if (e.code != code) {
            rec = kWrongType;
            return;
        }
        drop(e);
        return;
    }
    for (MemEntry& e : mem)
        if (e.code == code) drop(e);
    rec = 0;
}

int InfoStore::mem_save() {
    if (!mem_active) return kBadMode;
    // While the flag is set, put would work on the copy again; it is cleared so that the replay
    // reaches the file.
    mem_active = false;
    int result = 0;
    RecordFileSlot* slot = fbslot(handle);
    int count = slot && slot->open ? slot->header.count : 0;
    for (std::size_t i = 0; i < mem.size(); ++i) {
        MemEntry& e = mem[i];
        int rec = static_cast<int>(i) + 1;
        if (e.state == kMemRemoved && rec <= count) {
            int st = 0;
            if (open(st, false)) st = mark_deleted(rec, st);
            close();
            if (st != 0 && result == 0) result = st;
        }
        if (e.state == kMemChanged) {
            int k = kind_of_code_number(e.code);
            // A put of the generic kind is stored under the current key, so the key has to follow
            // each entry's own code.
            if (k == generic_index()) set_generic_key(e.code);
            // Entries beyond the file's original count have no record to rewrite and are appended.
            int r = rec <= count ? rec : 0;
            put(k, r, e.value);
            if (r < 0 && result == 0) result = r;
        }
        e.state = kMemAsRead;
    }
    mem_changed = false;
    mem_active = true;
    return result;
}

void InfoStore::mem_free() {
    mem.clear();
    mem_active = false;
    mem_changed = false;
}
