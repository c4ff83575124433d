// Text channels.
#include "services/channels.h"

#include "services/status.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The index is the handle, and a null entry marks a free slot.
std::array<std::FILE*, kChannelCount> g_table{};  // empty at start

// Indexed by the mode without its sign. All are binary, so carriage returns and line feeds pass
// through untranslated.
constexpr const char* kModes[] = {"r+b", "rb", "w+b", "a+b"};
constexpr int kModeCount = 4;

std::FILE* stream_of(int handle) {
    return handle >= 0 && handle < kChannelCount ? g_table[static_cast<std::size_t>(handle)] : nullptr;
}

} // namespace

// Takes the lowest free slot, so the number of a closed channel is given out again. On -1 the
// stream still belongs to the caller.
int chan_register(std::FILE* stream) {
    for (int i = 0; i < kChannelCount; ++i) {
        if (!g_table[static_cast<std::size_t>(i)]) {
            g_table[static_cast<std::size_t>(i)] = stream;
            return i;
        }
    }
    return -1;
}

void chan_open(int& handle, const char* name, int mode, int& status) {
    handle = -1;
    status = 0;
    int m = std::abs(mode);
    if (m >= kModeCount) {
        status = kBadMode;
        return;
    }
    std::FILE* f = std::fopen(name, kModes[m]);
    if (!f) {
        status = m == 2 ? kCannotCreate : kNotOpen;
        return;
    }
    handle = chan_register(f);
    if (handle < 0) {
        std::fclose(f);  // no handle could ever close it
        status = kWriteFailed;
    }
}

void chan_open_f(int& handle, std::string_view name, int mode, int& status) {
    std::string n(name.substr(0, kChannelLineMax));
    std::size_t end = n.find_last_not_of(' ');
    // Drops the blank padding: "AB  " has its last non-blank at 1 and is cut to length 2. An
    // all-blank name keeps one blank.
    n.resize(end == std::string::npos ? std::min<std::size_t>(n.size(), 1) : end + 1);
    chan_open(handle, n.c_str(), mode, status);
}

void chan_read_line(int handle, char* buffer, int size, int& status) {
    status = 0;
    std::FILE* f = stream_of(handle);
    if (size <= 0) return;
    buffer[0] = '\0';
    if (!f) {
        status = kNotOpen;
        return;
    }
    int n = 0;
    bool line_feed = false;
    // One byte is kept for the terminator. What does not fit stays in the stream for the next
    // call.
    while (n < size - 1) {
        int c = std::fgetc(f);
        if (c == EOF) {
            // End of file before the first byte is kNotFound; after some bytes it is kReadError,
            // and those bytes are still delivered.
            status = n == 0 ? kNotFound : kReadError;
            break;
        }
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') {
            line_feed = true;
            break;
        }
    }
    buffer[n] = '\0';
    if (status == 0 && !line_feed) status = kBufferTooSmall;
    // For "AB\r\n" n goes from 4 to 3 here, and the loop below drops the carriage return, leaving
    // 2.
    if (line_feed) --n;
    while (n > 0 && buffer[n - 1] == '\r') --n;
    buffer[n] = '\0';
}

void chan_read_line_f(int handle, char* field, int size, int& status) {
    char line[kChannelLineMax];
    chan_read_line(handle, line, kChannelLineMax, status);
    // A line longer than the field is cut without changing the status.
    std::size_t n = std::min(std::strlen(line), static_cast<std::size_t>(size));
    std::memcpy(field, line, n);
    std::memset(field + n, ' ', static_cast<std::size_t>(size) - n);
}

void chan_write_line(int handle, const char* text, int& status) {
    status = 0;
    std::FILE* f = stream_of(handle);
    if (!f) {
        status = kNotOpen;
        return;
    }
    std::size_t n = std::strlen(text);
    if (std::fwrite(text, 1, n, f) != n) status = kWriteError;
    if (std::fwrite("\r\n", 1, 2, f) != 2) status = kWriteError;
}

void chan_write_line_f(int handle, std::string_view field, int& status) {
    std::string text(field.substr(0, kChannelLineMax));
    std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? std::min<std::size_t>(text.size(), 1) : end + 1);
    // An empty field goes out as one blank, the same as an all-blank one.
    if (text.empty()) text = " ";
    chan_write_line(handle, text.c_str(), status);
}

void chan_close(int handle, int& status) {
    status = 0;
    std::FILE* f = stream_of(handle);
    if (!f || std::fclose(f) != 0) {
        status = kNotOpen;
        if (!f) return;
    }
    // fclose ends the stream even when it reports failure, so the slot is freed either way; using
    // the old pointer again would be undefined.
    g_table[static_cast<std::size_t>(handle)] = nullptr;
}

void chan_close_f(int& handle, int& status) { chan_close(handle, status); }
