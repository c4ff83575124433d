// Edit-descriptor formats: the parser, the cache of parsed formats, and the
// formatted reads and writes on units and internal files.
//
// Descriptors: Iw[.m], Fw.d, Ew.d, Dw.d, Aw, A, nX, Tn, TLn, TRn, 'text',
// "text", nHtext, /, :, $ (or \), BN, BZ, S, SP, SS (accepted, no effect),
// repeat counts and nested groups. When items remain at the end of the
// format, a new record starts and the format goes on from the last group at
// the outer level (from its start when there is none). Output stops at the
// first data descriptor, or colon, met with no item left.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/recio_internal.h"

namespace rt {
using namespace rt::impl;
namespace {

// Turns a format text into a flat list of nodes once, then walks that list beside the items of
// each transfer. Parser fills Format::Impl and format() keeps the result for later calls. Walker
// yields nodes with repeats expanded, Cursor yields single item elements, and write_format and
// read_format pair the two while tracking a position in the current record. The functions at the
// end ready a unit or an internal field and supply the record source or sink. The order of Op
// matters: data descriptors come first, and op <= Op::Alpha is the test for them.
enum class Op : std::uint8_t { Int, Fixed, Exp, ExpD, Alpha, Skip, Tab, TabLeft, TabRight, Lit, Slash, Colon, Dollar, Open, Close, End };

// One step of a parsed format. Groups stay flat in the list, as an Open and a Close around their
// contents.
struct Node {
    Op op = Op::End;
    int rep = 1;     // repeat count (data descriptors, groups)
    int w = 0;       // width (0 for A without width), or the count of X/T
    int d = 0;       // decimals; Iw.m: m
    int link = 0;    // Open: index of its Close; Close: index of its Open
    std::string lit; // Lit
};

Node make_node(Op op) {
    Node n;
    n.op = op;
    return n;
}

} // namespace

// Filled by Parser during construction and only read afterwards, so walkers can hold references to
// its nodes.
struct Format::Impl {
    std::string text;
    std::vector<Node> nodes; // ends with End
    // Index of the last outer-level Open, or 0. For (I3,2(F5.1),A) the nodes are Int, Open, Fixed,
    // Close, Alpha, End and this is 1, so the group's repeat count applies again on each return.
    std::size_t revert = 0;  // where the format goes on when items remain
    bool has_data = false;
    // Set by a $ anywhere in the format; it affects only the last record of a statement.
    bool dollar = false;
};

namespace {

class Parser {
public:
    Parser(std::string_view t, Format::Impl& f) : t_(t), f_(f) {}

    // Accepts exactly one parenthesised list with blanks around it. On false the nodes may be
    // partly filled and lack their End, so the result must not be walked.
    bool run() {
        skip_blanks();
        if (!eat('(')) return false;
        if (!list(0)) return false;
        skip_blanks();
        if (!eat(')')) return false;
        skip_blanks();
        if (i_ != t_.size()) return false;
        f_.nodes.push_back(make_node(Op::End));
        return true;
    }

private:
    void skip_blanks() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t')) ++i_;
    }
    bool eat(char c) {
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Gives letters in upper case and '\0' at the end of the text, without moving on.
    char peek() const { return i_ < t_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(t_[i_]))) : '\0'; }
    // Reads an unsigned count or width after optional blanks. False means either no digit or a
    // value above kMaxCount.
    bool number(int& v) {
        skip_blanks();
        std::size_t start = i_;
        long long acc = 0;
        while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) {
            acc = acc * 10 + (t_[i_] - '0');
            // Tested after every digit, so acc cannot overflow. The position stays on the digit
            // that went too far: for 2000000X, list() then meets a digit where it expects a
            // descriptor and refuses the format.
            if (acc > kMaxCount) return false;
            ++i_;
        }
        v = static_cast<int>(acc);
        return i_ > start;
    }
    void add(Op op, int rep = 1, int w = 0, int d = 0) {
        Node n = make_node(op);
        n.rep = rep;
        n.w = w;
        n.d = d;
        f_.nodes.push_back(std::move(n));
        if (op <= Op::Alpha) f_.has_data = true;
    }

    // Starts just behind the opening quote. A doubled quote stands for one, so 'it''s' gives it's;
    // a text that ends before the closing quote is refused.
    bool literal(char quote) {
        std::string lit;
        for (;;) {
            if (i_ >= t_.size()) return false;
            char c = t_[i_++];
            if (c == quote) {
                if (i_ < t_.size() && t_[i_] == quote) {
                    lit += quote;
                    ++i_;
                    continue;
                }
                break;
            }
            lit += c;
        }
        Node n = make_node(Op::Lit);
        n.lit = std::move(lit);
        f_.nodes.push_back(std::move(n));
        return true;
    }

    // Parses up to a ')' or the end of the text and leaves that character to the caller, whose
    // eat(')') tells a closed list from an unfinished one. Calls itself for each nested group.
    bool list(int depth) {
        for (;;) {
            skip_blanks();
            char c = peek();
            if (c == ')' || c == '\0') return true;
            // Commas are merely skipped, so they may be missing or doubled between descriptors.
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == '/') { ++i_; add(Op::Slash); continue; }
            if (c == ':') { ++i_; add(Op::Colon); continue; }
            if (c == '$' || c == '\\') { ++i_; add(Op::Dollar); f_.dollar = true; continue; }
            if (c == '\'' || c == '"') {
                ++i_;
                if (!literal(c)) return false;
                continue;
            }
            int n = 0;
            bool counted = number(n);
            skip_blanks();
            c = peek();
            // A count with nothing behind it, as in "(3", is malformed.
            if (c == '\0') return false;
            ++i_;
            if (c == '(') {
                if (counted && n == 0) return false;
                std::size_t open = f_.nodes.size();
                // Each later outer group overwrites this, which leaves the last one. Nested groups
                // never count.
                if (depth == 0) f_.revert = open;
                add(Op::Open, counted ? n : 1);
                if (!list(depth + 1)) return false;
                skip_blanks();
                if (!eat(')')) return false;
                std::size_t close = f_.nodes.size();
                add(Op::Close);
                // Linked through indexes because parsing the group's contents may have moved the
                // vector's storage.
                f_.nodes[open].link = static_cast<int>(close);
                f_.nodes[close].link = static_cast<int>(open);
                continue;
            }
            int rep = counted ? n : 1;
            // Among the lettered descriptors only 0X is accepted, as a move by nothing.
            if (counted && n == 0 && c != 'X') return false;
            switch (c) {
            // The count goes into the width and the repeat stays 1, so 5X is a single step of 5
            // columns.
            case 'X': add(Op::Skip, 1, counted ? n : 1); break;
            case 'H': {
                // The n characters are taken as they stand, quotes and parentheses included, so
                // they must all lie inside the text.
                if (!counted || n == 0 || i_ + static_cast<std::size_t>(n) > t_.size()) return false;
                Node h = make_node(Op::Lit);
                h.lit = std::string(t_.substr(i_, static_cast<std::size_t>(n)));
                i_ += static_cast<std::size_t>(n);
                f_.nodes.push_back(std::move(h));
                break;
            }
            case 'I': {
                // Without .m the minimum digit count is 1.
                int w = 0, m = 1;
                if (!number(w) || w == 0) return false;
                if (eat('.') && (!number(m) || m > w)) return false;
                add(Op::Int, rep, w, m);
                break;
            }
            case 'F':
            case 'E':
            case 'D': {
                int w = 0, d = 0;
                if (!number(w) || w == 0 || !eat('.') || !number(d)) return false;
                add(c == 'F' ? Op::Fixed : (c == 'E' ? Op::Exp : Op::ExpD), rep, w, d);
                break;
            }
            case 'A': {
                int w = 0;
                // A written width of 0 is refused because 0 in the node already means "no width
                // given".
                if (number(w) && w == 0) return false;
                add(Op::Alpha, rep, w);
                break;
            }
            case 'T': {
                Op op = Op::Tab;
                if (peek() == 'L') { op = Op::TabLeft; ++i_; }
                else if (peek() == 'R') { op = Op::TabRight; ++i_; }
                int w = 0;
                // T counts columns from 1 and the walk subtracts 1, so T0 would wrap to a huge
                // unsigned position. TL0 and TR0 are harmless moves by nothing.
                if (counted || !number(w) || (op == Op::Tab && w == 0)) return false;
                add(op, 1, w);
                break;
            }
            // BN, BZ and the S forms are checked and consumed but leave no node.
            case 'B':
                if (counted || (peek() != 'N' && peek() != 'Z')) return false;
                ++i_;
                break;
            case 'S':
                if (counted) return false;
                if (peek() == 'P' || peek() == 'S') ++i_;
                break;
            default: return false;
            }
        }
    }

    static constexpr long long kMaxCount = 1 << 20; // largest count or width in a format
    std::string_view t_;
    Format::Impl& f_;
    std::size_t i_ = 0;
};

// ----------------------------------------------------------- the walk
// Steps through the nodes, expanding repeat counts and groups.
class Walker {
public:
    explicit Walker(const Format::Impl& f) : f_(f) {}

    // The next node to act on, or null at the end of the format.
    const Node* next() {
        for (;;) {
            // Counted inside the loop as well as per call, because nested empty groups such as
            // 1000(1000(1000())) step through Open and Close without ever returning a node.
            if (++idle_ > kMaxIdleSteps) return &kRunaway;
            // For 3I5 the first visit returns the node and sets rep_left_ to 2; the next two calls
            // end here, with pc_ already on the following node.
            if (rep_left_ > 0) {
                --rep_left_;
                return cur_;
            }
            const Node& n = f_.nodes[pc_];
            switch (n.op) {
            case Op::End: return nullptr;
            case Op::Open:
                // The frame holds the passes still to make, the current one included.
                stack_.push_back({pc_, n.rep});
                ++pc_;
                continue;
            case Op::Close: {
                Frame& top = stack_.back();
                if (--top.left > 0) {
                    // Goes behind the Open, since visiting it again would push a second frame.
                    // With 2(...), left falls from 2 to 1 and loops, then to 0 and leaves the
                    // group.
                    pc_ = top.open + 1;
                } else {
                    stack_.pop_back();
                    ++pc_;
                }
                continue;
            }
            default:
                ++pc_;
                cur_ = &n;
                rep_left_ = (n.op <= Op::Alpha) ? n.rep - 1 : 0;
                return &n;
            }
        }
    }
    // The target lies at the outer level, so no enclosing frames are needed; an Open found there
    // pushes its own with the full count. The idle count is left alone, so callers report progress
    // themselves.
    void revert() {
        stack_.clear();
        rep_left_ = 0;
        pc_ = f_.revert;
    }
    // A data item or a record end is progress: the count of steps without
    // any starts again.
    void progressed() { idle_ = 0; }
    // Stands for a format whose repeat counts walk on without ever reaching
    // a data item or a record end.
    static const Node kRunaway;

private:
    // Steps a format may take between two items or records. Each count or
    // width is at most 2^20, so a sound format never comes near; nested
    // repeats of descriptors that move nothing forward would run for ever.
    static constexpr long kMaxIdleSteps = 1L << 22;
    long idle_ = 0;
    struct Frame {
        std::size_t open;
        int left;
    };
    const Format::Impl& f_;
    std::size_t pc_ = 0;
    int rep_left_ = 0;
    const Node* cur_ = nullptr;
    std::vector<Frame> stack_;
};

// The items' elements, one at a time.
class Cursor {
public:
    // Settles at once so that leading items with a count of 0 are passed over. From then on either
    // done() is true or item() and index() name a valid element. Counts 2, 0, 1 yield elements 0
    // and 1 of the first item, then element 0 of the third.
    Cursor(const Item* items, std::size_t n) : items_(items), n_(n) { settle(); }
    bool done() const { return i_ >= n_; }
    const Item& item() const { return items_[i_]; }
    std::size_t index() const { return k_; }
    void advance() {
        ++k_;
        settle();
    }

private:
    void settle() {
        while (i_ < n_ && k_ >= items_[i_].count) {
            ++i_;
            k_ = 0;
        }
    }
    const Item* items_;
    std::size_t n_;
    std::size_t i_ = 0;
    std::size_t k_ = 0;
};

// Its op is End like that of a real last node, so it is recognised by its address alone.
const Node Walker::kRunaway{};

bool is_data(Op op) { return op <= Op::Alpha; }

bool runaway(const Node* n) { return n == &Walker::kRunaway; }
constexpr const char* kRunawayText = "repeat counts that never reach an item";

// Text of a character item element (output).
std::string_view item_text(const Item& it) {
    // A Str item brings its own size; the other character kinds carry theirs in len and need no
    // terminator.
    if (it.kind == ItemKind::Str) return *static_cast<const std::string*>(it.ptr);
    return std::string_view(static_cast<const char*>(it.ptr), it.len);
}

bool is_char(ItemKind k) { return k == ItemKind::Str || k == ItemKind::Text || k == ItemKind::CText; }

// Reads every kind but F32 as double, so the caller must have checked that the item is real.
// Widening a float is exact.
double real_value(const Item& it, std::size_t k) {
    return it.kind == ItemKind::F32 ? static_cast<double>(static_cast<const float*>(it.ptr)[k])
                                    : static_cast<const double*>(it.ptr)[k];
}

// Output position inside the record being built (X and T move it).
void place(std::string& rec, std::size_t& pos, std::string_view text) {
    // Blanks for a gap left by X or T are filled in only when text follows, so a trailing 3X adds
    // nothing to the record.
    if (pos > rec.size()) rec.resize(pos, ' ');
    if (pos == rec.size()) {
        rec.append(text);
    } else {
        // Overwrites what is there and appends the rest: "xyz" at position 4 of "ABCDEF" replaces
        // "EF" with "xy", appends "z" and leaves the position at 7.
        std::size_t over = std::min(text.size(), rec.size() - pos);
        rec.replace(pos, over, text.substr(0, over));
        rec.append(text.substr(over));
    }
    pos += text.size();
}

// One output field for a data descriptor.
int write_field(const Ctx& ctx, const Node& n, const Item& it, std::size_t k, std::string& rec, std::size_t& pos,
                std::string& scratch) {
    // At the end of the record the field is appended directly. Anywhere else it is built in
    // scratch first, because the conversions can only append, and place() then pads or overwrites.
    const bool at_end = pos == rec.size();
    std::string& out = at_end ? rec : scratch;
    if (!at_end) scratch.clear();
    switch (n.op) {
    case Op::Int:
        if (it.kind != ItemKind::I32) return fail(ctx, kErrFormat, "I edit of a non-integer item");
        put_int(out, static_cast<const std::int32_t*>(it.ptr)[k], n.w, n.d);
        break;
    case Op::Fixed:
    case Op::Exp:
    case Op::ExpD:
        if (it.kind != ItemKind::F32 && it.kind != ItemKind::F64) return fail(ctx, kErrFormat, "real edit of a non-real item");
        if (n.op == Op::Fixed) put_fixed(out, real_value(it, k), n.w, n.d);
        else put_exp(out, real_value(it, k), n.w, n.d, n.op == Op::Exp ? 'E' : 'D');
        break;
    case Op::Alpha: {
        if (!is_char(it.kind)) return fail(ctx, kErrFormat, "A edit of a numeric item");
        std::string_view t = item_text(it);
        if (n.w == 0) {
            // Without a width the whole text goes out. A5 of "abc" puts two blanks in front, while
            // A2 keeps the leftmost "ab".
            out.append(t);
        } else if (static_cast<std::size_t>(n.w) >= t.size()) {
            out.append(static_cast<std::size_t>(n.w) - t.size(), ' ');
            out.append(t);
        } else {
            out.append(t.substr(0, static_cast<std::size_t>(n.w)));
        }
        break;
    }
    default: break;
    }
    if (at_end) pos = rec.size();
    else place(rec, pos, scratch);
    return kOk;
}

// Builds each record in the caller's buffer and hands it to `out` at a slash, at a return to the
// last group and at the end. Records already handed over stay written when a later step fails.
int write_format(const Ctx& ctx, RecordOut& out, std::string& rec, const Format::Impl& f, const Item* items,
                 std::size_t n) {
    Walker walk(f);
    Cursor cur(items, n);
    rec.clear();
    std::size_t pos = 0;
    std::string scratch;
    bool data_since_revert = false;
    const std::size_t limit = out.limit();
    for (;;) {
        // Tested before every step, so T or X past the limit fails before place() can grow the
        // record to that position, and no record longer than the limit reaches put(). A position
        // equal to the limit is still allowed.
        if (pos > limit || rec.size() > limit) return fail(ctx, kErrRecordTooLong, "position past the record's length");
        const Node* node = walk.next();
        if (runaway(node)) return fail(ctx, kErrFormat, kRunawayText);
        if (!node) {
            if (cur.done()) break;
            // A pass that used no item would repeat for ever. With (I3,('x')) and two items, the
            // first goes to I3, the return lands on ('x'), and the next end of the format stops
            // here.
            if (!data_since_revert) return fail(ctx, kErrFormat, "no data edit descriptor for the items");
            walk.progressed();
            int st = out.put(rec, true);
            if (st != kOk) return st;
            rec.clear();
            pos = 0;
            walk.revert();
            data_since_revert = false;
            continue;
        }
        if (is_data(node->op)) {
            // Literals before this descriptor are already placed: ('a=',I3,' b=',I3) with one item
            // still ends in " b=". A colon before ' b=' would stop the output ahead of it.
            if (cur.done()) break;
            int st = write_field(ctx, *node, cur.item(), cur.index(), rec, pos, scratch);
            if (st != kOk) return st;
            cur.advance();
            walk.progressed();
            data_since_revert = true;
            continue;
        }
        switch (node->op) {
        case Op::Lit: place(rec, pos, node->lit); break;
        case Op::Skip:
        case Op::TabRight: pos += static_cast<std::size_t>(node->w); break;
        case Op::Tab: pos = static_cast<std::size_t>(node->w - 1); break;
        // Stops at the first column; the unsigned subtraction would wrap otherwise.
        case Op::TabLeft: pos = pos > static_cast<std::size_t>(node->w) ? pos - static_cast<std::size_t>(node->w) : 0; break;
        case Op::Slash: {
            // Put even when empty and with no item left, so (I3/) with one item writes its record
            // and then an empty one.
            int st = out.put(rec, true);
            if (st != kOk) return st;
            rec.clear();
            pos = 0;
            walk.progressed();
            break;
        }
        case Op::Colon:
            if (cur.done()) return out.put(rec, !f.dollar);
            break;
        // Dollar does nothing here; its effect comes through f.dollar at the final put.
        default: break;
        }
    }
    return out.put(rec, !f.dollar);
}

// One input field for a data descriptor; `rec` from `pos` (blanks past its end).
int read_field(const Ctx& ctx, const Node& n, const Item& it, std::size_t k, std::string_view rec, std::size_t& pos) {
    std::size_t w = static_cast<std::size_t>(n.w);
    if (n.op == Op::Alpha && w == 0) {
        // Without a width a Str item takes the rest of the record, and other items take their own
        // length.
        w = it.kind == ItemKind::Str ? (pos < rec.size() ? rec.size() - pos : 0) : it.len;
    }
    // Clipped at the record's end, so the field may be shorter than w or empty. The position still
    // moves by the full w, which keeps later fields in their columns.
    std::string_view field = pos < rec.size() ? rec.substr(pos, w) : std::string_view();
    pos += w;
    switch (n.op) {
    case Op::Int: {
        if (it.kind != ItemKind::I32) return fail(ctx, kErrFormat, "I edit of a non-integer item");
        if (!field_int(field, static_cast<std::int32_t*>(it.ptr)[k])) return fail(ctx, kErrBadNumber, field);
        return kOk;
    }
    case Op::Fixed:
    case Op::Exp:
    case Op::ExpD: {
        bool ok = false;
        // Only the pointer of the item's own type is set. The descriptor's d places the decimal
        // point when the field has none: 12345 under F5.2 reads as 123.45.
        if (it.kind == ItemKind::F32) ok = field_real(field, n.d, nullptr, static_cast<float*>(it.ptr) + k);
        else if (it.kind == ItemKind::F64) ok = field_real(field, n.d, static_cast<double*>(it.ptr) + k, nullptr);
        else return fail(ctx, kErrFormat, "real edit of a non-real item");
        return ok ? kOk : fail(ctx, kErrBadNumber, field);
    }
    case Op::Alpha: {
        if (it.kind == ItemKind::Str) {
            static_cast<std::string*>(it.ptr)->assign(field.data(), field.size());
            // The string ends up exactly w characters long: "ab" left in the record under A5 gives
            // "ab" and three blanks.
            if (field.size() < w) static_cast<std::string*>(it.ptr)->append(w - field.size(), ' ');
            return kOk;
        }
        // CText is refused here too: it can be written but not read into.
        if (it.kind != ItemKind::Text) return fail(ctx, kErrFormat, "A edit of a numeric item");
        // A field wider than the item gives its rightmost characters.
        if (w > it.len) {
            // Counted from w rather than from the clipped field, as if blanks filled it up. With
            // A5 into 3 characters, "ABCDE" gives "CDE", and a record ending after "ABC" gives "C"
            // and padding.
            std::size_t skip = w - it.len;
            field = field.size() > skip ? field.substr(skip) : std::string_view();
        }
        store_text(static_cast<char*>(it.ptr), it.len, field);
        return kOk;
    }
    default: return kOk;
    }
}

// Mirrors write_format on input. Items stored before a failure keep their new values.
int read_format(const Ctx& ctx, RecordIn& in, const Format::Impl& f, Item* items, std::size_t n) {
    std::string_view rec;
    // Taken before the format is looked at, so even a read without items uses up one record.
    int st = in.next(rec);
    if (st != kOk) return st;
    Walker walk(f);
    Cursor cur(items, n);
    std::size_t pos = 0;
    bool data_since_revert = false;
    for (;;) {
        const Node* node = walk.next();
        if (runaway(node)) return fail(ctx, kErrFormat, kRunawayText);
        if (!node) {
            if (cur.done()) return kOk;
            // Without this check a format that takes no items would read on through all the
            // records left.
            if (!data_since_revert) return fail(ctx, kErrFormat, "no data edit descriptor for the items");
            walk.progressed();
            st = in.next(rec);
            if (st != kOk) return st;
            pos = 0;
            walk.revert();
            data_since_revert = false;
            continue;
        }
        if (is_data(node->op)) {
            if (cur.done()) return kOk;
            st = read_field(ctx, *node, cur.item(), cur.index(), rec, pos);
            if (st != kOk) return st;
            cur.advance();
            walk.progressed();
            data_since_revert = true;
            continue;
        }
        switch (node->op) {
        // A literal skips as many columns as it is long; the record's text is not compared with
        // it.
        case Op::Lit: pos += node->lit.size(); break;
        case Op::Skip:
        case Op::TabRight: pos += static_cast<std::size_t>(node->w); break;
        case Op::Tab: pos = static_cast<std::size_t>(node->w - 1); break;
        case Op::TabLeft: pos = pos > static_cast<std::size_t>(node->w) ? pos - static_cast<std::size_t>(node->w) : 0; break;
        // Acts even when all items are filled, so (I3/) with one item also needs a second record
        // and hands back the status if there is none.
        case Op::Slash:
            st = in.next(rec);
            if (st != kOk) return st;
            pos = 0;
            walk.progressed();
            break;
        case Op::Colon:
            if (cur.done()) return kOk;
            break;
        default: break;
        }
    }
}

// A scratch record for internal writes (the record is copied into the field).
// Never destroyed, like the cache below: end handlers may write at exit.
std::string& internal_scratch() {
    // One buffer serves all internal writes, so two of them must not run at the same time.
    // write_format clears it on entry.
    static auto* s = new std::string();
    return *s;
}

} // namespace

// Keeps its own copy of the text, which format() compares against. A malformed format ends in
// fatal() whatever the caller's report_errors says, because no Ctx exists yet.
Format::Format(std::string_view text) : impl_(std::make_unique<Impl>()) {
    impl_->text = std::string(text);
    Parser p(text, *impl_);
    if (!p.run()) {
        std::string msg = "Run-time error ";
        msg += std::to_string(kErrFormat);
        msg += ": malformed format \"";
        msg.append(text);
        msg += "\"";
        fatal(msg);
    }
}

// Defined here because destroying the unique_ptr needs the complete Impl.
Format::~Format() = default;

// Returns the parsed form of `text`, parsing it on first use. Entries are never removed, so the
// reference stays valid and callers may keep it.
const Format& format(std::string_view text) {
    // Calls usually repeat the format of the previous one: check it first.
    static const Format* last = nullptr;
    // Compares the characters, not the address, so a reused buffer with new contents is not
    // mistaken for the old format.
    if (last && last->impl().text == text) return *last;
    // std::less<> lets find() take the string_view without building a string.
    static auto* cache = new std::map<std::string, std::unique_ptr<Format>, std::less<>>();
    auto it = cache->find(text);
    if (it == cache->end()) it = cache->emplace(std::string(text), std::make_unique<Format>(text)).first;
    last = it->second.get();
    return *last;
}

int read_fmt_items(Unit u, const Format& f, Item* items, std::size_t n) {
    impl::Ctx ctx{"formatted read", u.number, u.report_errors};
    impl::UnitState* s = nullptr;
    int st = impl::prepare_unit(ctx, u, true, Form::Formatted, s);
    if (st != kOk) return st;
    // Set before the first record is asked for: UnitRecordIn holds a reference to ctx, so failures
    // inside it see the state too.
    ctx.state = s;
    impl::UnitRecordIn in(ctx, s, u.record);
    return read_format(ctx, in, f.impl(), items, n);
}

int read_fmt_items(InternalIn in, const Format& f, Item* items, std::size_t n) {
    // Unit 0 is only a filler here; the last field marks the context as an internal file.
    impl::Ctx ctx{"formatted read", 0, in.report_errors, true};
    impl::InternalRecordIn src(in.text);
    return read_format(ctx, src, f.impl(), items, n);
}

int write_fmt_items(Unit u, const Format& f, const Item* items, std::size_t n) {
    impl::Ctx ctx{"formatted write", u.number, u.report_errors};
    impl::UnitState* s = nullptr;
    int st = impl::prepare_unit(ctx, u, false, Form::Formatted, s);
    if (st != kOk) return st;
    ctx.state = s;
    impl::UnitRecordOut out(ctx, s, u.record);
    // The record is built in the unit's own buffer, so its capacity is reused by later writes to
    // that unit.
    return write_format(ctx, out, s->out, f.impl(), items, n);
}

int write_fmt_items(InternalOut out, const Format& f, const Item* items, std::size_t n) {
    impl::Ctx ctx{"formatted write", 0, out.report_errors, true};
    // The field's length becomes the limit, so a format reaching past it fails in write_format
    // instead of being cut.
    impl::InternalRecordOut dst(ctx, out.data, out.len);
    return write_format(ctx, dst, internal_scratch(), f.impl(), items, n);
}

} // namespace rt
