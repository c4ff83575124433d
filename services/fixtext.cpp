/*
 * Edits character fields of fixed length in place and converts between such fields and numbers.
 * The fields are padded with blanks and carry no terminator, so their lengths come from the caller
 * or the view, and only the space counts as blank. The larger routines build on the small helpers:
 * left_adjust moves text through text_shift_left, and is_number trims and upper-cases a copy
 * before it scans. No state is kept between calls.
 */
#include "services/fixtext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "services/console.h"

namespace {

constexpr int kRemoveBlanksKept = 200;   // characters remove_blanks keeps at most
constexpr int kIntWidthField = 9;        // field int_width_char measures in
constexpr std::size_t kIsNumberMax = 80; // characters is_number looks at
constexpr int kRealTextWidth = 30;       // work field of real_to_text

bool is_blank(char c) { return c == ' '; }

void blank(char* p, int n) {
    if (n > 0) std::memset(p, ' ', static_cast<std::size_t>(n));
}

} // namespace

int len_trim(std::string_view field) {
    std::size_t n = field.size();
    while (n > 0 && is_blank(field[n - 1])) --n;
    return static_cast<int>(n);
}

void char_upper(char& out, char c) {
    out = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void text_upper(char* field, int len) {
    const int n = len_trim(field, len);
    for (int i = 0; i < n; ++i) char_upper(field[i], field[i]);
}

void text_shift_left(char* field, int len, int start, int n) {
    if (n <= 0 || start < 1 || start > len) return;
    // For the field "abcdef" with start 2 and n 2, from is 3 and to is 1: "def" moves left and two
    // blanks follow it, giving "adef  ".
    const int from = start - 1 + n;   // 0-based first character moved
    const int to = start - 1;
    if (from < len) {
        std::memmove(field + to, field + from, static_cast<std::size_t>(len - from));
        blank(field + len - n, n);
    } else {
        blank(field + to, len - to);
    }
}

void left_adjust(char* field, int len) {
    int lead = 0;
    while (lead < len && is_blank(field[lead])) ++lead;
    if (lead == len) return;
    text_shift_left(field, len, 1, lead);
}

void remove_blanks(char* field, int len, int& count) {
    int kept = 0;
    // kept never passes i, so packing in place does not overwrite unread characters. After 200
    // kept characters the loop stops, and the rest of the field is blanked.
    for (int i = 0; i < len && kept < kRemoveBlanksKept; ++i)
        if (!is_blank(field[i])) field[kept++] = field[i];
    blank(field + kept, len - kept);
    count = kept;
}

int is_digit(char c) { return c >= '0' && c <= '9' ? 1 : 0; }

void int_width_char(char& out, std::int32_t value) {
    int width = static_cast<int>(std::to_string(value).size());
    // The sign counts, so -42 gives '3'. The cap keeps the answer to one digit: 1234567890 has ten
    // characters and gives '9'.
    if (width > kIntWidthField) width = kIntWidthField;
    out = static_cast<char>('0' + width);
}

void int_to_text(char* out, std::int32_t value) {
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) > kIntTextLength) {
        std::memset(out, '*', kIntTextLength);
        return;
    }
    blank(out, kIntTextLength);
    digits.copy(out, digits.size());
}

int is_number(std::string_view field, int with_fraction) {
    if (field.size() > kIsNumberMax) field = field.substr(0, kIsNumberMax);
    std::string text(field);
    left_adjust(&text[0], static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(len_trim(text)));
    text_upper(&text[0], static_cast<int>(text.size()));
    if (text.empty()) return 0;

    bool in_exponent = false;
    bool point_seen = false;
    bool digit_before_exponent = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            if (!in_exponent) digit_before_exponent = true;
        } else if (c == '+' || c == '-') {
            const bool first = i == 0;
            // in_exponent is set only after a digit, so i - 1 is a valid index here. "1E-5" passes
            // when fractions are allowed, while the inner sign of "1-5" is refused.
            const bool after_exponent_letter = in_exponent && (text[i - 1] == 'E' || text[i - 1] == 'D');
            if (!first && !after_exponent_letter) return 0;
        } else if (c == '.' && with_fraction != 0 && !point_seen && !in_exponent) {
            point_seen = true;
        } else if ((c == 'E' || c == 'D') && with_fraction != 0 && !in_exponent) {
            if (!digit_before_exponent) return 0;
            in_exponent = true;
        } else {
            return 0;
        }
    }
    return digit_before_exponent ? 1 : 0;
}

void real_to_text(char* out, int len, float value, int decimals) {
    char work[kRealTextWidth];
    float rounded = 0.0f;
    real_to_fixed(value, decimals, work, kRealTextWidth, rounded);
    left_adjust(work, kRealTextWidth);
    // Positions past the 30 work characters become blanks; with a smaller len only the first len
    // characters are copied.
    for (int i = 0; i < len; ++i) out[i] = i < kRealTextWidth ? work[i] : ' ';
}

std::int32_t hex_to_int(std::string_view field) {
    const int n = len_trim(field);
    std::uint32_t sum = 0;
    std::uint32_t weight = 1;
    for (int i = n - 1; i >= 0; --i) {
        char c;
        char_upper(c, field[static_cast<std::size_t>(i)]);
        const int digit = (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : c - '0';
        // Digits are summed from the right: "1F" gives 15 + 16 = 31. Unsigned arithmetic wraps, so
        // "FFFFFFFF" comes out as -1, and from the ninth digit on the weight is 0.
        sum += static_cast<std::uint32_t>(digit) * weight;
        weight *= 16u;
    }
    return static_cast<std::int32_t>(sum);
}

int split_words(std::string_view field, int max_words, char* words, int word_len) {
    int count = 0;
    std::size_t i = 0;
    while (count < max_words) {
        while (i < field.size() && is_blank(field[i])) ++i;
        if (i >= field.size()) break;
        const std::size_t start = i;
        while (i < field.size() && !is_blank(field[i])) ++i;
        char* word = words + static_cast<std::ptrdiff_t>(count) * word_len;
        // A longer word is cut to word_len: "ab  cde f" with max_words 2 and word_len 2 gives "ab"
        // and "cd", and the "f" is not read.
        const std::size_t n = std::min(i - start, static_cast<std::size_t>(word_len > 0 ? word_len : 0));
        std::memcpy(word, field.data() + start, n);
        blank(word + n, word_len - static_cast<int>(n));
        ++count;
    }
    for (int k = count; k < max_words; ++k) blank(words + static_cast<std::ptrdiff_t>(k) * word_len, word_len);
    return count;
}
