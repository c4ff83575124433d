/*
 * Decides whether three coordinates stay readable side by side in fixed-width fields, by
 * formatting each through the record I/O and inspecting the text, and spells out a point for
 * messages without any field width.
 */
#include "converters/record_fields.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/recio.h"

namespace {

// The field of a value as the record I/O writes it with Fwidth.decimals.
std::string field_text(float value, int width, int decimals) {
    std::vector<char> field(static_cast<std::size_t>(width), ' ');
    const std::string format = "(F" + std::to_string(width) + "." + std::to_string(decimals) + ")";
    (void)rt::write_fmt(rt::checked(rt::InternalOut{field.data(), field.size()}), format, value);
    return std::string(field.data(), field.size());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// With width 10 and 3 decimals, y = 123456 fills its field as 123456.000 and would run into x, so
// it is refused; -12345.000 is as long but passes.
bool record_fits(const float xyz[3], int width, int decimals) {
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(xyz[i])) return false;
        const std::string text = field_text(xyz[i], width, decimals);
        // Asterisks replace a value too wide for its field: 1234567.000 needs 11 characters.
        if (text.find('*') != std::string::npos) return false;
        // A full field after another one must begin with its sign.
        if (i > 0 && !text.empty() && (is_digit(text[0]) || text[0] == '.')) return false;
    }
    return true;
}

std::string point_text(const float xyz[3], int decimals) {
    std::string out;
    for (int i = 0; i < 3; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(xyz[i]));
        if (i > 0) out += ' ';
        out += buf;
    }
    return out;
}
