// Part base files: module state, basepart.bas and its entity records.
#include "partbase/partbase.h"

#include <cmath>
#include <limits>
#include <vector>

#include "partbase/direct.h"
#include "partbase/partbase_state.h"
#include "platform/recio.h"
#include "services/expand.h"
#include "services/fileunits.h"
#include "services/status.h"
#include "stores/seqrec.h"

namespace {

constexpr const char* kPartFormat = "12R";
constexpr const char* kPartFile = "basepart.bas";
constexpr std::size_t kNameField = 256;  // characters of an expanded name
constexpr int kPackDivisor = 1000;       // packed pair: thousands and the rest

// Converting a double outside the int range is undefined in C++, so such values are held at the
// nearest limit and NaN becomes 0.
int clamp_to_int(double v) {
    if (!(v == v)) return 0;  // NaN
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

bool valid_field(int k) { return k >= 1 && k <= kPartFields; }

// The packed pair of fields 10 and 12 of a record.
int unpacked_pair(const float rec[kPartFields]) {
    int v = 0;
    bspack(rec[9], rec[11], v);
    return v;
}

// Counts the type-1 and type-2 entities of records 10 to count.
void count_entity_types(int& status) {
    PartBaseState& st = pb_state();
    st.type1 = 0;
    st.type2 = 0;
    float rec[kPartFields];
    // With a count below 10 the loop does not run and status keeps the caller's value. A read that
    // delivers nothing ends the counting; a repeated older failure does not, since got is tested
    // rather than status.
    for (int r = kFirstEntityRecord; r <= st.count; ++r) {
        bool got = false;
        status = pb_read(st.handle, r, rec, kPartFields, got);
        if (!got) break;
        int type = pb_round(rec[0]);
        if (type == 1) st.type1 += 1;
        if (type == 2) st.type2 += 1;
    }
}

// Writes the nine header records of a new part base.
void initialise_header(int& status) {
    PartBaseState& st = pb_state();
    float rec[kPartFields] = {};
    status = 0;
    // Records 1 to 9 are first written as zeros; record 1 is then written again with 9 in field 1,
    // so the count reaches the file after the records it covers.
    for (int r = 1; r <= kPartHeaderRecords && status == 0; ++r)
        status = pb_write(st.handle, r, rec, kPartFields);
    rec[0] = static_cast<float>(kPartHeaderRecords);
    if (status == 0) status = pb_write(st.handle, 1, rec, kPartFields);
    st.count = kPartHeaderRecords;
    st.type1 = 0;
    st.type2 = 0;
}

// Reads entity n, changes it, writes it back.
template <class Change>
void change_entity(int n, int& status, Change change) {
    float rec[kPartFields];
    // A failed read leaves the file alone. The whole record is written back, so fields that change
    // does not touch keep their values.
    if (!pb_read_part(n, rec, status)) return;
    change(rec);
    bswrite(n, rec, status);
}

void get_int_field(int n, int k, int& i, int& status) {
    float r = 0;
    bsgetf(n, k, i, r, status);
}

} // namespace

// ---------------------------------------------------------- shared helpers
PartBaseState& pb_state() {
    static PartBaseState state;
    return state;
}

CompanionFile* pb_companion(int u) {
    if (u < kBaseVisu || u > kBaseDim) return nullptr;
    return &pb_state().files[u - kBaseVisu];
}

int pb_round(float v) {
    // The half is added in double: in float, 0.49999997 + 0.5 would round up to 1, while here the
    // result is 0. 2.5 gives 3 and -2.5 gives -3.
    double d = v;
    return clamp_to_int(d >= 0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5));
}

int pb_trunc(float v) { return clamp_to_int(std::trunc(static_cast<double>(v))); }

int pb_read(int handle, int n, float* values, int count, bool& got) {
    RecordFileSlot* slot = fbslot(handle);
    int earlier = slot ? slot->last_status : 0;
    // The slot holds an earlier failure of the file. It is cleared so that the outcome of this
    // read can be told apart, then put back if the read succeeds: with an older 5, a good read
    // returns 5 and got = true. A failure of this read is returned in place of the older one.
    if (slot) slot->last_status = 0;
    int& status = pb_state().layer_status;
    status = 0;
    fbread(handle, n, status);
    if (status == 0) fbgetnr(count, values);
    got = status == 0;
    if (got && earlier != 0 && slot && slot->open) {
        slot->last_status = earlier;
        status = earlier;
    }
    return status;
}

int pb_write(int handle, int n, const float* values, int count) {
    RecordFileSlot* slot = fbslot(handle);
    int earlier = slot ? slot->last_status : 0;
    if (slot) slot->last_status = 0;
    int& status = pb_state().layer_status;
    status = 0;
    fbwrite(handle, n, status);
    if (status == 0) fbputnr(count, values);
    // Unlike in pb_read, the older failure goes back to the slot alone; the caller gets this
    // write's own result.
    int own = status;
    if (own == 0 && earlier != 0 && slot && slot->open) slot->last_status = earlier;
    return own;
}

std::string pb_zone_file(const char* file, bool& exists) {
    // The expanded name arrives in a fixed field, so trailing blanks and control characters are
    // cut off below. The cast to unsigned there keeps characters above 127, which can be negative
    // as char, from being cut too.
    std::vector<char> field(kNameField, ' ');
    int status = 0;
    expand_path_f(std::string("$KMRZONE/") + file, field.data(), static_cast<int>(field.size()), status);
    std::size_t len = field.size();
    while (len > 0 && static_cast<unsigned char>(field[len - 1]) <= 32) --len;
    std::string name(field.data(), len);
    int flag = 0;
    file_exists(name, flag);
    exists = flag == 1;
    return name;
}

std::string bsfilename(const char* file, bool& exists) {
    bool found = false;
    std::string name = pb_zone_file(file, found);
    // Asked of the file system itself: a name too long for the file helpers
    // still names a file that is there.
    exists = rt::file_exists(name);
    return name;
}

int pb_open_file(int& handle, const std::string& name, int mode, const char* format) {
    // The layer is handed the status variable of the module state, not a local one, because it
    // stays registered after the open.
    int& status = pb_state().layer_status;
    status = 0;
    wfbopend(handle, name, mode, format, status);
    return status;
}

// ------------------------------------------------------------ basepart.bas
void bsmode(int mode) { pb_state().mode = mode; }

void bsopen(int& status) {
    PartBaseState& st = pb_state();
    status = 0;
    if (st.open) return;
    bool exists = false;
    std::string name = pb_zone_file(kPartFile, exists);
    int handle = 0;
    wfbnewhandle(handle, status);
    if (status != 0) return;
    if (!exists) {
        st.count = kPartHeaderRecords;
        if (st.mode == kFbRead) {
            status = kBsFailed;
            return;
        }
        status = pb_open_file(handle, name, kFbCreate, kPartFormat);
        if (status != 0) return;
        // Handle and open flag are set once the open has succeeded, and before the header is
        // written through st.handle. A failed open leaves the module closed, so the next call
        // tries again.
        st.handle = handle;
        st.open = true;
        initialise_header(status);
        return;
    }
    status = pb_open_file(handle, name, st.mode, kPartFormat);
    if (status != 0) return;
    st.handle = handle;
    st.open = true;
    RecordFileSlot* slot = fbslot(handle);
    if (st.mode != kFbRead && slot && slot->header.count == 0) {
        // Replaced (mode 2) or empty: it becomes a new part base.
        initialise_header(status);
        return;
    }
    // Until record 1 is read the count is 1, so if that read fails no later record can be reached.
    // The type counts are taken from the entities themselves, not from fields 2 and 3.
    st.count = 1;
    float rec[kPartFields];
    bool got = false;
    status = pb_read(st.handle, 1, rec, kPartFields, got);
    if (got) st.count = pb_round(rec[0]);
    count_entity_types(status);
}

bool pb_read_part(int n, float rec[kPartFields], int& status) {
    PartBaseState& st = pb_state();
    if (!st.open) {
        bsopen(status);
        // The open flag is tested, not the status: bsopen may report a failure although the file
        // is open.
        if (!st.open) return false;
    }
    if (n > st.count) {
        status = kBsFailed;
        return false;
    }
    bool got = false;
    status = pb_read(st.handle, n, rec, kPartFields, got);
    return got;
}

void bsread(int n, float rec[kPartFields], int& status) { pb_read_part(n, rec, status); }

void bswrite(int n, const float rec[kPartFields], int& status) {
    PartBaseState& st = pb_state();
    if (!st.open) {
        bsopen(status);
        if (status != 0) return;
    }
    if (n > st.count) {
        status = kBsFailed;
        return;
    }
    status = pb_write(st.handle, n, rec, kPartFields);
}

// Appends an entity and returns its record number in n. The record is written before the counts
// change, so a failed write leaves them as they were. On a new part base the count is 9: the
// entity becomes record 10, and record 1 then starts with 10 and the two type counts.
void bsadd(int type, int& n, int& status) {
    PartBaseState& st = pb_state();
    status = kBsFailed;
    if (!st.open) {
        // A closed file is opened for update whatever mode was set, and that mode stays in force
        // for files opened later.
        st.mode = kFbUpdate;
        bsopen(status);
        if (status != 0) return;
        status = kBsFailed;
    }
    if (type != 1 && type != 2) {
        rt::write_list(rt::kStar, "Unknown entity type");
        return;
    }
    float rec[kPartFields] = {};
    rec[0] = static_cast<float>(type);
    int written = pb_write(st.handle, st.count + 1, rec, kPartFields);
    if (written != 0) {
        status = written;
        return;
    }
    st.count += 1;
    if (type == 1) st.type1 += 1;
    else st.type2 += 1;
    n = st.count;
    bool got = false;
    // Record 1 is read back first because its fields from 4 on, the companion counts among them,
    // have to survive the rewrite.
    status = pb_read(st.handle, 1, rec, kPartFields, got);
    if (!got) return;
    rec[0] = static_cast<float>(st.count);
    rec[1] = static_cast<float>(st.type1);
    rec[2] = static_cast<float>(st.type2);
    status = pb_write(st.handle, 1, rec, kPartFields);
}

void bshead(int k, int& value, int& status) {
    float rec[kPartFields];
    if (!pb_read_part(1, rec, status)) return;
    if (!valid_field(k)) {
        status = kBsFailed;
        return;
    }
    // Field 10 is decoded together with field 12; asked for by itself, field 12 gives its raw
    // value.
    value = k == kBaseUsis ? unpacked_pair(rec) : pb_round(rec[k - 1]);
}

void bsrec(int n, int& m, int& status) {
    status = 0;
    if (!pb_state().open) {
        bsopen(status);
        if (status != 0) return;
    }
    m = n;
}

void bsgetf(int n, int k, int& ivalue, float& rvalue, int& status) {
    float rec[kPartFields];
    if (!pb_read_part(n, rec, status)) return;
    if (!valid_field(k)) {
        status = kBsFailed;
        return;
    }
    if (k == kBaseUsis) {
        // The decoded number is returned in ivalue alone; rvalue is set to 0 so that it does not
        // pass on half of the pair.
        ivalue = unpacked_pair(rec);
        rvalue = 0;
    } else {
        rvalue = rec[k - 1];
        ivalue = pb_round(rvalue);
    }
}

// k is checked first because it indexes the record. Setting field 10 here leaves field 12 as it
// is; bssetp sets both halves together.
void bssetf(int n, int k, float rvalue, int& status) {
    if (!valid_field(k)) {
        status = kBsFailed;
        return;
    }
    change_entity(n, status, [&](float* rec) { rec[k - 1] = rvalue; });
}

void bssetp(int n, float a, float b, int& status) {
    change_entity(n, status, [&](float* rec) {
        rec[9] = a;
        rec[11] = b;
    });
}

void bsset3(int n, int i, int& status) { bssetf(n, 3, static_cast<float>(i), status); }
void bsset4(int n, int i, int& status) { bssetf(n, 4, static_cast<float>(i), status); }
void bsset5(int n, int i, int& status) { bssetf(n, 5, static_cast<float>(i), status); }
void bsset6(int n, int i, int& status) { bssetf(n, 6, static_cast<float>(i), status); }
void bsset7(int n, float r, int& status) { bssetf(n, 7, r, status); }
void bsget3(int n, int& i, int& status) { get_int_field(n, 3, i, status); }
void bsget4(int n, int& i, int& status) { get_int_field(n, 4, i, status); }
void bsget5(int n, int& i, int& status) { get_int_field(n, 5, i, status); }
void bsget6(int n, int& i, int& status) { get_int_field(n, 6, i, status); }
void bsget7(int n, float& r, int& status) {
    int i = 0;
    bsgetf(n, 7, i, r, status);
}
void bsget8(int n, int& i, int& status) { get_int_field(n, 8, i, status); }
void bsget9(int n, int& i, int& status) { get_int_field(n, 9, i, status); }
void bsget10(int n, int& i, int& status) { get_int_field(n, 10, i, status); }
void bsget11(int n, int& i, int& status) { get_int_field(n, 11, i, status); }

void bsclose() {
    PartBaseState& st = pb_state();
    if (!st.open) return;
    int status = 0;
    wfbclose(st.handle, status);
    st.open = false;
}

// ------------------------------------------------------------ packed pair
void bsunpack(int v, float& a, float& b) {
    if (v <= kPackLimit) {
        a = static_cast<float>(v);
        b = 0;
        return;
    }
    // For 5001234 thousands is 5001 and the pair is (-5001, 234). Above the limit thousands is at
    // least 5000, so a is negative, and by that sign bspack tells the two forms apart.
    int thousands = v / kPackDivisor;
    a = static_cast<float>(-thousands);
    b = static_cast<float>(v - kPackDivisor * thousands);
}

void bspack(float a, float b, int& v) {
    if (a >= 0) {
        v = pb_trunc(a);
        return;
    }
    // (-5001, 234) gives 5001 x 1000 + 234 = 5001234. The sum is formed in 64 bits because a large
    // a would overflow an int, and is then held within the int range.
    long long packed = static_cast<long long>(pb_trunc(-a)) * kPackDivisor + pb_trunc(b);
    v = clamp_to_int(static_cast<double>(packed));
}
