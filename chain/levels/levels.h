// Level slicing stage (qmt98a): the program's road, the level list and the
// tool's Z max. The sections and their crossings are in
// chain/levels/sections.h, the flat levels in chain/levels/flat_levels.h.
//
// Heights: section points carry the height of the tool's centre; the level
// table holds these heights less the offset c = tool parameter 3, and every
// level is written and compared with the sections as level + c.
//
// Files of the road ($TMP unless named):
//   opt00                one list-directed record: p4 - p3 (0 when p4 < 0.001),
//                        p103, p104, p58
//   qmt.lev              one list-directed record per level, highest first:
//                        number k and height level(k) + c (before the levels
//                        are moved off the flat levels)
//   $KMRZONE/outil<n>.niv  level file, read when it exists: rows a b d,
//                        levels from a down to b at step d (zone units)
//   $KMRZONE/outil<n>.zma  one list-directed real: the tool's Z max
//   outil<n>.inf code 41 a 40-character text: the Z max list-directed, then
//                        "   outil.zma"
//
// Stops of the road, each reported with error_note (console and
// $TMP/kmrerror.prg) and leaving the crash marker, exit status 0:
//   "Zmax or Zmin ?@#!"      more than 998 steps between top and bottom
//                            without a level file
//   "level number > 1000"    the level list outgrows its table
//   "rdata(1)=0 !"           the current tool cannot be loaded
//   "no material in the sections usi.x and usi.y: no level"
//                            a direction without any point with material
//                            (after the range check, which takes most of
//                            them without a level file)
//   "Zmax below Zmin: no level"
//                            the top (Z max, or 0 when the tool has none)
//                            lies below the bottom of the sections (after
//                            the range check as well)
//   "no level between Zmax and Zmin"
//                            the level file yields no level
#pragma once

#include <string_view>
#include <vector>

constexpr int kLevelTable = 1000;        // places of the level table
constexpr int kMaxLevels = 999;          // more levels stop the program
constexpr int kMaxLevelSteps = 998;      // range / step allowed without a level file
constexpr int kZmaxCode = 41;            // tool information code of the Z max
constexpr int kZmaxText = 40;            // characters of the code-41 text

// Tool parameters and the values derived from them (tool parameter numbers
// as in the parameter file).
struct LevelParameters {
    int tool = 0;           // n = trunc(p2)
    float offset = 0.0f;    // c = p3
    float p4 = 0.0f;
    float p10 = 0.0f;
    float step = 0.1f;      // s = p19, at least 0.1
    float least_gap = 0.0f; // g = min(p9, 0.05)
    float clearance = 0.15f;// m = max(g + 0.15, 0.15)
};

// The program's state for one run.
struct LevelsState {
    LevelParameters par;
    std::vector<float> levels;       // level table, highest first (heights less c)
    std::vector<float> flat_levels;  // flat levels, centre heights, in the order added
    float zmin_x = 0.0f, zmax_x = 0.0f, zmin_y = 0.0f, zmax_y = 0.0f;
    float bottom = 0.0f;             // B
    float top = 0.0f;                // Ztop
    float zmax_tool = 0.0f;          // zs
    bool level_file = false;
};
LevelsState& levels_state();

// Step 5: the first pass over usi.x and usi.y: the height range of each
// direction into the state, the stretches with material to $TMP/usict.tmp,
// the flat segments to zplat.x and zplat.y.
void sections_first_pass(LevelsState& st);

// The program: fifteen steps from the crash marker protocol to the crossing
// files. Returns 0 at its normal end; the stops of the road end the process.
int zlevel_main();

// Stops the program after reporting `text` with error_note: the crash marker
// stays, so the next chain program refuses to run.
[[noreturn]] void levels_stop(std::string_view text);

// The level list from `top` down to `bottom` at `step`, or as the tool's
// level file outil<n>.niv lists it (opened on file unit `unit`); levels of
// the file closer than `least_gap` to the previous one are dropped. A list
// that would outgrow the table stops with "level number > 1000".
void level_list(float top, float bottom, float step, int& nlev, std::vector<float>& levels,
                int n, int unit, float least_gap);
// The earlier form of level_list (no caller in the chain): the same but for
// the end of the stepped list, where the bottom replaces the last level
// when they are at most 1.0 apart and is appended otherwise.
void level_list_old(float top, float bottom, float step, int& nlev, std::vector<float>& levels,
                    int n, int unit, float least_gap);

// The tool's Z max: code 41 of the tool information file (status 1), else
// outil<n>.zma, which is then stored back (status that of safety_z_store);
// zs stays as it was when neither exists (status 0).
void safety_z_get(int unit, int n, float& zs, int& status);
// Rewrites outil<n>.zma and code 41; status 1 when code 41 was written.
void safety_z_store(int n, float zs, int& status);
