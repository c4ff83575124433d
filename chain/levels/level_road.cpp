// qmt98a, the level slicing stage: the program's road.
//
//   1 crash marker      6 flat levels of the sections   11 Z max of a level file
//   2 tool parameters   7 bottom and top                12 flat faces of the part
//   3 opt00             8 level file, Z max             13 qmt.lev, levels off flats
//   4 title             9 range check                   14 crossings dz.x, dz.y
//   5 first pass       10 level list                    15 end of the protocol
#include "chain/levels/levels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chain/levels/flat_levels.h"
#include "chain/levels/sections.h"
#include "platform/recio.h"
#include "services/crashmarker.h"
#include "services/fileunits.h"
#include "services/labels.h"
#include "services/messages.h"
#include "stores/toolnames.h"
#include "stores/toolparams.h"

namespace {

constexpr const char* kIdentification = "@(#)qmt98a\t1.7 KELMOR";
constexpr int kTextLength = 80;          // characters of a tool text parameter
constexpr int kNameField = 200;
constexpr int kTitleLabel = 68;          // line of textg shown at the start
constexpr float kMinStep = 0.1f;         // the level step is at least this
constexpr float kMaxLeastGap = 0.05f;    // g = min(p9, 0.05)
constexpr float kClearance = 0.15f;      // m = max(g + 0.15, 0.15)
constexpr float kSmallOffset = 0.001f;   // opt00's first value is 0 for p4 below it
constexpr float kThresholdP4 = 0.01f;    // flat count threshold depends on p4 above it
constexpr int kBaseThreshold = 5;
constexpr float kLevelFileTop = 100.0f;  // with a level file the top may be this higher
constexpr float kFirstRaise = 0.02f;     // the first level is raised by min(m, 0.02)
constexpr int kShiftRounds = 10;
constexpr float kNoFace = 10000.0f;      // U at or above it: no flat face
constexpr float kFaceBand = 0.2f;        // |U - B| < p3 + p4 + 0.2: the lowest face is near

float parameter(const std::vector<float>& p, int i) { return p[static_cast<std::size_t>(i) - 1]; }

// Tool values that become integers lie within this (a 32-bit integer, with
// room for what is added to them).
constexpr float kIntegerBound = 2.0e9f;

// A tool value truncated to an integer; a value that no integer holds (not
// finite, or beyond the bound) stops the stage, naming the parameters.
int tool_integer(float v, std::string_view parameters) {
    if (!(std::fabs(v) < kIntegerBound)) levels_stop(std::string(parameters) + " out of range");
    return static_cast<int>(v);
}

// Step 2: the current tool and the values derived from it.
std::vector<float> load_tool(LevelParameters& par) {
    std::vector<float> p(kToolParameters, 0.0f);
    std::vector<char> texts(static_cast<std::size_t>(kToolParameters) * kTextLength, ' ');
    rdparc(p.data(), texts.data(), kTextLength);
    const float p2 = parameter(p, 2);
    par.tool = tool_integer(p2, "tool parameter 2");
    par.offset = parameter(p, 3);
    par.p4 = parameter(p, 4);
    par.p10 = parameter(p, 10);
    par.step = std::max(parameter(p, 19), kMinStep);
    par.least_gap = std::min(parameter(p, 9), kMaxLeastGap);
    par.clearance = std::max(par.least_gap + kClearance, kClearance);
    return p;
}

// Step 3.
void write_opt00(const std::vector<float>& p) {
    const float p3 = parameter(p, 3), p4 = parameter(p, 4);
    const float first = p4 < kSmallOffset ? 0.0f : p4 - p3;
    const int unit = free_unit();
    int status = 0;
    opensq(unit, "$TMP/opt00", kOpenWrite, status);
    rt::write_list(unit, first, parameter(p, 103), parameter(p, 104), parameter(p, 58));
    rt::close(unit);
}

// Step 4.
void show_title() {
    rt::write_list(rt::kStar, "  ");
    char text[kLabelWidth];
    int length = 0;
    chtext_textg(kTitleLabel, text, kLabelWidth, length);
    rt::write_list(rt::kStar, std::string_view(text, static_cast<std::size_t>(length)));
}

// Step 12, after the part's flat faces: the two levels around the lowest
// face when it lies near the bottom of the sections.
void levels_around_lowest_face(LevelsState& st, float lowest) {
    const LevelParameters& par = st.par;
    std::vector<float>& lev = st.levels;
    const float c = par.offset;
    if (!(lowest < kNoFace && c / 2.0f < st.bottom - lowest && lev.size() >= 2 &&
          std::fabs(lowest - st.bottom) < c + par.p4 + kFaceBand))
        return;
    for (std::size_t k = 1; k < lev.size(); ++k) {
        if (lev[k] + c < lowest && lowest < lev[k - 1] + c) {
            const float v = lowest + par.p10 + par.clearance;
            if (v >= lev[k - 1])
                lev[k - 1] = v;
            else
                lev[k] = v;
        }
    }
}

// Step 13: qmt.lev holds the levels as built; the table is then adjusted.
void write_levels(LevelsState& st) {
    const float c = st.par.offset;
    const int unit = free_unit();
    int status = 0;
    opensq(unit, "$TMP/qmt.lev", kOpenWrite, status);
    for (std::size_t k = 0; k < st.levels.size(); ++k)
        rt::write_list(unit, static_cast<std::int32_t>(k + 1), st.levels[k] + c);
    rt::close(unit);
    if (st.levels.empty()) return;
    st.levels[0] += std::min(st.par.clearance, kFirstRaise);
    for (std::size_t k = 1; k < st.levels.size(); ++k) {
        for (int round = 0; round < kShiftRounds; ++round) {
            float moved_to = 0.0f;
            int moved = 0;
            level_shift_off_flat(st.levels[k], c, st.par.clearance, moved_to, moved);
            st.levels[k] = moved_to;
            if (!moved) break;
        }
    }
}

} // namespace

// Step 5.
void sections_first_pass(LevelsState& st) {
    const int usict = free_unit();
    int status = 0;
    open_unformatted(usict, "$TMP/usict.tmp", kOpenWrite, status);
    int unit = 0;
    open_section_input(1, unit);
    scan_sections(st.zmin_x, st.zmax_x, usict, unit);
    open_section_input(2, unit);
    scan_sections(st.zmin_y, st.zmax_y, usict, unit);
    rt::close(usict);
}

LevelsState& levels_state() {
    static LevelsState state;
    return state;
}

void levels_stop(std::string_view text) {
    error_note(text);
    rt::stop();
}

int zlevel_main() {
    LevelsState& st = levels_state();
    // 1
    set_program_name(kIdentification);
    error_trace_start(0);
    // 2
    const std::vector<float> p = load_tool(st.par);
    const LevelParameters& par = st.par;
    // 3
    write_opt00(p);
    // 4
    show_title();
    // 5
    sections_first_pass(st);
    // 6
    const float p3 = parameter(p, 3), p4 = parameter(p, 4);
    const int threshold =
        p4 > kThresholdP4 ? tool_integer(2.0f * (p4 - p3), "tool parameters 3 and 4") + kBaseThreshold : kBaseThreshold;
    merge_flat_levels(threshold);
    // 7
    st.bottom = std::max(st.zmin_x, st.zmin_y);
    const float top_sections = std::min(st.zmax_x, st.zmax_y);
    // 8
    char name[kNameField];
    tool_file_name(par.tool, name, kNameField, ".niv");
    int exists = 0;
    file_exists(std::string_view(name, kNameField), exists);
    st.level_file = exists == 1;
    int status = 0;
    safety_z_get(free_unit(), par.tool, st.zmax_tool, status);
    st.top = std::min(st.zmax_tool, top_sections);
    if (st.level_file) st.top += kLevelFileTop;
    // 9
    if (!st.level_file && std::fabs(st.top - st.bottom) / par.step > kMaxLevelSteps)
        levels_stop("Zmax or Zmin ?@#!");
    // Sections without material, or a top below the bottom, give no level
    // list worth machining; the range check above keeps its word for them.
    if (st.zmax_x < st.zmin_x || st.zmax_y < st.zmin_y)
        levels_stop("no material in the sections usi.x and usi.y: no level");
    if (st.top < st.bottom) levels_stop("Zmax below Zmin: no level");
    // 10
    int nlev = 0;
    level_list(st.top - par.offset, st.bottom - par.offset, par.step, nlev, st.levels, par.tool,
               free_unit(), par.least_gap);
    if (nlev > kMaxLevels) levels_stop("level number > 1000");
    if (nlev == 0) levels_stop("no level between Zmax and Zmin");
    // 11
    if (st.level_file && st.levels[0] + par.offset > st.zmax_tool) {
        int stored = 0;
        safety_z_store(par.tool, st.levels[0] + par.offset, stored);
    }
    // 12
    float lowest = 0.0f;
    part_flat_levels(lowest);
    levels_around_lowest_face(st, lowest);
    // 13
    write_levels(st);
    // 14
    section_crossings(1);
    section_crossings(2);
    // 15
    rt::write_list(rt::kStar, "     ");
    error_trace_end();
    return 0;
}
