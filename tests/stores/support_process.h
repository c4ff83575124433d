// Runs the stores' probe program as a child process in a clean environment,
// with a bounded wait.
#pragma once

#include <string>
#include <vector>

struct ProbeResult {
    int status = -1000;     // exit status (0-255), -1000 when it did not end
    std::string output;     // standard output and standard error
};

// Path of the probe program in the build tree.
std::string probe_path();

// Starts the probe with `args`, in directory `cwd`, with exactly the
// environment `env` ("NAME=value" entries); waits at most `timeout_s`
// seconds, then kills it.
ProbeResult run_probe(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, int timeout_s = 60);

// Starts it without waiting; returns the process id.
int start_probe(const std::vector<std::string>& args, const std::string& cwd,
                const std::vector<std::string>& env, const std::string& output_file);
// Waits at most `timeout_s` seconds for a started probe; kills it after.
int wait_probe(int pid, int timeout_s = 60);
