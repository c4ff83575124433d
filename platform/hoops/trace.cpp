/*
 * Builds a trace line field by field through chained calls, each of which appends a space and one
 * value, and appends finished lines to a file. The recorder consults the environment at its first
 * append only and then keeps the file open until it is destroyed. An empty result from append
 * means either that the line was written or that nothing is being recorded.
 */
#include "platform/hoops/trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace hoops {

TraceLine::TraceLine(int ordinal) : line_(std::to_string(ordinal)) {}

TraceLine& TraceLine::text(const char* s)
{
    if (s == nullptr) {
        // Written without quotes, so a null pointer stays distinct from the string "null".
        line_ += " null";
        return *this;
    }
    line_ += " \"";
    for (const char* p = s; *p != '\0'; ++p) {
        // Unsigned, so that bytes from 0x80 up take the hex branch; a negative char would
        // otherwise be below 0x20 and print sign-extended.
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            line_ += '\\';
            line_ += char(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            line_ += hex;
        } else {
            line_ += char(c);
        }
    }
    line_ += '"';
    return *this;
}

TraceLine& TraceLine::integer(std::int64_t v)
{
    line_ += ' ' + std::to_string(v);
    return *this;
}

TraceLine& TraceLine::real32(float v)
{
    // The bit pattern is recorded, not a decimal form, so no precision is lost: 1.0f becomes
    // f:3F800000.
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char hex[16];
    std::snprintf(hex, sizeof hex, " f:%08X", static_cast<unsigned>(bits));
    line_ += hex;
    return *this;
}

TraceLine& TraceLine::real64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char hex[24];
    std::snprintf(hex, sizeof hex, " d:%016llX", static_cast<unsigned long long>(bits));
    line_ += hex;
    return *this;
}

TraceLine& TraceLine::buffer(std::int32_t capacity)
{
    line_ += " buffer:" + std::to_string(capacity);
    return *this;
}

Recorder::~Recorder()
{
    if (file_ != nullptr) std::fclose(file_);
}

std::string Recorder::append(const std::string& line)
{
    if (!looked_up_) {
        // Set before the open is tried, so a failed open is reported once and later calls return
        // quietly.
        looked_up_ = true;
        const char* name = std::getenv("KMRGFXTRACE");
        if (name != nullptr && *name != '\0') {
            file_ = std::fopen(name, "a");
            if (file_ == nullptr)
                return std::string("cannot open trace file ") + name + ": " + std::strerror(errno);
        }
    }
    if (file_ == nullptr || failed_) return {};
    // Flushed line by line, so that the trace survives a crash of the caller.
    if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) < 0 || std::fflush(file_) != 0) {
        failed_ = true;
        return "cannot write the trace file";
    }
    return {};
}

}  // namespace hoops
