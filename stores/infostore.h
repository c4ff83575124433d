// The keyed record store shared by the work-zone information file
// (stores/zoneinfo.h) and the tool information files (stores/toolinfo.h).
//
// A store is a sequential typed record file whose records each hold a
// status character (' ' live, 'X' deleted, 'x' claimed for reuse by a put in
// progress), a two-character key and one value. Kinds are addressed by
// index; index 0 is the unknown key "??" and the last kind is the generic
// text kind, whose key (initially "00") is set from the code by every
// by-code operation with a generic code, so a generic record is found only
// under its own code.
//
// Text values of L characters are stored padded with bytes 0x01 to
// P = (L div 80) x 80 + 80 characters (80, 160 or 240; at most 239
// characters of text); the S length byte does not count the filler, so a
// longer text can later be rewritten in place up to P characters.
//
// Record numbers go in and out by reference:
// - gets: 0 the first live record of the kind; n >= 1 the next live record
//   of the kind after record n (which must exist); negative: -23. The
//   result is the record read or a negative status.
// - puts: 0 appends; n >= 1 rewrites record n in place; -m-1 reuses a
//   deleted record after record m (a lock cycle of its own, which marks the
//   record 'x') and appends when there is none.
// - deletes: 0 every live record of the kind (result 0); n record n.
// Every operation is one cycle of open (taking the store's lock), work and
// close (releasing it); an operation's own error wins over its closing
// error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class StoreValueType { Text, Int, Real, Ints, ToolPoint };

struct StoreKind {
    const char* key;         // two characters ("??" for index 0)
    const char* descriptor;  // canonical, 15 characters
    StoreValueType type;
};

// One value of any kind.
struct StoreValue {
    std::string text;              // Text, without filler
    std::int32_t ints[2] = {0, 0}; // Int (ints[0]), Ints; ToolPoint: its type
    float reals[4] = {0, 0, 0, 0}; // Real (reals[0]); ToolPoint: X, Y, Zmax, Zmin
};

constexpr int kStoreTextStep = 80;      // texts are padded to multiples of 80
constexpr int kStoreMaxPadded = 256;    // padded texts above this are refused
constexpr int kStoreTextBuffer = 256;   // work buffer of a text read
constexpr char kLiveRecord = ' ';
constexpr char kDeletedRecord = 'X';
constexpr char kClaimedRecord = 'x';

// One record of the in-memory copy of a store.
struct MemEntry {
    int code = 0;        // the by-code number; -1 for a deleted record
    int size = 0;        // bytes of its value part (a text: P + 1)
    int state = 0;       // kMemAsRead, kMemChanged or kMemRemoved
    StoreValue value;
    StoreValueType type = StoreValueType::Text;
};
constexpr int kMemAsRead = 0;
constexpr int kMemChanged = 1;
constexpr int kMemRemoved = 2;
constexpr int kTypedCodeBase = 100;  // code of typed kind k: 100 + k

class InfoStore {
public:
    virtual ~InfoStore() = default;

    // Opens the store file (taking the lock); registers `status` with the
    // record layer; `writing` allows a file whose header cannot be read to
    // be replaced. true when status is 0.
    virtual bool open(int& status, bool writing) = 0;
    // Closes (releasing the lock): 0, or the closing error.
    virtual int close() = 0;

    // Kind index of a key (0 when none matches).
    int key_index(const char* key) const;
    // Sets the generic key from a code (its value modulo 100, two digits).
    void set_generic_key(int code);
    int generic_index() const { return static_cast<int>(kinds.size()) - 1; }
    const StoreKind& kind(int index) const { return kinds[static_cast<std::size_t>(index)]; }
    bool valid_kind(int index) const { return index >= 1 && index <= generic_index(); }

    // On the open file: the next live record of `kind` after `rec` (stored
    // into rec and returned), or 0 with status -23.
    int find(int kind, int& rec, int& status);
    // Reads record rec with the kind's descriptor; the index of its key, 0 on
    // error, -33 for a kind outside the table.
    int read_head(int rec, int kind, int& status, char& statuschar);

    // Whole operations (one lock cycle each).
    void get(int kind, int& rec, StoreValue& value);
    void put(int kind, int& rec, const StoreValue& value);
    void remove(int& rec, int kind);
    void next(int& rec, int kind);
    // Text forms: a text get into a buffer of `size` bytes, terminated (cut
    // to size - 1 characters); a put of `len` characters.
    void get_text(int kind, int& rec, char* buf, int size);
    void put_text(int kind, int& rec, const char* text, int len);
    void record_size(int& rec, int& size);
    // The reuse search: a deleted record of the kind's layout after record
    // rec holding at least `size` value bytes, claimed ('x') when `claim`;
    // rec receives its number (0 when none) and size its value room.
    void free_record(int kind, int& size, int& rec, bool claim);
    // Marks every record after record rec deleted: 0 or the error.
    int clear_after(int rec);
    // Deletes the store file under its lock: 0 or the error.
    int delete_file();

    // Opens the record file at `path`: update when it exists, else create;
    // then create (only when `writing`) and read only. Shared by open().
    static void open_record_file(const std::string& path, int& handle, bool writing, int& status);

    // In-memory copy: while active, get, put, remove, next, record_size and
    // free_record work on it. mem_load reads every record of the open file.
    int mem_load();
    int mem_save();
    void mem_free();
    int code_of(int kind) const;
    int kind_of_code_number(int code) const;
    bool mem_active = false;
    bool mem_changed = false;
    std::vector<MemEntry> mem;

    std::vector<StoreKind> kinds;  // index 0 unknown, last the generic kind
    std::string generic_key = "00";
    int handle = 0;                // record-file handle of the open file
    bool put_ran = false;
    std::string path;              // the store file (empty when closed)

private:
    // The operations' work; the public entries above run them guarded.
    void do_get(int kind_index, int& rec, StoreValue& value);
    void do_put(int kind_index, int& rec, const StoreValue& value);
    void do_remove(int& rec, int kind_index);
    void do_next(int& rec, int kind_index);
    void do_record_size(int& rec, int& size);
    void do_free_record(int kind_index, int& size, int& rec, bool claim);
    int do_clear_after(int rec);
    int do_delete_file();
    int do_mem_load();
    template <class Work, class Fail>
    void guarded(Work&& work, Fail&& fail);
    void mem_get(int kind, int& rec, StoreValue& value);
    void mem_put(int kind, int& rec, const StoreValue& value, int size);
    void mem_remove(int& rec, int kind);
    int mem_find(int kind, int rec) const;
    // Status byte offset of the record whose head is at `head`.
    bool status_offset(std::int32_t head, std::int32_t& offset);
    int mark_deleted(int rec, int& status);
};

// Fixed-length helpers of the stores' entries.
// Text of a terminated buffer to a value; the length of a text get result.
std::string store_text(const char* text, int len);
// Bytes a value needs in a record's value part: P + 1 for a text, 4 or 8
// for numbers, 20 for a tool point.
int store_value_size(StoreValueType type, std::size_t text_length);
// Fills field[from..len) with blanks.
void blank_field_from(char* field, int len, int from);
