// Part base files: boxes, z range, group setters and the part settings.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "partbase/direct.h"
#include "partbase/partbase.h"
#include "partbase/partbase_state.h"
#include "stores/frames.h"
#include "stores/zoneinfo.h"

namespace {

// Computes boxes and z ranges of the entities of a part, sets one field over a whole group, and
// reads and writes the four part settings. Most box functions share the running box in pb_state():
// bsboxclr empties it, bsvisbox and bsfacbox walk an entity's stored points and widen it through
// add_point, and bsboxget copies it out, so a caller clears before it walks. The settings are kept
// twice, as zone text and as a record of the part file, and bsrdset compares the two.
constexpr float kEmptyBoxBound = 9999999.0f;  // the running box when cleared
constexpr float kDimBoxBound = 999999.0f;     // bsdimbox's starting box
constexpr float kZRangeBound = 99999.0f;      // bszrange's starting range
constexpr int kKindLeftOut = 3;               // field 6: left out of mode-1 boxes
constexpr int kGridPatch = 1;                 // face patch kinds
constexpr int kGroupDivisor = 1000;           // field 5 = group x 1000 + index
constexpr int kHiddenFlag = 3;                // bsgrph
constexpr int kShownFlag = 1;                 // bsgrps

constexpr int kSettingsCode = 32;             // zone code of the part settings
constexpr int kSettingsRecord = 2;            // record of basepart.bas
constexpr int kSettingsField = 80;            // characters of the zone text read
constexpr int kSettingsWidth = 10;            // "(5i10)"
constexpr int kSettingsMark = 100;            // fifth value of the settings
constexpr int kChangedId = 100000;            // s1, s2 differing from record 2
constexpr int kDefaultS3 = 200;
constexpr int kDefaultS4 = 3000;
constexpr const char* kPartFile = "basepart.bas";

// Reads point record n of companion u: false when the read failed.
bool read_point(int u, int n, float p[3]) {
    CompanionFile* f = pb_companion(u);
    // A companion that is not open counts as a failed read, which ends the callers' loops.
    if (!f || !f->open) return false;
    bool got = false;
    pb_read(f->handle, n, p, 3, got);
    return got;
}

// Adds a point of the frame slot, taken into the computation frame.
void add_point(int slot, const float p[3]) {
    // A point with x or z at or above the bound is left out; y is not tested. Written as a
    // negation, the test also drops a NaN in x or z.
    if (!(p[0] < kBreakBound && p[2] < kBreakBound)) return;
    float q[3];
    int status = 0;
    frame_to_calc_f(slot, p, q, status);
    bsboxadd(q[0], q[1], q[2]);
}

// Walks `count` point records from record k on; false when a read failed.
bool add_points(int slot, int& k, long long count) {
    float p[3];
    for (long long i = 0; i < count; ++i, ++k) {
        // On failure k stays at the record that could not be read; after success it is the first
        // record behind the block.
        if (!read_point(kBaseFace, k, p)) return false;
        add_point(slot, p);
    }
    return true;
}

// Field 3 must be 1 in every mode. Mode 1 also refuses entities with 3 in field 6, which other
// modes take.
bool is_taken(const float rec[kPartFields], int mode) {
    return pb_trunc(rec[2]) == 1 && (mode != 1 || pb_trunc(rec[5]) != kKindLeftOut);
}

// Widens box by other (both in Box3 order).
void widen(float box[6], const float other[6]) {
    for (int a = 0; a < 3; ++a) {
        box[2 * a] = std::min(box[2 * a], other[2 * a]);
        box[2 * a + 1] = std::max(box[2 * a + 1], other[2 * a + 1]);
    }
}

// Sets field k of every entity of the group.
void set_group_field(int group, int k, float value) {
    PartBaseState& st = pb_state();
    st.mode = kFbUpdate;
    float rec[kPartFields];
    int status = 0;
    if (!pb_read_part(1, rec, status)) return;
    for (int i = kFirstEntityRecord; i <= st.count; ++i) {
        if (!pb_read_part(i, rec, status)) break;
        // Integer division drops the index: a field 5 of 12034 belongs to group 12.
        if (pb_round(rec[4]) / kGroupDivisor == group) bssetf(i, k, value, status);
    }
    bsclose();
    bsclosed(status);
}

// Reads `count` integers from a list-directed text: false on a bad value
// or too few values.
bool read_integers(const std::string& text, int count, int* values) {
    // A run of blanks, commas and tabs counts as one separator, so "1,,2" gives 1 and 2.
    std::size_t i = 0;
    for (int v = 0; v < count; ++v) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
        if (i >= text.size()) return false;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t') ++end;
        std::string token = text.substr(i, end - i);
        i = end;
        char* stop = nullptr;
        long value = std::strtol(token.c_str(), &stop, 10);
        // The whole token must be a number, so "12x" and "3.5" fail. The range test keeps the cast
        // to int exact where long is wider than int.
        if (token.empty() || *stop != '\0' || value < -2147483647L - 1 || value > 2147483647L) return false;
        // Values read before a bad one are already stored when the function returns false, so the
        // caller must not use the array then.
        values[v] = static_cast<int>(value);
    }
    return true;
}

// One integer as the edit descriptor I10 writes it.
std::string i10(int v) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%10d", v);
    // The width is never exceeded: 2147483647 just fits, while -1234567890 needs eleven characters
    // and becomes ten asterisks.
    if (n > kSettingsWidth) return std::string(kSettingsWidth, '*');
    return buf;
}

void default_settings(int& s1, int& s2, int& s3, int& s4) {
    s1 = 0;
    s2 = 0;
    s3 = kDefaultS3;
    s4 = kDefaultS4;
}

} // namespace

// ---------------------------------------------------------------- boxes
void bsboxclr() {
    // The order is minimum, maximum for x, then y, then z. Minimums start high and maximums low,
    // so the first point added sets both.
    float* b = pb_state().box;
    for (int a = 0; a < 3; ++a) {
        b[2 * a] = kEmptyBoxBound;
        b[2 * a + 1] = -kEmptyBoxBound;
    }
}

void bsboxadd(float x, float y, float z) { box_extend(x, y, z, pb_state().box); }

void bsboxget(float box[6]) { std::copy(pb_state().box, pb_state().box + 6, box); }

// Adds the display chain of entity n to the running box. Field 8 holds the number of its first
// record, and 0 or less means no chain. The walk ends at a chain end or a failed read, and the
// file stays open for the next entity.
void bsvisbox(int n, int slot) {
    int status = 0;
    bsopenv(status);
    if (status != 0) return;
    float rec[kPartFields];
    if (!pb_read_part(n, rec, status)) return;
    int k = pb_trunc(rec[7]);
    if (k <= 0) return;
    float p[3];
    for (; read_point(kBaseVisu, k, p) && p[0] != kChainEnd; ++k) add_point(slot, p);
}

// Adds the face chain of entity n, which starts at the record in field 11, to the running box.
// Each patch is a kind record, then a head record, then points. For a grid patch, a head of 4 and
// 5 is followed by 20 points. For other kinds the head is a count, followed by that many points
// and the next count, until a count of 0 or less ends the patch.
void bsfacbox(int n, int slot) {
    int status = 0;
    bsopenf(status);
    if (status != 0) return;
    float rec[kPartFields];
    if (!pb_read_part(n, rec, status)) return;
    int k = pb_trunc(rec[10]);
    if (k <= 0) return;
    float head[3];
    for (;;) {
        if (!read_point(kBaseFace, k, head) || pb_trunc(head[0]) == pb_trunc(kChainEnd)) return;
        int kind = pb_trunc(head[0]);
        ++k;
        if (!read_point(kBaseFace, k, head)) return;
        ++k;
        if (kind == kGridPatch) {
            // Negative sizes become 0, and the product is formed in long long so that two large
            // ints cannot overflow it.
            long long nu = std::max(0, pb_trunc(head[0]));
            long long nv = std::max(0, pb_trunc(head[1]));
            if (!add_points(slot, k, nu * nv)) return;
            continue;
        }
        // The loop leaves k behind the closing count, which is where the next kind record stands.
        for (int count = pb_trunc(head[0]); count > 0; count = pb_trunc(head[0])) {
            if (!add_points(slot, k, count)) return;
            if (!read_point(kBaseFace, k, head)) return;
            ++k;
        }
    }
}

// Builds the box from the single points of the entities taken, where bsdimbox merges their stored
// boxes. If record 1 can be read but no entity adds a point, the box comes back inverted, with
// minimums of 9999999 and maximums of -9999999. The part's files are closed at the end.
void bsbox(int mode, float box[6]) {
    PartBaseState& st = pb_state();
    float rec[kPartFields];
    int status = 0;
    if (pb_read_part(1, rec, status)) {
        st.count = pb_trunc(rec[0]);
        bsopenf(status);
        bsboxclr();
        for (int i = kFirstEntityRecord; i <= st.count; ++i) {
            if (!pb_read_part(i, rec, status)) break;
            if (!is_taken(rec, mode)) continue;
            bsvisbox(i, 1);
            bsfacbox(i, 1);
        }
    }
    bsboxget(box);
    bscloseall();
}

// Takes entity n without the is_taken test, so a hidden one gives its box too. The running box is
// overwritten, and the companion files stay open.
void bsentbox(int n, float box[6]) {
    bsboxclr();
    bsvisbox(n, 1);
    bsfacbox(n, 1);
    bsboxget(box);
}

// Merges the boxes stored in basedim straight into the caller's array and leaves the running box
// alone. Entities without a display chain are passed over. If none counts, the result stays
// inverted at 999999 and -999999.
void bsdimbox(int mode, float box[6]) {
    for (int a = 0; a < 3; ++a) {
        box[2 * a] = kDimBoxBound;
        box[2 * a + 1] = -kDimBoxBound;
    }
    float rec[kPartFields];
    int status = 0;
    if (!pb_read_part(1, rec, status)) return;
    int count = pb_trunc(rec[0]);
    for (int i = kFirstEntityRecord; i <= count; ++i) {
        if (!pb_read_part(i, rec, status)) break;
        if (!is_taken(rec, mode) || pb_trunc(rec[7]) == 0) continue;
        float dim[kBoxFields];
        bsreaddim(i, dim, status);
        // A first value beyond the bound on either side marks an entity without a usable box;
        // merging it would swamp the result.
        if (dim[0] > kBreakBound || dim[0] < -kBreakBound) continue;
        float through[kBoxFields];
        transform_box(dim, through, 1);
        widen(box, through);
    }
    bsclose();
    bsclosed(status);
}

// Takes the range from field 7 of the entity records, the one bsgrpr7 sets, and not from points.
// If no entity counts, zmin stays 99999 and zmax -99999, so zmin > zmax shows an empty range.
void bszrange(float& zmin, float& zmax) {
    zmin = kZRangeBound;
    zmax = -kZRangeBound;
    float rec[kPartFields];
    int status = 0;
    if (!pb_read_part(1, rec, status)) return;
    bsopenf(status);
    int count = pb_state().count;
    for (int i = kFirstEntityRecord; i <= count; ++i) {
        if (!pb_read_part(i, rec, status)) break;
        if (!is_taken(rec, 1) || pb_trunc(rec[7]) == 0) continue;
        zmin = std::min(zmin, rec[6]);
        zmax = std::max(zmax, rec[6]);
    }
}

// --------------------------------------------------------------- groups
void bsgrpr7(int group, float value) { set_group_field(group, 7, value); }
void bsgrpi3(int group, int value) { set_group_field(group, 3, static_cast<float>(value)); }
// Field 3 becomes 3, which is_taken refuses, so the group drops out of bsbox, bsdimbox and
// bszrange until bsgrps sets it back to 1.
void bsgrph(int group) { bsgrpi3(group, kHiddenFlag); }
void bsgrps(int group) { bsgrpi3(group, kShownFlag); }

// ------------------------------------------------------------- settings
void bsrdset(int& s1, int& s2, int& s3, int& s4) {
    char field[kSettingsField];
    int rec = 0;
    zone_getf(rec, kSettingsCode, field, kSettingsField);
    bool exists = false;
    pb_zone_file(kPartFile, exists);
    float part[kPartFields];
    int status = 0;
    if (rec <= 0) {
        if (exists && pb_read_part(kSettingsRecord, part, status) && part[0] != 0) {
            // s1 and s2 keep the values the caller passed in on this path.
            s3 = 0;
            s4 = 0;
            return;
        }
        default_settings(s1, s2, s3, s4);
        return;
    }
    std::string text(field, kSettingsField);
    int v[5];
    // Five values are tried first, then three. A text such as "1 2 3 4" therefore takes the second
    // branch: its 4 is ignored and s4 becomes 3000.
    if (read_integers(text, 5, v)) {
        s1 = v[0];
        s2 = v[1];
        s3 = v[2];
        s4 = v[3];
    } else if (read_integers(text, 3, v)) {
        s1 = v[0];
        s2 = v[1];
        s3 = v[2];
        s4 = kDefaultS4;
    } else {
        default_settings(s1, s2, s3, s4);
    }
    // Without the part file there is nothing to compare with, and the values just read give way to
    // the defaults.
    if (!exists) {
        default_settings(s1, s2, s3, s4);
        return;
    }
    if (!pb_read_part(kSettingsRecord, part, status)) return;
    // The text is checked against the part record, as floats because the record holds reals. If
    // the text says 5 and the record 4, s1 becomes 100000, while a differing s3 or s4 becomes 0.
    if (static_cast<float>(s1) != part[0]) s1 = kChangedId;
    if (static_cast<float>(s2) != part[1]) s2 = kChangedId;
    if (static_cast<float>(s3) != part[2]) s3 = 0;
    if (static_cast<float>(s4) != part[3]) s4 = 0;
}

// Writes the settings to both places, so that a later bsrdset finds them equal. The text is five
// fields of ten characters, 50 in all.
void bswrset(int s1, int s2, int s3, int s4) {
    std::string text = i10(s1) + i10(s2) + i10(s3) + i10(s4) + i10(kSettingsMark);
    char field[kSettingsField];
    int rec = 0;
    // Only the record number matters here; it lets an existing text be replaced, and the text read
    // into field is not used.
    zone_getf(rec, kSettingsCode, field, kSettingsField);
    if (rec <= 0) rec = 0;
    zone_put(rec, kSettingsCode, text.c_str(), static_cast<int>(text.size()));
    float part[kPartFields] = {static_cast<float>(s1), static_cast<float>(s2), static_cast<float>(s3),
                               static_cast<float>(s4), static_cast<float>(kSettingsMark)};
    int status = 0;
    bswrite(kSettingsRecord, part, status);
}
