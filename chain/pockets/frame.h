// What the steps of qmt98b share: the option files, the level list, the
// work-file names, the stops and the trace marker.
//
// Files (all in $TMP unless said otherwise):
//   opt00     written by qmt98a: A1, A2, A3, A4 (one list-directed read)
//   opt01     outside input: R1, R2, I1 and an unused integer
//   opt02     outside input: R, an integer, an integer, B, a real
//   qmt.lev   written by qmt98a: list-directed lines (k, Z)
//   plov.qz   trace marker, in the working directory, name used as it is:
//             only its existence counts, tested once at the start
//
// Stops inside a step leave the crash marker in place (error_trace_end is
// only called at the normal end) and end with exit status 0:
//   stage_stop(text)          the text as it stands (its blanks included) in
//                             place of "Stop - Program terminated."
//   stage_stop()              "Stop - Program terminated."
//   stage_stop_noted(text)    error_note(text) (console and the error log),
//                             then the stop without text
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ------------------------------------------------------------ option values

// opt00: A1 is the corner allowance of a bull-nose tool (0 for the others),
// A2..A4 the values qmt98a copies from the tool parameters.
struct Opt00Values {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float a4 = 0.0f;
};

// opt01: R1 the section pitch / link length, R2 the simplification
// tolerance of step 1, I1 the least piece length of step 1; the fourth
// value is read and not used.
struct Opt01Values {
    float r1 = 0.0f;
    float r2 = 0.0f;
    std::int32_t i1 = 0;
    std::int32_t i4 = 0;
};

// opt02: R and B are used by the stage; the two integers and the last real
// are read and not used here (qmt98c reads the same file).
struct Opt02Values {
    float r = 0.0f;
    std::int32_t i2 = 0;
    std::int32_t i3 = 0;
    float b = 0.0f;
    float v5 = 0.0f;
};

// Each reader opens its file ($TMP/opt00, $TMP/opt01, $TMP/opt02) with
// opensq mode 1 and reads its values list-directed. A missing file returns
// false with the values left at 0. A file that ends early leaves the values
// not reached at 0; text that is not a number ends the program through the
// runtime's error handling (status 1, crash marker kept).
[[nodiscard]] bool read_opt00(Opt00Values& values);
[[nodiscard]] bool read_opt01(Opt01Values& values);
[[nodiscard]] bool read_opt02(Opt02Values& values);

// The first value of opt00 (A1) and of opt01 (R1), as steps 2, 3 and 7 read
// them; 0 when the file is missing.
float read_a1();
float read_r1();

// --------------------------------------------------------------- level list

// qmt.lev read to its end: z[k] holds the height of level k (index 0 and
// levels never listed hold 0), last_k the level number read last (0 for an
// empty or missing file). Lines whose k is below 1 or above kMaxLevelNumber
// are skipped; a line that cannot be read ends the list.
constexpr std::int32_t kMaxLevelNumber = 100000;
struct LevelList {
    std::vector<float> z;
    std::int32_t last_k = 0;
    float height(std::int32_t k) const {
        return k >= 0 && static_cast<std::size_t>(k) < z.size() ? z[k] : 0.0f;
    }
};
LevelList read_level_list();

// ------------------------------------------------------------ name builders

// Each builder writes a name into a 20-character field, blank-padded; the
// caller prefixes "$TMP/" (tmp_file_name).
constexpr std::size_t kNameFieldLength = 20;
using NameField = std::array<char, kNameFieldLength>;
NameField blank_name_field();

// "niv" + k + ".tmp", k written in 1, 2 or 3 digits; k outside 1 to 999
// leaves the field as it was.
void niv_file_name(std::int32_t k, NameField& field);
// "plan" + k + ".tmp" likewise.
void plan_file_name(std::int32_t k, NameField& field);
// "pm" + k + "." + j: k in 1 (k < 10), 2 (10 to 99) or 3 digits (100 and
// above), j in 1 (j < 10) or 2 digits; a number too wide for its digits is
// written as asterisks, so the name never exists (pm1.** for j = 100).
void pocket_file_name(std::int32_t k, std::int32_t j, NameField& field);

// "$TMP/" + the field without its trailing blanks.
std::string tmp_file_name(const NameField& field);
// Shorthands: the $TMP names of a level's files (from a blank field).
std::string niv_path(std::int32_t k);
std::string plan_path(std::int32_t k);
std::string pocket_path(std::int32_t k, std::int32_t j);

// -------------------------------------------------------------------- stops

[[noreturn]] void stage_stop(std::string_view text);
[[noreturn]] void stage_stop();
[[noreturn]] void stage_stop_noted(std::string_view text);
// A table of a step that cannot grow further: error_note(" " + what +
// " : capacity exceeded"), then the stop without text (marker kept).
[[noreturn]] void stage_capacity_stop(std::string_view what);

// ------------------------------------------------------ identification, trace

// qmt98b's identification as step 1 copies it into the program-name buffer.
extern const char kStageIdentification[];
void set_stage_identification();

// Tests "plov.qz" in the working directory (once; later calls give the
// first answer).
bool trace_mode();
// The runtime's pause (trace mode, before steps 2 to 7).
void trace_pause();
// The progress line before step n: " Calculation in progress ...    n of 7   "
void progress_line(int n);

// --------------------------------------------------------------- work files

// A unit no file is connected to, from 3 upward, never the console's 5 and
// 6 (the runtime counts those as free even when a file is opened on them,
// so a second search would hand them out again).
[[nodiscard]] int stage_free_unit();

// The stage's segmented work files (records of 32-bit reals), each on a
// free unit, names as the callers give them ("$TMP/...").
// open_work_file: an existing file opened at its start; -1 when it is
// missing or names a directory (as "$TMP/" does, the name of a level the
// name builders give no name). create_work_file: the file deleted and
// created anew.
[[nodiscard]] int open_work_file(std::string_view name);
[[nodiscard]] int create_work_file(std::string_view name);
bool work_file_exists(std::string_view name);
void delete_work_file(std::string_view name);
// The name resolved (references expanded), as the runtime opens it.
std::string resolved_name(std::string_view name);

// Separator value written by the stage; x >= kSeparatorLimit marks a
// separator record for the steps' readers.
constexpr float kStageSeparator = 99999.0f;
constexpr float kSeparatorLimit = 99990.0f;

// Removes the level files (niv<k>.tmp), plan files (plan<k>.tmp) and pocket
// files (pm<k>.<j>) that an earlier run left in $TMP.
void remove_stale_level_files();

// ------------------------------------------------------------ debug helper

// Writes the list to "toto" in the working directory (one record
// (99999, 99999, 99999), then (x, y, 0) per point); no routine calls it.
void debug_dump_list(int n, const float* x, const float* y);
