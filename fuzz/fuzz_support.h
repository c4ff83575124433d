// Shared help of the fuzz targets: one work directory per process, the input
// written there as a file, program ends caught and counted, and the check
// that a run leaves no descriptor and no file behind.
//
// A target's LLVMFuzzerTestOneInput writes the input with put_input() and
// runs its reader inside run(). A reader that ends the program on bad input
// (stop, the runtime's error end, a fatal sink) is caught through the
// runtime's end hook: the run counts it and returns. After the run every
// file of the work directory that the target did not name as an input is a
// leftover (a lock, a temporary file) and aborts the fuzzer, as does a
// descriptor left open.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>
#include <set>
#include <string>
#include <system_error>

#include "platform/recio.h"
#include "platform/sys.h"

namespace kmrfuzz {

namespace fs = std::filesystem;

// Thrown by the end hook: the reader ended the program.
struct ProgramEnd {
    int status;
};

inline long& ends_caught() {
    static long n = 0;
    return n;
}

inline void report_ends() {
    if (ends_caught() > 0)
        std::fprintf(stderr, "kmrfuzz: %ld inputs ended the program as their reader does on bad input\n",
                     ends_caught());
}

inline void remove_work_dir();

// The process's work directory, created on first use and removed at exit.
inline const std::string& work_dir() {
    // Never destroyed: the exit handler that removes it runs after statics die.
    static const std::string* dir = [] {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        fs::path d = base / ("kmrfuzz-" + std::to_string(sys::process_id()));
        fs::remove_all(d, ec);
        fs::create_directories(d, ec);
        std::atexit(remove_work_dir);
        std::atexit(report_ends);
        return new std::string(d.string());
    }();
    return *dir;
}

inline void remove_work_dir() {
    std::error_code ec;
    fs::remove_all(work_dir(), ec);
}

inline std::string path(const std::string& name) { return work_dir() + "/" + name; }

// Writes the bytes as the file `name` of the work directory; its path.
inline std::string put_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::string p = path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return p;
}

// The open descriptors, each with what it refers to.
inline std::set<std::string> open_descriptors() {
    std::set<std::string> fds;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        fs::path target = fs::read_symlink(it->path(), lec);
        fds.insert(it->path().filename().string() + " -> " + target.string());
    }
    return fds;
}

[[noreturn]] inline void leftover(const std::string& what) {
    std::fprintf(stderr, "kmrfuzz: the run left %s behind\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Called when a reader ends the program, before the stack unwinds: a target
// notes there what the reader held (a store being loaded, say).
inline std::function<void()>& on_caught_end() {
    static std::function<void()> f;
    return f;
}

inline void throw_end(int status) {
    if (on_caught_end()) on_caught_end()();
    throw ProgramEnd{status};
}

// Runs one input's work. `tidy` runs after the work, also after a caught
// end (it closes what the reader left open, as the program's end would);
// then every file of the work directory not in `inputs` is a leftover.
template <class Work, class Tidy>
void run(std::initializer_list<const char*> inputs, Work&& work, Tidy&& tidy) {
    (void)work_dir();
    const std::set<std::string> before = open_descriptors();
    rt::testing::set_end_hook(throw_end);
    try {
        work();
    } catch (const ProgramEnd&) {
        ++ends_caught();
    }
    rt::testing::set_end_hook(nullptr);
    tidy();
    std::set<std::string> keep;
    for (const char* name : inputs) keep.insert(name);
    std::error_code ec;
    for (fs::directory_iterator it(work_dir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!keep.count(name)) leftover("the file " + name);
    }
    // The iteration's own descriptor differs between the two listings;
    // anything else new is the run's.
    const std::set<std::string> after = open_descriptors();
    int fresh = 0;
    std::string which;
    for (const std::string& fd : after)
        if (!before.count(fd) && fd.find("/proc/") == std::string::npos) {
            ++fresh;
            which += " " + fd;
        }
    if (fresh > 0) leftover("open descriptors:" + which);
}

template <class Work>
void run(std::initializer_list<const char*> inputs, Work&& work) {
    run(inputs, std::forward<Work>(work), [] {});
}

// Splits an input into pieces at the first bytes `sep` (for targets that
// take several files or a file and its arguments from one input).
inline std::string_view take_piece(std::string_view& rest, char sep) {
    std::size_t at = rest.find(sep);
    std::string_view piece = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return piece;
}

// Several files in one input: each as a 32-bit little-endian length and its
// bytes; a piece cut short by the end of the input takes what is there.
inline std::vector<std::string> unpack_files(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> files(count);
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < size; ++i) {
        std::uint32_t len = 0;
        for (int b = 0; b < 4 && at < size; ++b) len |= static_cast<std::uint32_t>(data[at++]) << (8 * b);
        std::size_t n = std::min<std::size_t>(len, size - at);
        files[i].assign(reinterpret_cast<const char*>(data) + at, n);
        at += n;
    }
    return files;
}

inline std::string pack_files(const std::vector<std::string>& files) {
    std::string out;
    for (const std::string& f : files) {
        std::uint32_t len = static_cast<std::uint32_t>(f.size());
        for (int b = 0; b < 4; ++b) out += static_cast<char>((len >> (8 * b)) & 0xFF);
        out += f;
    }
    return out;
}

inline std::string read_whole(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_whole(const std::string& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// For the seed programs: the seed file `name` of the corpus directory.
inline void put_seed(const char* corpus, const std::string& name, std::string_view bytes) {
    write_whole(std::string(corpus) + "/" + name, bytes);
}

} // namespace kmrfuzz
