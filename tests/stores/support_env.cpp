/*
 * Gives a test its own work zone: the constructor makes the directories and points the process
 * environment at them, and the destructor clears the same variables.
 */
#include "tests/stores/support_env.h"

#include <cstdlib>
#include <filesystem>

namespace {
const char* const kVariables[] = {"KMRZONE", "KMRTMPDIR", "KMRHOME", "KMRDATA", "TXTPATH", "KMRLANG", "KMRUNITS", "KMRNULL", "ENVPATH"};
}

ZoneEnv::ZoneEnv() {
    std::filesystem::create_directories(dir_.file("zone"));
    std::filesystem::create_directories(dir_.file("tmp"));
    std::filesystem::create_directories(dir_.file("txt"));
    std::filesystem::create_directories(dir_.file("config"));
    write_text(dir_.file("config/environ.cfg"), "");
    // Drops values inherited from the shell; KMRUNITS and KMRNULL are not set again below, so they
    // stay absent.
    for (const char* v : kVariables) unsetenv(v);
    setenv("KMRZONE", dir_.file("zone").c_str(), 1);
    setenv("KMRTMPDIR", dir_.file("tmp").c_str(), 1);
    setenv("KMRHOME", dir_.path().c_str(), 1);
    setenv("KMRDATA", "data", 1);
    setenv("TXTPATH", dir_.file("txt").c_str(), 1);
    setenv("KMRLANG", "en", 1);
    setenv("ENVPATH", dir_.file("config").c_str(), 1);
}

ZoneEnv::~ZoneEnv() {
    for (const char* v : kVariables) unsetenv(v);
}
