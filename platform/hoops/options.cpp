/*
 * Turns option text into a list of options and numeric text into numbers. Text is first cut at its
 * outer commas; parse_options then hands each piece to parse_item, while parse_reals converts each
 * piece itself. A value in parentheses stays raw text, so whoever uses it can parse it again by
 * its own rules. The functions share no state, and the views point into the text being parsed
 * until results are copied into strings.
 */
#include "platform/hoops/options.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace hoops {
namespace {

// The cast matters: isspace is undefined for negative values other than EOF, which a plain char
// above 127 can become.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Lower case, every run of blanks folded into one blank.
std::string fold_words(std::string_view s)
{
    std::string out;
    // A blank is written only once another word follows, so "Hidden   LINES" becomes "hidden
    // lines".
    bool pending_blank = false;
    for (char c : trim(s)) {
        if (is_blank(c)) {
            pending_blank = true;
            continue;
        }
        if (pending_blank) out += ' ';
        pending_blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool has_any(std::string_view s, std::string_view chars)
{
    return s.find_first_of(chars) != std::string_view::npos;
}

// Splits at the commas outside parentheses; false when they do not balance.
bool split_top_level(std::string_view text, std::vector<std::string_view>& parts)
{
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Stopping below zero rejects ")a(", whose counts would still balance at the end.
            if (--depth < 0) return false;
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even when empty: "" gives one empty piece and "a," gives "a" and "".
    parts.push_back(text.substr(start));
    return depth == 0;
}

std::string parse_item(std::string_view item, Option& out)
{
    item = trim(item);
    if (item.empty()) return "empty option";

    std::size_t eq = item.find('=');
    // Without '=', eq is npos and substr takes the whole item.
    std::string_view name = trim(item.substr(0, eq));
    if (name.empty()) return "option without a name";
    if (has_any(name, "()")) return "misplaced parenthesis in \"" + std::string(item) + "\"";

    out.name = fold_words(name);
    // The blank in the prefix keeps a name like "normals" whole; a bare "no" is an ordinary name.
    if (out.name.rfind("no ", 0) == 0) {
        out.negated = true;
        out.name.erase(0, 3);
    }
    if (eq == std::string_view::npos) return {};

    if (out.negated) return "\"no\" option with a value: \"" + std::string(item) + "\"";
    std::string_view value = trim(item.substr(eq + 1));
    if (value.empty()) return "option \"" + out.name + "\" without a value";
    out.has_value = true;
    if (value.front() == '(') {
        if (value.back() != ')') return "text after the parentheses of \"" + out.name + "\"";
        // The parentheses balance (checked by the caller), so the first one
        // must close at the very end for the value to be one group.
        int depth = 0;
        // For "(a)(b)" the depth returns to 0 at index 2 of 6 characters, so the value is refused.
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '(') ++depth;
            if (value[i] == ')' && --depth == 0 && i + 1 != value.size())
                return "text after the parentheses of \"" + out.name + "\"";
        }
        out.parenthesised = true;
        // Case and inner blanks are kept here, unlike plain values, which are folded below.
        out.value = std::string(trim(value.substr(1, value.size() - 2)));
        return {};
    }
    if (has_any(value, "()=")) return "malformed value of \"" + out.name + "\"";
    out.value = fold_words(value);
    return {};
}

}  // namespace

OptionList parse_options(std::string_view text)
{
    OptionList list;
    std::vector<std::string_view> parts;
    if (!split_top_level(text, parts)) {
        list.error = "unbalanced parentheses";
        return list;
    }
    for (std::string_view part : parts) {
        Option option;
        std::string error = parse_item(part, option);
        if (!error.empty()) {
            // One bad item discards those already parsed, so a list with an error has no items.
            list.items.clear();
            list.error = error;
            return list;
        }
        list.items.push_back(std::move(option));
    }
    return list;
}

std::optional<std::vector<double>> parse_reals(std::string_view text)
{
    std::vector<std::string_view> parts;
    if (!split_top_level(text, parts)) return std::nullopt;
    std::vector<double> values;
    for (std::string_view part : parts) {
        part = trim(part);
        // from_chars accepts a leading minus but no plus.
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        double v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // The end check refuses "1.5x", and isfinite refuses "inf" and "nan", which from_chars
        // accepts.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || !std::isfinite(v))
            return std::nullopt;
        values.push_back(v);
    }
    return values;
}

std::optional<long> parse_integer(std::string_view text)
{
    text = trim(text);
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12.5" stops at the point and is refused; a number too large for long sets ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace hoops
