// A work zone for in-process tests: KMRZONE, KMRTMPDIR, KMRHOME and the
// other variables the stores expand, all inside one temporary directory.
#pragma once

#include <string>

#include "tests/stores/support_files.h"

class ZoneEnv {
public:
    ZoneEnv();
    ~ZoneEnv();
    const TempDir& dir() const { return dir_; }
    std::string zone(const std::string& name) const { return dir_.file("zone/" + name); }
    std::string tmp(const std::string& name) const { return dir_.file("tmp/" + name); }

private:
    TempDir dir_;
};
