// Tagged binary curve file.
#include "stores/curvefile.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "platform/recio.h"
#include "stores/recfile.h"

namespace {

// Any value whose four bytes read differently in reverse would do: 256 has the bytes 00 01 00 00
// or 00 00 01 00, so a file of the other order yields 65536 here and the comparison fails.
constexpr std::int32_t kByteOrderWord = 256;
constexpr int kFatalStatus = -1; // exit status of the module's failures

// Whether the last file opened for reading is in the other byte order.
bool g_swapped = false;

// Open files by handle, and the name of each open stream for the messages.
std::map<int, std::FILE*>& files() { return process_lifetime<std::map<int, std::FILE*>>(); }
// Counts up and is not wound back on close, so a closed handle is no longer found and 0 never
// names an open file.
int g_next_handle = 1;

std::map<const std::FILE*, std::string>& paths() {
    return process_lifetime<std::map<const std::FILE*, std::string>>();
}

[[noreturn]] void fatal_write(const std::string& name) {
    rt::console_write("*** Cannot write file " + name + ".\n");
    rt::exit_program(kFatalStatus);
}

// Gives an empty name for a stream that did not come through nurbsbin_fopen, so the message can
// still be printed.
std::string name_of(const std::FILE* stream) {
    auto it = paths().find(stream);
    return it != paths().end() ? it->second : std::string();
}

// The limits are tested before the cast because converting an out-of-range float to an integer is
// undefined. 2147483647 has no exact float and becomes 2147483648, so the >= test catches every
// value too large. In range, 7.9 gives 7 and -7.9 gives -7.
std::int32_t truncate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

void put_real(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }
void put_int(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }

// The bytes are reversed while still an integer; only then does word_real or word_int interpret
// them.
std::uint32_t get_word(const std::uint8_t* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return g_swapped ? fb_swap32(u) : u;
}
float word_real(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
float word_int(std::uint32_t u) { return static_cast<float>(static_cast<std::int32_t>(u)); }

// Payload size of a tag, 0 for a tag without record.
std::size_t payload_size(char tag) {
    switch (tag) {
    case 'b': case 'p': case 'c': case 'r': case 'e': case 'n': return 8;
    case 'd': case 'm': case 'f': return 4;
    default: return 0;
    }
}

std::FILE* find(int handle) {
    auto it = files().find(handle);
    return it == files().end() ? nullptr : it->second;
}

} // namespace

void nurbsbin_pack_en(std::uint8_t out[8], float x, float y) {
    put_real(out, x);
    put_int(out + 4, truncate(y));
}
void nurbsbin_pack_bp(std::uint8_t out[8], float x, float y) {
    put_real(out, x);
    put_real(out + 4, y);
}
void nurbsbin_pack_cr(std::uint8_t out[8], float x, float y) {
    put_int(out, truncate(x));
    put_int(out + 4, truncate(y));
}

std::FILE* nurbsbin_fopen(const char* path, const char* mode) {
    std::FILE* stream = std::fopen(path, mode);
    if (!stream) {
        rt::console_write(std::string("*** Cannot open file ") + path + " in mode " + mode + ".\n");
        rt::exit_program(kFatalStatus);
    }
    paths()[stream] = path;
    if (std::strcmp(mode, "w+b") == 0) {
        std::uint8_t word[4];
        put_int(word, kByteOrderWord);
        if (std::fwrite(word, 1, 4, stream) != 4) fatal_write(name_of(stream));
    } else if (std::strcmp(mode, "r+b") == 0) {
        // Reading the word also moves the stream to the first record. A file shorter than four
        // bytes counts as native order.
        std::uint8_t word[4] = {};
        if (std::fread(word, 1, 4, stream) == 4) {
            std::int32_t v;
            std::memcpy(&v, word, 4);
            g_swapped = v != kByteOrderWord;
        } else {
            g_swapped = false;
        }
    }
    return stream;
}

int nurbsbin_encode(std::FILE* stream, char tag, float x, float y) {
    // One tag byte and the largest payload, 8 bytes.
    std::uint8_t record[9];
    record[0] = static_cast<std::uint8_t>(tag);
    std::uint8_t* payload = record + 1;
    switch (tag) {
    case 'b': case 'p': nurbsbin_pack_bp(payload, x, y); break;
    case 'c': case 'r': nurbsbin_pack_cr(payload, x, y); break;
    case 'e': case 'n': nurbsbin_pack_en(payload, x, y); break;
    case 'd': case 'm': put_int(payload, truncate(x)); break;
    case 'f': put_real(payload, x); break;
    default: return 0;
    }
    // Tag and payload go out in one call without padding: 9 bytes for 'b', 5 for 'd'.
    std::size_t n = 1 + payload_size(tag);
    if (std::fwrite(record, 1, n, stream) != n) fatal_write(name_of(stream));
    return 1;
}

int nurbsbin_decode(std::FILE* stream, char& tag, float& first, float& second) {
    // Kept as an int so that a byte 0xFF is not mistaken for EOF.
    int c = std::fgetc(stream);
    if (c == EOF) return 0;
    tag = static_cast<char>(c);
    std::size_t n = payload_size(tag);
    // The tag has already been stored and its byte consumed; with no known length, the payload
    // cannot be skipped.
    if (n == 0) return 0;
    std::uint8_t payload[8];
    // A payload cut short leaves first and second unchanged, although tag is already set.
    if (std::fread(payload, 1, n, stream) != n) return 0;
    std::uint32_t a = get_word(payload);
    switch (tag) {
    case 'b': case 'p':
        first = word_real(a);
        second = word_real(get_word(payload + 4));
        break;
    case 'c': case 'r':
        first = word_int(a);
        second = word_int(get_word(payload + 4));
        break;
    case 'e': case 'n':
        first = word_real(a);
        second = word_int(get_word(payload + 4));
        break;
    case 'd': case 'm': first = word_int(a); break;
    default: first = word_real(a); break; // f
    }
    return 1;
}

void nurbsbin_open(std::string_view name, int mode, int& handle) {
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 0x20) name.remove_suffix(1);
    // A string_view need not end in a zero byte, which fopen requires, hence the copy.
    std::string path(name);
    std::FILE* stream = nurbsbin_fopen(path.c_str(), mode == 1 ? "w+b" : "r+b");
    handle = g_next_handle++;
    files()[handle] = stream;
}

int nurbsbin_write(int handle, char tag, float x, float y) {
    std::FILE* stream = find(handle);
    return stream ? nurbsbin_encode(stream, tag, x, y) : 0;
}

void nurbsbin_read(int handle, char& tag, float& x, float& y, int& status) {
    std::FILE* stream = find(handle);
    status = stream ? nurbsbin_decode(stream, tag, x, y) : 0;
}

void nurbsbin_close(int handle) {
    std::FILE* stream = find(handle);
    if (!stream) return;
    files().erase(handle);
    // The name is copied before its entry is erased, since fatal_write may need it after the
    // stream is gone. The entry must go because a later fopen may return the same pointer.
    std::string name = name_of(stream);
    paths().erase(stream);
    // A failed flush is remembered, as fclose may then succeed; the stream is closed in either
    // case.
    bool failed = std::fflush(stream) != 0;
    if (std::fclose(stream) != 0) failed = true;
    if (failed) fatal_write(name);
}

void nurbsbin_closeall() {
    // Covers only streams registered by nurbsbin_open; one taken directly from nurbsbin_fopen
    // stays with its caller. The map is cleared after the loop, so no iterator is invalidated.
    for (const auto& [handle, stream] : files()) {
        paths().erase(stream);
        if (stream) std::fclose(stream);
    }
    files().clear();
}
