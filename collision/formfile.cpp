/*
 * Reads numbered records from text files whose lines share one length, through a table of units
 * common to the routines. Opendf measures the record length on the first line and keeps it with
 * the scan format; Readdf turns a record number into a byte offset, reads the line and scans its
 * fields into the caller's pointers. A unit must be opened before it is read, and closed before it
 * is opened again. The table has no lock.
 */
#include "collision/formfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFieldSeparators = " ,\t";

struct FormUnit {
    std::FILE* stream = nullptr;
    // -1 means that the stream position is not to be relied on, so the next Readdf must seek.
    int lastRecord = -1;
    long recordLength = 0;
    std::string name;
    std::string format;
    bool busy = false;
};

FormUnit g_units[kFormUnits];

bool validUnit(int unit) { return unit >= 0 && unit < kFormUnits; }

// Conversions of a scan format: each "%" not followed by another "%".
int conversions(const char* format) {
    int n = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++n;
    }
    return n;
}

bool isSeparator(char c) { return c != '\0' && std::strchr(kFieldSeparators, c) != nullptr; }

// Fields of a line: the first after the leading separators, then one more
// for each run that starts after a separator.
int fieldCount(const char* line) {
    const char* p = line;
    while (isSeparator(*p)) ++p;
    if (*p == '\0') return 0;
    int n = 1;
    // In "1.5, 2.5 7" the comma adds nothing because a blank follows it; the blanks before 2.5 and
    // 7 add one each, giving 3.
    for (; *p; ++p)
        if (isSeparator(*p) && p[1] != '\0' && !isSeparator(p[1])) ++n;
    return n;
}

void freeUnit(FormUnit& u) {
    if (u.stream) std::fclose(u.stream);
    u = FormUnit();
}

// The conversions of a format, one text each ("%f", " %d" ...).
std::vector<std::string> splitFormat(const std::string& format) {
    // Each piece runs from its percent sign up to the next conversion, so "%f, %d" gives "%f, "
    // and "%d"; text before the first conversion is dropped.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < format.size()) {
        std::size_t p = format.find('%', i);
        while (p != std::string::npos && p + 1 < format.size() && format[p + 1] == '%') p = format.find('%', p + 2);
        if (p == std::string::npos) break;
        std::size_t next = format.find('%', p + 1);
        while (next != std::string::npos && next + 1 < format.size() && format[next + 1] == '%')
            next = format.find('%', next + 2);
        parts.push_back(format.substr(p, next == std::string::npos ? std::string::npos : next - p));
        i = next == std::string::npos ? format.size() : next;
    }
    return parts;
}

} // namespace

// Does not reserve the unit: until Opendf succeeds on it, a second call returns the same number.
int findFreeUnit() {
    for (int u = 0; u < kFormUnits; ++u)
        if (!g_units[u].busy) return u;
    return -1;
}

int Opendf(int unit, int, const char* name, const char* format) {
    if (!validUnit(unit)) {
        std::printf("Opendf: invalid logical unit %d\n", unit);
        return -4;
    }
    FormUnit& u = g_units[unit];
    if (u.busy) {
        std::printf("Opendf: logical unit %d is busy\n", unit);
        return -1;
    }
    // Binary mode keeps CR and LF as separate bytes, so the counted length agrees with the file
    // offsets Readdf seeks to.
    u.stream = std::fopen(name, "rb");
    if (!u.stream) {
        std::printf("Opendf: problem openning %s\n", name);
        return -2;
    }
    u.busy = true;
    int wanted = conversions(format);
    char line[kFormLine + 1];
    if (!std::fgets(line, sizeof line, u.stream)) {
        std::printf("Opendf: file %s read error\n", name);
        freeUnit(u);
        return -7;
    }
    if (fieldCount(line) != wanted) {
        std::printf("Opendf: error reading file %s, can't read %s in %s\n", name, format, line);
        freeUnit(u);
        return -3;
    }
    // A first line of 6 characters plus CR LF gives 8; an empty CR LF line after it makes that 10.
    // Reaching the end of the file while counting is an error, so something must follow the first
    // record.
    long length = static_cast<long>(std::strlen(line));
    while (true) {
        int c = std::fgetc(u.stream);
        if (c == EOF) {
            std::printf("Opendf: file %s read error\n", name);
            freeUnit(u);
            return -7;
        }
        if (c != '\r' && c != '\n') break;
        ++length;
    }
    std::rewind(u.stream);
    u.recordLength = length;
    u.name = name;
    u.format = format;
    u.lastRecord = -1;
    return 0;
}

int Rlendf(int unit) {
    if (!validUnit(unit)) {
        std::printf("Rlendf: invalid logical unit: %d\n", unit);
        return -4;
    }
    if (!g_units[unit].busy) {
        std::printf("Rlendf: Unit %d is not opened\n", unit);
        return -5;
    }
    return static_cast<int>(g_units[unit].recordLength);
}

long formFileSize(int unit) {
    if (!validUnit(unit) || !g_units[unit].busy) return -1;
    std::FILE* f = g_units[unit].stream;
    // The position is put back afterwards because Readdf may read on from it without a seek.
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0) return -1;
    return size;
}

int Readdf(int unit, int n, ...) {
    if (!validUnit(unit)) {
        std::printf("Readdf: invalid logical unit %d\n", unit);
        return -4;
    }
    FormUnit& u = g_units[unit];
    if (!u.busy) {
        std::printf("Readdf: Unit %d is not opened\n", unit);
        return -5;
    }
    // Only the direct successor of the last record is read without a seek. The test for a negative
    // lastRecord sends record 0 to the range check, as 0 would otherwise pass for the successor of
    // -1. With length 8, record 3 is sought at byte 16.
    if (n != u.lastRecord + 1 || u.lastRecord < 0) {
        long offset = static_cast<long>(n - 1) * u.recordLength;
        if (n < 1 || std::fseek(u.stream, offset, SEEK_SET) != 0 || std::ferror(u.stream)) {
            std::printf("Readdf: Cannot acces record #%d on unit #%d\n", n, unit);
            u.lastRecord = -1;
            return -6;
        }
    }
    char line[kFormLine + 1];
    if (!std::fgets(line, sizeof line, u.stream)) {
        std::printf("Readdf: Cannot read record #%d on unit #%d\n", n, unit);
        u.lastRecord = -1;
        return -7;
    }
    // fgets stops at the line end; the rest of a longer record is skipped
    // by the next seek.
    u.lastRecord = n;
    va_list args;
    va_start(args, n);
    // Scanning one conversion at a time lets separators part the fields though the format does not
    // name them. The added %n tells how far to advance: for "1.5,7" and "%f%d", 3 characters are
    // used, the comma is skipped, then 7 is read. A field that fails leaves its target and the
    // later ones untouched, yet the result is still 0.
    const char* p = line;
    for (const std::string& conversion : splitFormat(u.format)) {
        while (isSeparator(*p)) ++p;
        void* target = va_arg(args, void*);
        int used = 0;
        std::string withCount = conversion + "%n";
        if (std::sscanf(p, withCount.c_str(), target, &used) != 1) break;
        p += used;
    }
    va_end(args);
    return 0;
}

int Closedf(int unit) {
    if (!validUnit(unit)) {
        std::printf("Closedf: invalid logical unit %d\n", unit);
        return -4;
    }
    if (!g_units[unit].busy) {
        std::printf("Closedf: Unit %d is not opened\n", unit);
        return -5;
    }
    freeUnit(g_units[unit]);
    return 0;
}
