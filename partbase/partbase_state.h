// Internal to the part base module: its process-wide state and the record
// layer calls that every routine of the module shares.
#pragma once

#include <string>

#include "partbase/partbase.h"

struct CompanionFile {
    int handle = 0;
    bool open = false;
    int count = 0;  // files 8 to 11
};

struct PartBaseState {
    int mode = 1;          // open mode of files opened later
    bool open = false;     // basepart.bas
    int handle = 0;
    int count = 0;         // records of basepart.bas
    int type1 = 0;         // entities of type 1 and 2
    int type2 = 0;
    CompanionFile files[5];            // numbers 8 to 12
    float box[6] = {0, 0, 0, 0, 0, 0}; // the running box
    int layer_status = 0;  // the status variable registered with the record layer
};

PartBaseState& pb_state();
// The companion file of number u, nullptr outside 8 to 12.
CompanionFile* pb_companion(int u);

// Rounded half away from zero, and cut towards zero, both held within the
// 32-bit range (default records hold the largest real).
int pb_round(float v);
int pb_trunc(float v);

// Reads `count` reals of record n. The status follows the record layer
// (the last failure on the file is reported again); `got` tells whether
// this read itself delivered the values.
int pb_read(int handle, int n, float* values, int count, bool& got);
// bsread that also tells whether the values were delivered (the status
// may repeat an earlier failure of the file while the values are good).
bool pb_read_part(int n, float rec[kPartFields], int& status);
// Writes `count` reals as record n: 0 or the write's own failure.
int pb_write(int handle, int n, const float* values, int count);
// "$KMRZONE/" + file, expanded; `exists` tells whether it is there.
std::string pb_zone_file(const char* file, bool& exists);
// Opens a part base file with the current mode: 0 or the layer's code.
int pb_open_file(int& handle, const std::string& name, int mode, const char* format);
