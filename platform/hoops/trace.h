// Recorder: one line per call of the library, appended to the file that
// KMRGFXTRACE names (see hoops32.h for the line format).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace hoops {

class TraceLine {
public:
    explicit TraceLine(int ordinal);
    TraceLine& text(const char* s);
    TraceLine& integer(std::int64_t v);
    TraceLine& real32(float v);
    TraceLine& real64(double v);
    TraceLine& buffer(std::int32_t capacity);
    const std::string& str() const { return line_; }

private:
    std::string line_;
};

class Recorder {
public:
    ~Recorder();
    // Appends the line when recording is on; reports a file that cannot be
    // written through `report` once.
    template <class Report>
    void write(const TraceLine& line, Report&& report)
    {
        std::string error = append(line.str());
        if (!error.empty()) report(error);
    }

private:
    std::string append(const std::string& line);
    bool looked_up_ = false;
    bool failed_ = false;
    std::FILE* file_ = nullptr;
};

}  // namespace hoops
