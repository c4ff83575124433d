// List-directed reads and writes on units and internal files.
#include <string>
#include <vector>

#include "platform/recio_internal.h"

namespace rt::impl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Scans values over as many records as the list needs.
class ListScanner {
public:
    explicit ListScanner(RecordIn& in) : in_(in) {}

    enum class Got { Value, Null, Slash };

    // Reads the first record: even a read of no items takes one.
    int start() {
        pos_ = 0;
        return in_.next(rec_);
    }

    // The next value (or null value, or the list's end "/"); kEnd or an
    // error when the records run out.
    int next(Got& got, std::string_view& value) {
        if (repeat_left_ > 0) {
            --repeat_left_;
            got = repeat_null_ ? Got::Null : Got::Value;
            value = repeat_value_;
            return kOk;
        }
        for (;;) {
            while (pos_ < rec_.size() && is_blank(rec_[pos_])) ++pos_;
            if (pos_ >= rec_.size()) {
                int st = in_.next(rec_);
                if (st != kOk) return st;
                pos_ = 0;
                continue;
            }
            char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                if (after_value_) {
                    after_value_ = false; // the separator of the value before
                    continue;
                }
                got = Got::Null;
                return kOk;
            }
            if (c == '/') {
                got = Got::Slash;
                return kOk;
            }
            break;
        }
        after_value_ = true;
        std::string_view tok = token();
        // r*value and r* (r null values)
        std::size_t star = tok.find('*');
        if (star != std::string_view::npos && star > 0 && !quoted_) {
            std::int32_t r = 0;
            if (parse_int(tok.substr(0, star), r) && r > 0 && tok[0] != '+' && tok[0] != '-') {
                repeat_value_ = tok.substr(star + 1);
                repeat_null_ = repeat_value_.empty();
                if (!repeat_null_ && (repeat_value_[0] == '\'' || repeat_value_[0] == '"')) {
                    repeat_value_ = unquote(repeat_value_);
                }
                repeat_left_ = r - 1;
                got = repeat_null_ ? Got::Null : Got::Value;
                value = repeat_value_;
                return kOk;
            }
        }
        got = Got::Value;
        value = quoted_ ? unquote(tok) : tok;
        return kOk;
    }

private:
    // The text of the next value: up to a separator, or a quoted string,
    // either alone or behind a repeat count (3*'ab, c'). A quoted string
    // runs to its closing quote, blanks and commas included; a doubled
    // quote inside it stands for one quote.
    std::string_view token() {
        std::size_t start = pos_;
        std::size_t p = pos_;
        while (p < rec_.size() && rec_[p] >= '0' && rec_[p] <= '9') ++p;
        std::size_t value_at = (p > pos_ && p < rec_.size() && rec_[p] == '*') ? p + 1 : pos_;
        quoted_ = false;
        if (value_at < rec_.size() && (rec_[value_at] == '\'' || rec_[value_at] == '"')) {
            quoted_ = value_at == start;
            pos_ = value_at;
            skip_quoted();
            return rec_.substr(start, pos_ - start);
        }
        while (pos_ < rec_.size() && !ends_token(rec_[pos_])) ++pos_;
        return rec_.substr(start, pos_ - start);
    }

    // Moves pos_ from an opening quote past its closing one (or to the end
    // of the record when it has none).
    void skip_quoted() {
        char q = rec_[pos_++];
        while (pos_ < rec_.size()) {
            if (rec_[pos_] == q) {
                if (pos_ + 1 < rec_.size() && rec_[pos_ + 1] == q) {
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            ++pos_;
        }
    }

    // The text between quotes, with doubled quotes made single.
    std::string_view unquote(std::string_view t) {
        char q = t[0];
        std::string_view body = t.substr(1);
        if (!body.empty() && body.back() == q) body.remove_suffix(1);
        if (body.find(q) == std::string_view::npos) return body;
        unquoted_.clear();
        for (std::size_t i = 0; i < body.size(); ++i) {
            unquoted_ += body[i];
            if (body[i] == q && i + 1 < body.size() && body[i + 1] == q) ++i;
        }
        return unquoted_;
    }

    RecordIn& in_;
    std::string_view rec_;
    std::size_t pos_ = 0;
    bool after_value_ = false;
    bool quoted_ = false;
    int repeat_left_ = 0;
    bool repeat_null_ = false;
    std::string_view repeat_value_;
    std::string unquoted_;
};

int assign(const Ctx& ctx, const Item& it, std::size_t k, std::string_view v) {
    bool ok = true;
    switch (it.kind) {
    case ItemKind::I32: ok = parse_int(v, static_cast<std::int32_t*>(it.ptr)[k]); break;
    case ItemKind::F32: ok = parse_float(v, static_cast<float*>(it.ptr)[k]); break;
    case ItemKind::F64: ok = parse_real(v, static_cast<double*>(it.ptr)[k]); break;
    case ItemKind::Str: static_cast<std::string*>(it.ptr)->assign(v.data(), v.size()); break;
    case ItemKind::Text: store_text(static_cast<char*>(it.ptr), it.len, v); break;
    case ItemKind::CText: break;
    }
    return ok ? kOk : fail(ctx, kErrBadNumber, v);
}

int read_list(const Ctx& ctx, RecordIn& in, Item* items, std::size_t n) {
    ListScanner scan(in);
    int st = scan.start();
    if (st != kOk) return st;
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        for (std::size_t k = 0; k < it.count; ++k) {
            ListScanner::Got got;
            std::string_view v;
            st = scan.next(got, v);
            if (st != kOk) return st;
            if (got == ListScanner::Got::Slash) return kOk;
            if (got == ListScanner::Got::Null) continue;
            st = assign(ctx, it, k, v);
            if (st != kOk) return st;
        }
    }
    return kOk;
}

// Builds the record; `starts`, when given, receives the offset at which each
// value begins (the places where a record that is too long may be split).
void build_list_record(std::string& rec, const Item* items, std::size_t n,
                       std::vector<std::size_t>* starts = nullptr) {
    rec.assign(1, ' ');
    if (starts) starts->clear();
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        for (std::size_t k = 0; k < it.count; ++k) {
            if (starts) starts->push_back(rec.size());
            switch (it.kind) {
            case ItemKind::I32: put_list_int(rec, static_cast<const std::int32_t*>(it.ptr)[k]); break;
            case ItemKind::F32:
                put_list_real(rec, static_cast<double>(static_cast<const float*>(it.ptr)[k]), 7, 15);
                break;
            case ItemKind::F64: put_list_real(rec, static_cast<const double*>(it.ptr)[k], 16, 25); break;
            case ItemKind::Str: rec += *static_cast<const std::string*>(it.ptr); break;
            case ItemKind::Text:
            case ItemKind::CText: rec.append(static_cast<const char*>(it.ptr), it.len); break;
            }
        }
    }
}

} // namespace
} // namespace rt::impl

namespace rt {
using namespace rt::impl;

int read_list_items(Unit u, Item* items, std::size_t n) {
    Ctx ctx{"list-directed read", u.number, u.report_errors};
    UnitState* s = nullptr;
    int st = prepare_unit(ctx, u, true, Form::Formatted, s);
    if (st != kOk) return st;
    ctx.state = s;
    UnitRecordIn in(ctx, s, u.record);
    return impl::read_list(ctx, in, items, n);
}

int read_list_items(InternalIn in, Item* items, std::size_t n) {
    Ctx ctx{"list-directed read", 0, in.report_errors, true};
    InternalRecordIn src(in.text);
    return impl::read_list(ctx, src, items, n);
}

int write_list_items(Unit u, const Item* items, std::size_t n) {
    Ctx ctx{"list-directed write", u.number, u.report_errors};
    UnitState* s = nullptr;
    int st = prepare_unit(ctx, u, false, Form::Formatted, s);
    if (st != kOk) return st;
    ctx.state = s;
    UnitRecordOut out(ctx, s, u.record);
    const std::size_t limit = s->recl > 0 ? static_cast<std::size_t>(s->recl) : kDefaultMaxRecord;
    build_list_record(s->out, items, n);
    if (s->out.size() <= limit || s->console || s->access != Access::Sequential)
        return out.put(s->out, true);
    // A list too long for one record of a sequential file goes on in further
    // records, each split before a value and continued after a blank, as a
    // list-directed read takes them back.
    std::vector<std::size_t> starts;
    build_list_record(s->out, items, n, &starts);
    std::size_t from = 0;          // start of the piece still to write
    std::size_t lead = 0;          // blank put in front of a continuation
    while (s->out.size() - from + lead > limit) {
        std::size_t cut = from;
        for (std::size_t at : starts)
            if (at > from && at - from + lead <= limit) cut = at;
        if (cut == from) break;    // one value longer than a record: refused below
        std::string piece = lead ? " " + s->out.substr(from, cut - from) : s->out.substr(from, cut - from);
        if (int st2 = out.put(piece, true); st2 != kOk) return st2;
        from = cut;
        lead = 1;
    }
    if (from == 0) return out.put(s->out, true);
    return out.put(" " + s->out.substr(from), true);
}

int write_list_items(InternalOut out, const Item* items, std::size_t n) {
    Ctx ctx{"list-directed write", 0, out.report_errors, true};
    std::string rec;
    build_list_record(rec, items, n);
    InternalRecordOut dst(ctx, out.data, out.len);
    return dst.put(rec, true);
}

} // namespace rt
