// Part base files: the companion files 8 to 12 and their chains.
#include <string>

#include "partbase/direct.h"
#include "partbase/partbase.h"
#include "partbase/partbase_state.h"

namespace {

// Opens, reads, extends and closes the five companion files of a part. Four hold chains of
// three-real points, and basedim holds one box of six reals per entity number. All functions share
// one state entry per file, with its handle, open flag and point count. To add a chain, open the
// file, call bslink to store the chain's start in the entity record, append the points with
// bsadd3, and put the new count into record 1 with bssavecnt.
struct CompanionName {
    const char* file;
    const char* format;
};
// Files 8 to 12, in number order.
constexpr CompanionName kCompanions[] = {
    {"basevisu.bas", "3R"}, {"baseusib.bas", "3R"}, {"baseusis.bas", "3R"},
    {"baseface.bas", "3R"}, {"basedim.bas", "6R"},
};
constexpr int kPointFields = 3;
constexpr float kNoBox = 99999.0f;  // what a failed basedim read gives

// Files 8 to 11 hold chains of points and have a record count.
CompanionFile* chain_file(int u) { return u == kBaseDim ? nullptr : pb_companion(u); }

void append_end(int u) { bsadd3(u, kChainEnd, kChainEnd, kChainEnd); }

// The point count is not written back here. Save it with bssavecnt before the file is opened
// again, because bsopenu then loads the count anew. Closing a file that is not open gives status
// 0.
void close_companion(int u, int& status) {
    status = 0;
    CompanionFile* f = pb_companion(u);
    if (!f || !f->open) return;
    wfbclose(f->handle, status);
    f->open = false;
}

} // namespace

void bsopenu(int u, int& status) {
    status = 0;
    CompanionFile* f = pb_companion(u);
    if (!f) {
        status = kBsFailed;
        return;
    }
    // An open file keeps the mode it was opened with, even if st.mode has changed since.
    if (f->open) return;
    PartBaseState& st = pb_state();
    // The table starts at file 8, so file 11 is entry 3.
    const CompanionName& what = kCompanions[u - kBaseVisu];
    bool exists = false;
    std::string name = pb_zone_file(what.file, exists);
    // A missing file in mode 1 stays closed, so that a later open tries
    // again and no read goes to a handle that was never opened.
    if (!exists && st.mode == kFbRead) {
        status = kBsFailed;
        return;
    }
    int handle = 0;
    wfbnewhandle(handle, status);
    if (status != 0) return;
    status = pb_open_file(handle, name, exists ? st.mode : kFbCreate, what.format);
    if (status != 0) return;
    f->handle = handle;
    // This must be set before append_end is called below, because bsadd3 ignores a file that is
    // not open.
    f->open = true;
    RecordFileSlot* slot = fbslot(handle);
    // An existing file without records is treated like a new one, unless it is only being read.
    bool fresh = !exists || (st.mode != kFbRead && slot && slot->header.count == 0);
    if (u == kBaseDim) return;
    if (fresh) {
        f->count = 0;
        // The end record becomes record 1 and the count 1. The first bslink then adds another end
        // as record 2, and its chain starts at record 3.
        append_end(u);
        bssavecnt(u);
        return;
    }
    int count = 0;
    int head_status = 0;
    bshead(u, count, head_status);  // count stays 0 when record 1 cannot be read
    f->count = count > 0 ? count : 0;
    float last[kPointFields];
    bool got = false;
    if (f->count > 0) pb_read(handle, f->count, last, kPointFields, got);
    // Unless the last counted record is an end, one is added now, so that a walk along the last
    // chain stops there. In read mode the file is left as it is.
    if (st.mode != kFbRead && !(got && last[0] == kChainEnd)) {
        append_end(u);
        bssavecnt(u);
    }
}

void bsopenv(int& status) { bsopenu(kBaseVisu, status); }
void bsopenb(int& status) { bsopenu(kBaseUsib, status); }
void bsopens(int& status) { bsopenu(kBaseUsis, status); }
void bsopenf(int& status) { bsopenu(kBaseFace, status); }
void bsopend(int& status) { bsopenu(kBaseDim, status); }

void bsread3(int u, int n, float& x, float& y, float& z, int& status) {
    CompanionFile* f = chain_file(u);
    // A closed file or a failed read gives the chain end in all three values, so a loop that stops
    // at the end also stops on an error.
    float v[kPointFields] = {kChainEnd, kChainEnd, kChainEnd};
    bool got = false;
    if (!f || !f->open) {
        status = kBsFailed;
    } else {
        status = pb_read(f->handle, n, v, kPointFields, got);
        if (!got) v[0] = v[1] = v[2] = kChainEnd;
    }
    x = v[0];
    y = v[1];
    z = v[2];
}

void bsreadv(int n, float& x, float& y, float& z, int& status) { bsread3(kBaseVisu, n, x, y, z, status); }
void bsreadb(int n, float& x, float& y, float& z, int& status) { bsread3(kBaseUsib, n, x, y, z, status); }
void bsreads(int n, float& x, float& y, float& z, int& status) { bsread3(kBaseUsis, n, x, y, z, status); }
void bsreadf(int n, float& x, float& y, float& z, int& status) { bsread3(kBaseFace, n, x, y, z, status); }

void bsreaddim(int n, float rec[kBoxFields], int& status) {
    CompanionFile* f = pb_companion(kBaseDim);
    bool got = false;
    // Unlike bsread3, this opens the file itself when needed. An unknown file gives a failed
    // status, so f is not used when it is null.
    bsopenu(kBaseDim, status);
    if (status == 0) status = pb_read(f->handle, n, rec, kBoxFields, got);
    if (!got)
        for (int i = 0; i < kBoxFields; ++i) rec[i] = kNoBox;
}

void bswritedim(int n, const float rec[kBoxFields], int& status) {
    CompanionFile* f = pb_companion(kBaseDim);
    bsopenu(kBaseDim, status);
    if (status != 0) return;
    // A box beyond the bound is still written, but field 3 of the entity becomes 2 first, and the
    // box functions take only entities with 1 there.
    if (rec[0] > kBreakBound || rec[0] < -kBreakBound) {
        bssetf(n, 3, 2.0f, status);
        if (status != 0) return;
    }
    status = pb_write(f->handle, n, rec, kBoxFields);
}

// For basedim or an unknown file, count keeps the caller's value.
void bscnt(int u, int& count) {
    if (CompanionFile* f = chain_file(u)) count = f->count;
}

void bsinc(int u, int& count) {
    // The count goes up without a record being written, whereas bsadd3 raises it after its own
    // write.
    if (CompanionFile* f = chain_file(u)) count = ++f->count;
}

void bsunit(int u, int& handle) {
    if (CompanionFile* f = pb_companion(u)) handle = f->handle;
}

void bsadd3(int u, float x, float y, float z) {
    CompanionFile* f = chain_file(u);
    if (!f || !f->open) return;
    const float v[kPointFields] = {x, y, z};
    // The count moves only after a good write, so after a failure the next point goes to the same
    // record number.
    if (pb_write(f->handle, f->count + 1, v, kPointFields) == 0) f->count += 1;
}

void bsaddv(float x, float y, float z) { bsadd3(kBaseVisu, x, y, z); }
void bsaddb(float x, float y, float z) { bsadd3(kBaseUsib, x, y, z); }
void bsadds(float x, float y, float z) { bsadd3(kBaseUsis, x, y, z); }
void bsaddf(float x, float y, float z) { bsadd3(kBaseFace, x, y, z); }

// Starts a new chain for entity n: it ends the chain before it and stores the number of the next
// free record in the entity. The points must be appended after this call, or they fall outside the
// chain.
void bslink(int n, int u, int& status) {
    CompanionFile* f = chain_file(u);
    if (!f || !f->open) {
        status = kBsFailed;
        return;
    }
    append_end(u);
    int m = f->count + 1;
    // The start in file 10 is kept as two numbers, split by bsunpack, while the other files use
    // one field.
    if (u == kBaseUsis) {
        float a = 0;
        float b = 0;
        bsunpack(m, a, b);
        bssetp(n, a, b, status);
    } else {
        // The field has the number of the file: file 8 goes into field 8, where bsvisbox looks for
        // the start.
        bssetf(n, u, static_cast<float>(m), status);
    }
}

void bslinkv(int n, int& status) { bslink(n, kBaseVisu, status); }
void bslinkb(int n, int& status) { bslink(n, kBaseUsib, status); }
void bslinks(int n, int& status) { bslink(n, kBaseUsis, status); }
void bslinkf(int n, int& status) { bslink(n, kBaseFace, status); }

// Reads record 1, changes the count of this one file and writes the record back, so its other
// fields survive. File 10 takes two fields, 10 and 12; file 8 takes field 8, which is rec[7].
void bssavecnt(int u) {
    CompanionFile* f = chain_file(u);
    if (!f) return;
    float rec[kPartFields];
    int status = 0;
    if (!pb_read_part(1, rec, status)) return;
    if (u == kBaseUsis) {
        bsunpack(f->count, rec[9], rec[11]);
    } else {
        rec[u - 1] = static_cast<float>(f->count);
    }
    bswrite(1, rec, status);
}

void bssavev() { bssavecnt(kBaseVisu); }
void bssaveb() { bssavecnt(kBaseUsib); }
void bssaves() { bssavecnt(kBaseUsis); }
void bssavef() { bssavecnt(kBaseFace); }

void bsclosev(int& status) { close_companion(kBaseVisu, status); }
void bscloseb(int& status) { close_companion(kBaseUsib, status); }
void bscloses(int& status) { close_companion(kBaseUsis, status); }
void bsclosef(int& status) { close_companion(kBaseFace, status); }
void bsclosed(int& status) { close_companion(kBaseDim, status); }

// Each call sets status afresh and none is tested, so a close that fails does not keep the rest
// from running, and the caller is not told.
void bscloseall() {
    int status = 0;
    bsclosev(status);
    bscloseb(status);
    bscloses(status);
    bsclosef(status);
    bsclosed(status);
    bsclose();
}
