// Test support for the record I/O runtime: a temporary directory per test,
// whole-file bytes, and a child process run with bounded waiting.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace recio_test {

class TempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
    std::string dir_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string bytes(std::initializer_list<int> values);
// Little-endian bytes of 32-bit values.
std::string le32(std::int32_t v);
std::string le32f(float v);

struct ProcessResult {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};
// Runs `args` in `dir` with `input` on stdin and an environment of only
// PATH=/usr/bin:/bin; kills it after 20 seconds.
ProcessResult run_process(const std::vector<std::string>& args, const std::string& dir, const std::string& input = "");

} // namespace recio_test
