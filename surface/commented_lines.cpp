// Commented lines of the kmr curve and surface text file.
#include "surface/commented_lines.h"

#include <string>

#include "platform/recio.h"
#include "services/messages.h"

namespace {

constexpr char kSkippedMark = '#';   // a line beginning with it is skipped
constexpr int kLineShown = 80;       // characters of an offending line shown

// Shared by all units: the next line written, to whichever unit, takes it.
std::string g_comment;               // the pending comment

// Writes one line and clears the pending comment; 1 when it was written.
template <class... Ts>
int write_line(int unit, const std::string& format, const Ts&... items) {
    // Swapped out before the write, so a line the unit refuses uses up the comment too and it
    // cannot turn up on a later line.
    std::string comment;
    comment.swap(g_comment);
    // The comment is passed after the items and so fills the final A of the format; each format
    // handed in must end with one.
    return rt::write_fmt(rt::checked(unit), format, items..., comment) == rt::kOk ? 1 : 0;
}

// Builds the format for n values of one edit: n = 3 with "i6" gives "(3i6,' ',a)".
std::string repeated_format(int n, const char* edit) {
    return "(" + std::to_string(n) + edit + ",' ',a)";
}

template <class T>
int write_values(int unit, const T* values, int n, const char* edit) {
    // Without values no record is written, but the pending comment is still dropped; the 0
    // returned is the same as for a refused write.
    if (n <= 0) {
        g_comment.clear();
        return 0;
    }
    return write_line(unit, repeated_format(n, edit), rt::array(values, static_cast<std::size_t>(n)));
}

// Steps back one record and prints the file's name and that record.
void show_line(int unit) {
    (void)rt::backspace(unit);
    char text[kLineShown];
    // Reading the record again leaves the unit behind it, as before the step back. If this read
    // fails, nothing is printed and the caller's fatal_error is the only report.
    if (rt::read_fmt(rt::checked(unit), "(a)", rt::Text{text, sizeof text}) != rt::kOk) return;
    int n = kLineShown;
    while (n > 0 && text[n - 1] == ' ') --n;
    (void)rt::write_fmt(rt::kStar, "('file \"',A,'\" line=[',A,']')", rt::unit_name(unit),
                        std::string(text, static_cast<std::size_t>(n)));
}

} // namespace

void sdwcom(std::string_view text) {
    // Trailing blanks go before the length is measured. A text that is empty or all blanks gives
    // npos and becomes "()", which still counts as a comment.
    std::size_t end = text.find_last_not_of(' ');
    text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
    // 30 less the two parentheses leaves 28 characters: a text of 35 keeps its first 28.
    constexpr std::size_t kInside = kCommentField - 2;
    if (text.size() > kInside) text = text.substr(0, kInside);
    g_comment = "(" + std::string(text) + ")";
}

int sdwsep(int unit, int count1, int count2, int type, float value) {
    return write_line(unit, "(I5,I6,I4,F8.2,' * ',A)", count1, count2, type, value);
}

int sdwse4(int unit, int count1, int count2, int type, float value) {
    return write_line(unit, "(I4,I4,I4,F10.2,' * ',A)", count1, count2, type, value);
}

int sdwni(int unit, const int* values, int n) { return write_values(unit, values, n, "i6"); }
int sdwnr(int unit, const float* values, int n) { return write_values(unit, values, n, "E22.14"); }
int sdwnd(int unit, const double* values, int n) { return write_values(unit, values, n, "E26.18"); }

int sdwni(int unit, int a) { return sdwni(unit, &a, 1); }
int sdwni(int unit, int a, int b) {
    const int v[2] = {a, b};
    return sdwni(unit, v, 2);
}
int sdwni(int unit, int a, int b, int c) {
    const int v[3] = {a, b, c};
    return sdwni(unit, v, 3);
}
int sdwnr(int unit, float a) { return sdwnr(unit, &a, 1); }
int sdwnr(int unit, float a, float b) {
    const float v[2] = {a, b};
    return sdwnr(unit, v, 2);
}
int sdwnr(int unit, float a, float b, float c) {
    const float v[3] = {a, b, c};
    return sdwnr(unit, v, 3);
}
int sdwnr(int unit, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return sdwnr(unit, v, 4);
}

void sdskip(int unit) {
    std::string line;
    // Reading a line is the only way to see its first character, so the first line not skipped is
    // handed back by stepping back one record.
    while (rt::read_line(rt::checked(unit), line) == rt::kOk) {
        // The empty test must come first, as it guards line[0]. An empty line, or one with a blank
        // before the mark, ends the skipping.
        if (line.empty() || line[0] != kSkippedMark) {
            (void)rt::backspace(unit);
            return;
        }
    }
    // At the end of the file (or a unit that cannot be read): the next read
    // reports it.
}

void sdrsep(int unit, int& count1, int& count2, int& type, float& value, int& eof) {
    eof = 0;
    sdskip(unit);
    int st = rt::read_list(rt::checked(unit), count1, count2, type, value);
    // The end of the file is an ordinary result here, so it is told apart before the error branch,
    // which stops.
    if (st == rt::kEnd) {
        eof = 1;
        return;
    }
    if (st != rt::kOk) {
        show_line(unit);
        fatal_error("sdrsep", "Erreur de lecture", {});
    }
}

void sdrni(int unit, int* values, int n) {
    sdskip(unit);
    // Unlike in sdrsep, the end of the file counts as an error.
    if (rt::read_list(rt::checked(unit), rt::array(values, static_cast<std::size_t>(n))) != rt::kOk) {
        show_line(unit);
        fatal_error("sdrni", "erreur de lecture de % entiers", {n});
    }
}

void sdrnr(int unit, float* values, int n) {
    sdskip(unit);
    if (rt::read_list(rt::checked(unit), rt::array(values, static_cast<std::size_t>(n))) != rt::kOk) {
        show_line(unit);
        fatal_error("sdrnr", "erreur de lecture de % reels", {n});
    }
}
