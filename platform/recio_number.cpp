// Number conversions of the edit descriptors and of list-directed I/O.
//
// Output fields are built from the correctly rounded decimal expansion of the
// binary value (printf), so a 32-bit real prints the digits of its exact
// value, never those of a widened approximation.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/recio_internal.h"

namespace rt::impl {
namespace {

constexpr int kNumberChars = 512;          // room for any printf of a finite double
constexpr std::size_t kTokenChars = 256;   // longest numeric token normalised on the stack
constexpr int kFixedGapColumns = 4;        // blanks after a list-directed fixed-form real

void put_stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

void put_right(std::string& out, const char* text, std::size_t n, int w) {
    if (n > static_cast<std::size_t>(w)) {
        put_stars(out, w);
        return;
    }
    out.append(static_cast<std::size_t>(w) - n, ' ');
    out.append(text, n);
}

bool put_special(std::string& out, double v, int w) {
    if (std::isfinite(v)) return false;
    const char* t = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
    put_right(out, t, std::strlen(t), w);
    return true;
}

// Mantissa digits (d of them, first non-zero unless v is 0) and the exponent
// of the form 0.ddd x 10^e.
int exp_digits(double v, int d, char* digits) {
    if (v == 0) {
        std::memset(digits, '0', static_cast<std::size_t>(d));
        return 0;
    }
    char buf[kNumberChars];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(v));
    // buf: D[.DDD]e+XX
    int k = 0;
    const char* p = buf;
    digits[k++] = *p++;
    if (*p == '.') ++p;
    while (k < d) digits[k++] = *p++;
    ++p; // 'e'
    return std::atoi(p) + 1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// m is the least number of digits: Iw is Iw.1, and Iw.0 writes zero as blanks.
void put_int(std::string& out, std::int64_t v, int w, int m) {
    char digits[24];
    std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    int n = 0;
    while (mag > 0) {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    int zeros = m > n ? m - n : 0;
    int len = (v < 0 ? 1 : 0) + zeros + n;
    if (len > w) {
        put_stars(out, w);
        return;
    }
    out.append(static_cast<std::size_t>(w - len), ' ');
    if (v < 0) out.push_back('-');
    out.append(static_cast<std::size_t>(zeros), '0');
    while (n > 0) out.push_back(digits[--n]);
}

void put_fixed(std::string& out, double v, int w, int d) {
    if (put_special(out, v, w)) return;
    char buf[kNumberChars];
    int n = std::snprintf(buf + 1, sizeof buf - 2, "%.*f", d, std::fabs(v));
    if (n < 0 || n >= static_cast<int>(sizeof buf) - 2) {
        put_stars(out, w);
        return;
    }
    char* text = buf + 1;
    if (d == 0) text[n++] = '.';
    // A leading zero before the point is written only when it fits.
    bool neg = std::signbit(v) && v != 0;
    if (text[0] == '0' && n > 1 && n + (neg ? 1 : 0) > w) {
        ++text;
        --n;
    }
    if (neg) {
        *--text = '-';
        ++n;
    }
    put_right(out, text, static_cast<std::size_t>(n), w);
}

void put_exp(std::string& out, double v, int w, int d, char letter) {
    if (put_special(out, v, w)) return;
    if (d <= 0 || d > kNumberChars / 2) {
        put_stars(out, w);
        return;
    }
    char digits[kNumberChars];
    int e = exp_digits(v, d, digits);
    char text[kNumberChars + 16];
    int t = 0;
    if (v < 0) text[t++] = '-';
    int zero_at = t;
    text[t++] = '0';
    text[t++] = '.';
    std::memcpy(text + t, digits, static_cast<std::size_t>(d));
    t += d;
    int ae = e < 0 ? -e : e;
    if (ae > 999) {
        put_stars(out, w);
        return;
    }
    if (ae <= 99) text[t++] = letter;
    text[t++] = e < 0 ? '-' : '+';
    if (ae > 99) text[t++] = static_cast<char>('0' + ae / 100);
    text[t++] = static_cast<char>('0' + ae / 10 % 10);
    text[t++] = static_cast<char>('0' + ae % 10);
    if (t > w && t - 1 <= w) {
        std::memmove(text + zero_at, text + zero_at + 1, static_cast<std::size_t>(t - zero_at - 1));
        --t;
    }
    put_right(out, text, static_cast<std::size_t>(t), w);
}

void put_list_int(std::string& out, std::int32_t v) { put_int(out, v, 12, 1); }

void put_list_real(std::string& out, double v, int sig, int width) {
    if (put_special(out, v, width)) return;
    if (v != 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*e", sig - 1, std::fabs(v));
        int k = std::atoi(std::strchr(buf, 'e') + 1); // v rounds to d.ddd x 10^k
        if (k >= -1 && k <= sig - 1) {
            put_fixed(out, v, width - kFixedGapColumns, sig - 1 - k);
            out.append(static_cast<std::size_t>(kFixedGapColumns), ' ');
            return;
        }
    }
    put_exp(out, v, width, sig, 'E');
}

bool parse_int(std::string_view s, std::int32_t& v) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    std::int64_t acc = 0;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return false;
        acc = acc * 10 + (s[i] - '0');
        if (acc > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (neg) acc = -acc;
    if (acc > std::numeric_limits<std::int32_t>::max() || acc < std::numeric_limits<std::int32_t>::min()) return false;
    v = static_cast<std::int32_t>(acc);
    return true;
}

namespace {

// Accepts [sign] digits [. digits] [exponent], the exponent being a letter
// E, D or Q (either case) with an optional sign, or a bare sign, followed by
// digits; at least one mantissa digit. Writes the form from_chars reads.
bool normalise_real(std::string_view s, char* buf, std::size_t cap, std::size_t& len) {
    std::size_t i = 0, o = 0;
    auto put = [&](char c) {
        if (o + 1 >= cap) return false;
        buf[o++] = c;
        return true;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-' && !put('-')) return false;
        ++i;
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (is_digit(c)) {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        if (!put(c)) return false;
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        char c = s[i];
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++i;
        else if (c != '+' && c != '-') return false;
        if (!put('e')) return false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            if (!put(s[i])) return false;
            ++i;
        }
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (!is_digit(s[i]) || !put(s[i])) return false;
        }
    }
    len = o;
    return true;
}

template <class T>
bool parse_real_as(std::string_view s, T& v) {
    char buf[kTokenChars];
    std::size_t len = 0;
    if (!normalise_real(s, buf, sizeof buf, len)) return false;
    T r{};
    auto res = std::from_chars(buf, buf + len, r);
    if (res.ptr != buf + len) return false;
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow is refused; an underflow reads as zero of its sign.
        std::size_t e = std::string_view(buf, len).find('e');
        if (e == std::string_view::npos || buf[e + 1] != '-') return false;
        r = buf[0] == '-' ? -T(0) : T(0);
    } else if (res.ec != std::errc()) {
        return false;
    }
    v = r;
    return true;
}

// Copies the field without its blanks into buf (false when it does not fit).
bool squeeze(std::string_view field, char* buf, std::size_t cap, std::size_t& len) {
    len = 0;
    for (char c : field) {
        if (c == ' ' || c == '\t') continue;
        if (len + 1 >= cap) return false;
        buf[len++] = c;
    }
    return true;
}

} // namespace

bool parse_real(std::string_view s, double& v) { return parse_real_as(s, v); }
bool parse_float(std::string_view s, float& v) { return parse_real_as(s, v); }

bool field_int(std::string_view field, std::int32_t& v) {
    char buf[kTokenChars];
    std::size_t len = 0;
    if (!squeeze(field, buf, sizeof buf, len)) return false;
    if (len == 0) {
        v = 0;
        return true;
    }
    return parse_int(std::string_view(buf, len), v);
}

bool field_real(std::string_view field, int d, double* dv, float* fv) {
    char buf[kTokenChars];
    std::size_t len = 0;
    if (!squeeze(field, buf, sizeof buf, len)) return false;
    if (len == 0) {
        if (dv) *dv = 0;
        if (fv) *fv = 0;
        return true;
    }
    std::string_view s(buf, len);
    char placed[kTokenChars + 64];
    if (d > 0 && s.find('.') == std::string_view::npos) {
        // No decimal point in the field: its last d mantissa digits are the
        // decimals. Place the point in the text so the value rounds once.
        std::size_t a = (s[0] == '+' || s[0] == '-') ? 1 : 0;
        std::size_t b = a;
        while (b < s.size() && is_digit(s[b])) ++b;
        std::size_t ndig = b - a;
        if (ndig == 0) return false;
        std::size_t o = 0;
        std::memcpy(placed, s.data(), a);
        o = a;
        std::size_t dd = static_cast<std::size_t>(d);
        if (ndig <= dd) {
            if (dd - ndig + 2 > 64) return false;
            placed[o++] = '0';
            placed[o++] = '.';
            for (std::size_t k = ndig; k < dd; ++k) placed[o++] = '0';
            std::memcpy(placed + o, s.data() + a, ndig);
            o += ndig;
        } else {
            std::memcpy(placed + o, s.data() + a, ndig - dd);
            o += ndig - dd;
            placed[o++] = '.';
            std::memcpy(placed + o, s.data() + a + ndig - dd, dd);
            o += dd;
        }
        std::memcpy(placed + o, s.data() + b, s.size() - b);
        o += s.size() - b;
        s = std::string_view(placed, o);
    }
    if (dv) return parse_real(s, *dv);
    return parse_float(s, *fv);
}

} // namespace rt::impl
