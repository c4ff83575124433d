/*
 * Converts between blank-padded character fields and ordinary strings, and cuts path lists into
 * their elements. Trimming and splitting both use the header's blank test, so control characters
 * such as tabs count as blanks too.
 */
#include "services/namefields.h"

#include <algorithm>
#include <cstring>

namespace names {

namespace {
bool is_list_separator(char c) { return is_blank(c) || c == ',' || c == ';'; }
} // namespace

std::string_view trim_trailing(std::string_view text) {
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string field_text(const char* field, int size) {
    return std::string(trim_trailing(std::string_view(field, size > 0 ? static_cast<std::size_t>(size) : 0)));
}

void fill_field(char* field, int size, std::string_view text) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size));
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', static_cast<std::size_t>(size) - n);
}

std::vector<std::string> split_path_list(std::string_view list) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && is_list_separator(list[i])) ++i;
        std::size_t j = i;
        while (j < list.size() && !is_list_separator(list[j])) ++j;
        if (j > i) {
            std::string e(list.substr(i, j - i));
            // Just one separator goes: "d1//" gives "d1/", and an element "/" alone becomes an
            // empty string, which is still added to the list.
            if (is_separator(e.back())) e.pop_back();
            out.push_back(e);
        }
        i = j;
    }
    return out;
}

} // namespace names
