// Entity table, its first-fit allocator and the typed blocs.
#include "surface/entity_table.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/recio.h"
#include "services/messages.h"

namespace {

// A free bloc is split only when more than this many words would remain.
constexpr int kSplitSlack = 3;

// The table keeps raw 32-bit words: a link word's bits must survive every
// copy, which a detour through a float register does not promise.
std::uint32_t g_words[kEntityWords];

// The memcpy copies the bit pattern with no numeric conversion and without breaking the aliasing
// rules, as a pointer cast would.
std::uint32_t float_bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
float bits_float(std::uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

void check_index(int index) {
    if (index < 0 || index >= kEntityWords)
        fatal_error("srfrtab", "Entity table word % outside 0..5000", {index});
}

// Each link is narrowed to 16 bits, which holds any address up to 5000 and its negative. The pass
// through uint16_t keeps the sign bits of a negative link out of the other half: pack_links(1,
// -20) gives 0xffec0001.
std::uint32_t pack_links(int previous, int next) {
    auto lo = static_cast<std::uint16_t>(static_cast<std::int16_t>(previous));
    auto hi = static_cast<std::uint16_t>(static_cast<std::int16_t>(next));
    return static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
}

// Set-up wipes the whole table, so it may run only while word 0 is still exactly 0.
void set_up_if_needed() {
    if (entity_word(0) == 0.0f) inialc();
}

// Capacity in data words of the bloc at a (next link minus a minus 1).
int bloc_capacity(int a) {
    int p = 0, b = 0;
    link_get_abs(a, p, b);
    return b - a - 1;
}

// An arc goes through libblc because it may refer to a frame bloc that must be released with it; a
// segment refers to nothing, so releasing its own bloc is enough.
void free_simple_curve(int address) {
    int type = typblc(address);
    if (type == kBlocArc) libblc(address);
    else if (type == kBlocSegment) relblc(address);
    else fatal_error("lbcsmp", "Unknown simple curve type: %", {type});
}

// The components are released first, while the composite that holds their references is still in
// use. A component held by value (reference 0 or below) has no bloc to release.
void free_composite(int address) {
    int n = bloc_int(address, 4);
    for (int j = 1; j <= n; ++j) {
        int ref = bloc_int(address, 3 * j + 2);
        int type = bloc_int(address, 3 * j + 3);
        if (type == kBlocComposite)
            fatal_error("lbccmp", "Composite curve @% in a composite curve @%", {j, address});
        if (ref > 0) free_simple_curve(address + ref);
    }
    relblc(address);
}

// A curve a surface refers to: a composite or a simple curve.
void free_surface_curve(int address) {
    if (typblc(address) == kBlocComposite) free_composite(address);
    else free_simple_curve(address);
}

void print_bloc(int a, bool full) {
    int p = 0, b = 0;
    link_get_abs(a, p, b);
    bool used = !link_is_free(a);
    if (full) (void)rt::write_fmt(rt::kStar, "(a)", std::string("************"));
    (void)rt::write_fmt(rt::kStar, "(i4,a,2i6,a)", a, " :", p, b, used ? "*" : " ");
    if (full && used) {
        // The end marker has next 0, so last falls back to a and the loop prints no data words for
        // it.
        int last = b > a ? b - 1 : a;
        for (int w = a + 1; w <= last && w < kEntityWords; ++w)
            (void)rt::write_fmt(rt::kStar, "(i4,a,f10.2)", w, " :", entity_word(w));
    }
}

} // namespace

float entity_word(int index) {
    check_index(index);
    return bits_float(g_words[index]);
}
void set_entity_word(int index, float value) {
    check_index(index);
    g_words[index] = float_bits(value);
}
std::uint32_t entity_bits(int index) {
    check_index(index);
    return g_words[index];
}
void set_entity_bits(int index, std::uint32_t bits) {
    check_index(index);
    g_words[index] = bits;
}
int word_to_int(float value) {
    // Beyond any address, count or type the table can hold.
    constexpr float kLargest = 1.0e8f;
    // Written as a negated range test so that a NaN, which fails both comparisons, also gives 0.
    // Without it the cast of an out-of-range real would be undefined. Values inside the range are
    // truncated toward zero.
    if (!(value > -kLargest && value < kLargest)) return 0;
    return static_cast<int>(value);
}

int bloc_int(int a, int k) { return word_to_int(bloc_word(a, k)); }

void entity_table_clear() { std::memset(g_words, 0, sizeof g_words); }

void link_get(int a, int& previous, int& next) {
    std::uint32_t w = entity_bits(a);
    // The unsigned half is turned back into int16_t so that a negative link, the mark of a used
    // bloc, regains its sign.
    previous = static_cast<std::int16_t>(static_cast<std::uint16_t>(w & 0xffffu));
    next = static_cast<std::int16_t>(static_cast<std::uint16_t>(w >> 16));
}
void link_get_abs(int a, int& previous, int& next) {
    link_get(a, previous, next);
    previous = std::abs(previous);
    next = std::abs(next);
}
bool link_is_free(int a) {
    int p = 0, n = 0;
    link_get(a, p, n);
    return n > 0;
}
// The state is read from the old link word before that word is overwritten. Callers pass next as
// an absolute value; the sign is added here.
void link_set(int a, int previous, int next) {
    bool used = !link_is_free(a);
    set_entity_bits(a, pack_links(previous, used ? -next : next));
}
void link_set_used(int a, bool used) {
    int p = 0, n = 0;
    link_get_abs(a, p, n);
    set_entity_bits(a, pack_links(p, used ? -n : n));
}

void inialc() {
    entity_table_clear();
    set_entity_bits(1, pack_links(0, kEntityEndBloc));           // free, 4998 data words
    set_entity_bits(kEntityEndBloc, pack_links(1, 0));           // used end marker
    set_entity_word(0, 1.0f);
}

// Walks the chain from bloc 1, where the sign of the raw next link tells free from used, and takes
// the first free bloc that is large enough. For n = 8 in a fresh table, bloc 1 has capacity 5000 -
// 1 - 1 = 4998, so it is split at 1 + 8 + 1 = 10: bloc 1 becomes used with next 10, bloc 10 is
// free with links 1 and 5000, and the end marker's previous becomes 10.
void allblc(int n, int& address) {
    set_up_if_needed();
    address = 0;
    if (n < 0) return;
    int a = 1;
    while (true) {
        int p = 0, b = 0;
        link_get(a, p, b);
        if (b > 0) {
            int capacity = b - a - 1;
            if (capacity >= n) {
                // The remainder spends one word on its own link, so a split leaves at least 3 data
                // words. With a smaller surplus the whole bloc is handed out, and the caller gets
                // up to 3 words more than asked for.
                if (capacity - n > kSplitSlack) {
                    int fresh = a + n + 1;
                    set_entity_bits(fresh, pack_links(a, b));     // free
                    int bp = 0, bn = 0;
                    link_get_abs(b, bp, bn);
                    // The bloc after the split must point back to the new free bloc, or a later
                    // merge would find the links disagreeing and stop.
                    link_set(b, fresh, bn);
                    set_entity_bits(a, pack_links(std::abs(p), -fresh));
                } else {
                    link_set_used(a, true);
                }
                address = a;
                return;
            }
            a = b;
        } else {
            if (b == 0) return;        // the end marker: nothing large enough
            a = -b;
        }
    }
}

// Accepts the two addresses in either order and requires both links to agree before changing
// anything. The lower bloc keeps its state, and the upper one's link word becomes an ordinary data
// word of the merged bloc.
void catblc(int a, int b) {
    if (a == b) return;
    int lo = a < b ? a : b;
    int hi = a < b ? b : a;
    int lo_prev = 0, lo_next = 0, hi_prev = 0, hi_next = 0;
    link_get_abs(lo, lo_prev, lo_next);
    link_get_abs(hi, hi_prev, hi_next);
    if (lo_next != hi || hi_prev != lo) {
        (void)rt::write_list(rt::kStar, "CATBLC - blocs ", lo, hi, " non-contiguous");
        rt::stop();
    }
    link_set(lo, lo_prev, hi_next);
    int after_prev = 0, after_next = 0;
    link_get_abs(hi_next, after_prev, after_next);
    link_set(hi_next, lo, after_next);
}

// Merging upward first leaves the bloc at its own address, so the lower neighbour's next link
// still matches for the second merge. After that second merge the address no longer starts a bloc.
void relblc(int address) {
    link_set_used(address, false);
    int p = 0, b = 0;
    link_get_abs(address, p, b);
    // The end marker's next link is 0, which reads as used, so it is never absorbed here.
    if (link_is_free(b)) catblc(address, b);
    // Bloc 1 has previous 0, which is the set-up flag and not a bloc; the bits of its 1.0 would
    // read as a free link word.
    if (p != 0 && link_is_free(p)) catblc(address, p);
}

void dmpalc(std::string_view label) {
    set_up_if_needed();
    bool full = label.empty() || label[0] != '*';
    (void)rt::write_list(rt::kStar, "Pile ", label, " :");
    int a = 1;
    while (true) {
        print_bloc(a, full);
        int p = 0, b = 0;
        link_get_abs(a, p, b);
        // Besides the end marker, a next link that does not advance ends the walk, so a damaged
        // chain cannot loop forever.
        if (b == 0 || b <= a) break;
        a = b;
    }
    (void)rt::write_list(rt::kStar, "Fin de pile");
}

void dmpblc(std::string_view label, int address) {
    bool full = label.empty() || label[0] != '*';
    (void)rt::write_list(rt::kStar, "Pile ", label, " :");
    print_bloc(address, full);
}

int bloc_size(int type, int components) {
    static int sizes[64];          // entry 0: set-up flag
    if (sizes[0] == 0) {
        sizes[kBlocRevolution] = 41;
        sizes[kBlocRuled] = 10;
        sizes[kBlocArc] = 8;
        sizes[kBlocSegment] = 9;
        sizes[kBlocFrame] = 13;
        sizes[0] = 1;
    }
    // The size depends on the component count, so it cannot come from the array. Two components
    // give 10 words, the last being the cumulative length of component 2 (3 x 2 + 4). Types
    // without an entry in the array give 0.
    if (type == kBlocComposite) return 3 * components + 4;
    if (type <= 0 || type >= 64) return 0;
    return sizes[type];
}

void alltyp(int type, int& address) {
    int size = bloc_size(type);
    allblc(size, address);
    // The size is tested as well because a request for 0 words can succeed, and the type would
    // then be written over the next bloc's link word.
    if (address == 0 || size == 0)
        fatal_error("alltyp", "Not enough memory for type % (%)", {type, size});
    set_bloc_word(address, 1, static_cast<float>(type));
}

void alltyp_composite(int n, int& address) {
    int size = bloc_size(kBlocComposite, n);
    address = 0;
    if (n >= 0 && n < kEntityWords) allblc(size, address);
    if (address == 0) fatal_error("alltyp", "Not enough memory for type % (%)", {kBlocComposite, size});
    // Only the type is written. The other data words keep whatever the memory held before, so the
    // caller must fill in the count in word 4 before the bloc is written out or freed.
    set_bloc_word(address, 1, static_cast<float>(kBlocComposite));
}

// References are followed before the bloc itself is released. The test for a free bloc comes first
// so that stale references in a released bloc are not followed again.
void libblc(int address) {
    if (link_is_free(address)) return;
    int type = typblc(address);
    switch (type) {
    case kBlocRevolution: {
        int ref = bloc_int(address, 41);
        if (ref > 0) free_surface_curve(address + ref);
        relblc(address);
        return;
    }
    case kBlocRuled:
        for (int k : {7, 8}) {
            int ref = bloc_int(address, k);
            if (ref > 0) free_surface_curve(address + ref);
        }
        relblc(address);
        return;
    case kBlocArc: {
        int ref = bloc_int(address, 8);
        // A frame may lie below its arc, so a negative offset is valid here and only 0 means no
        // frame. Curve references differ: 0 or below there means held by value.
        if (ref != 0) relblc(address + ref);
        relblc(address);
        return;
    }
    case kBlocComposite:
        free_composite(address);
        return;
    case kBlocFrame:
        relblc(address);
        return;
    default:
        fatal_error("libblc", "type % unknown @%", {type, address});
    }
}

void ecbloc(int unit, int address) {
    int type = typblc(address);
    // A composite must have its count in word 4 by now, since the length of the record depends on
    // it. The link word is not written, as it only has meaning at this address.
    int size = type == kBlocComposite ? bloc_size(type, bloc_int(address, 4))
                                      : bloc_size(type);
    std::vector<float> words(static_cast<std::size_t>(size > 0 ? size : 0));
    for (int k = 1; k <= size; ++k) words[static_cast<std::size_t>(k - 1)] = bloc_word(address, k);
    (void)rt::write_list(unit, type);
    (void)rt::write_list(unit, rt::array(words.data(), words.size()));
}

// Must be called with the unit placed before the data record; stepping back lets libloc read the
// same record again from its first value.
int lincmp(int unit) {
    // The data record holds reals (ecbloc writes every word as a real): the
    // count is read as one and taken as an integer.
    float values[4] = {0, 0, 0, 0};
    int st = rt::read_list(rt::checked(unit), rt::array(values, 4));
    if (st != rt::kOk) fatal_error("lincmp", "Read error of a composite bloc on unit %", {unit});
    (void)rt::backspace(unit);
    return word_to_int(values[3]);
}

// Reads only the data record, so the caller must already have consumed the type record that ecbloc
// writes before it.
void libloc(int unit, int address, int type) {
    int size = type == kBlocComposite ? bloc_size(type, lincmp(unit)) : bloc_size(type);
    // Checked before any word is stored, because a bloc that is too long would overwrite the link
    // word of the next one.
    if (size <= 0 || size > bloc_capacity(address))
        fatal_error("libloc", "Bloc of type % does not fit its % words", {type, bloc_capacity(address)});
    std::vector<float> words(static_cast<std::size_t>(size));
    int st = rt::read_list(rt::checked(unit), rt::array(words.data(), words.size()));
    if (st != rt::kOk) fatal_error("libloc", "Read error of a bloc of type % on unit %", {type, unit});
    for (int k = 1; k <= size; ++k) set_bloc_word(address, k, words[static_cast<std::size_t>(k - 1)]);
    // The type word has just been replaced by the one from the file, so this compares the file's
    // type with the expected one.
    int read = typblc(address);
    if (read != type) fatal_error("libloc", "Expected type %, read %", {type, read});
}

int typblc(int bloc) { return bloc_int(bloc, 1); }

int btbtyp(int address) {
    // Address 0 would otherwise take word 1, the link word of the first bloc, for a type.
    if (address <= 0) fatal_error("btbtyp", "Invalid address: %", {address});
    return typblc(address);
}

void chktpb(int bloc, int type) {
    int t = typblc(bloc);
    if (t != type) fatal_error("chktpb", "Bloc type % <> %", {t, type});
}
