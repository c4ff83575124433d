// Test support for the system-service tests: a temporary directory that is
// removed afterwards, a clean process environment, small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace svctest {

// Unsets every variable the services read (KMR*, *PATH but PATH itself)
// so that nothing of the machine's environment leaks into a test.
void clean_environment();
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// A regular expression that matches `text` literally (death-test output).
std::string literal(const std::string& text);

using kmrtest::read_file;
using kmrtest::write_file;
bool file_present(const std::string& path);
void make_dir(const std::string& path);

// Result of a program run: exit status and everything it printed.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `program` with `args` in directory `cwd` with the given extra
// environment (NAME=value texts) on top of a clean one; bounded by
// `timeout_s` seconds (the child is killed after that).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env,
                      int timeout_s = 30);

// A fresh temporary directory with a clean environment; everything below
// it is removed at the end of the test.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& relative) const { return dir_ + "/" + relative; }
    // KMRHOME with config/environ.cfg holding `cfg`, and an empty ENV list.
    void minimal_home(const std::string& cfg = "[var]\n");
    std::string dir_;
};

} // namespace svctest
