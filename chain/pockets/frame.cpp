// The frame of qmt98b: option readers, the level list, name builders,
// stops, identification and trace marker.
#include "chain/pockets/frame.h"

#include "platform/recio.h"
#include "services/crashmarker.h"
#include "services/fileunits.h"
#include "services/directory.h"
#include "services/messages.h"
#include "services/namefields.h"
#include "services/pathsearch.h"

#include <cstring>

namespace {

// Shared support for the stages: it reads option files and the level list, builds work file names,
// picks free units, opens and deletes work files, and ends the program with a message. Names are
// composed in a blank-filled field, trimmed and prefixed with $TMP, and then resolved to a real
// path where a native check needs one. A level number with no valid name leaves the field blank,
// so the path is just the directory; the open and exist helpers test for that. Units are found by
// asking which are connected, so no table of them is kept here.
constexpr int kFirstStageUnit = 3;
constexpr const char* kTraceMarker = "plov.qz";
constexpr const char* kDebugDump = "toto";
constexpr int kDebugDumpUnit = 30;
constexpr float kDebugSeparator = 99999.0f;

// Opens a $TMP option file for reading on a free unit; -1 when it is
// missing.
int open_option_file(std::string_view name) {
    int unit = stage_free_unit();
    int status = 0;
    opensq(unit, name, kOpenRead, status);
    // A missing file is reported as -1, and the option readers turn that into false with their
    // default values kept.
    return status == kOpensqOk ? unit : -1;
}

// Writes "<prefix><k><suffix>" with the edit descriptors the name builders
// use: k in `digits` columns (asterisks when it does not fit).
void write_name(NameField& field, const char* format, std::string_view prefix, std::int32_t k,
                std::string_view suffix) {
    rt::write_fmt(rt::InternalOut{field.data(), field.size()}, format, prefix, k, suffix);
}

// Picks the column count for the formats, so 7 gives 1, 42 gives 2 and 120 gives 3. Anything from
// 1000 up also gives 3.
int digits_of_level(std::int32_t k) { return k < 10 ? 1 : (k < 100 ? 2 : 3); }

} // namespace

// ------------------------------------------------------------ option values

bool read_opt00(Opt00Values& v) {
    // Resetting first means that no value from an earlier call survives when the file is missing.
    v = Opt00Values{};
    int unit = open_option_file("$TMP/opt00");
    if (unit < 0) return false;
    (void)rt::read_list(unit, v.a1, v.a2, v.a3, v.a4);
    (void)rt::close(unit);
    // True says that the file could be opened; the outcome of the read itself is not reported.
    return true;
}

bool read_opt01(Opt01Values& v) {
    v = Opt01Values{};
    int unit = open_option_file("$TMP/opt01");
    if (unit < 0) return false;
    (void)rt::read_list(unit, v.r1, v.r2, v.i1, v.i4);
    (void)rt::close(unit);
    return true;
}

bool read_opt02(Opt02Values& v) {
    v = Opt02Values{};
    int unit = open_option_file("$TMP/opt02");
    if (unit < 0) return false;
    (void)rt::read_list(unit, v.r, v.i2, v.i3, v.b, v.v5);
    (void)rt::close(unit);
    return true;
}

float read_a1() {
    // With no opt00 the result is the default a1 of Opt00Values, and the caller cannot tell the
    // difference.
    Opt00Values v;
    (void)read_opt00(v);
    return v.a1;
}

float read_r1() {
    Opt01Values v;
    (void)read_opt01(v);
    return v.r1;
}

// --------------------------------------------------------------- level list

LevelList read_level_list() {
    LevelList list;
    // Entry 0 is a filler, so that z can be indexed directly by the level number, which starts at
    // 1.
    list.z.assign(1, 0.0f);
    int unit = open_option_file("$TMP/qmt.lev");
    if (unit < 0) return list;
    for (;;) {
        std::int32_t k = 0;
        float z = 0.0f;
        if (rt::read_list(rt::checked(unit), k, z) != rt::kOk) break;
        // Numbers outside the range are skipped without ending the list, which also bounds the
        // resize below.
        if (k < 1 || k > kMaxLevelNumber) continue;
        // Grows only. Records for levels 1 and 3 give four entries, with 0 left in the gap at 2.
        if (static_cast<std::size_t>(k) >= list.z.size()) list.z.resize(static_cast<std::size_t>(k) + 1, 0.0f);
        list.z[static_cast<std::size_t>(k)] = z;
        // This is the level of the last accepted record, not the highest one: records 3 and then 1
        // leave last_k at 1. A repeated level keeps its last z.
        list.last_k = k;
    }
    (void)rt::close(unit);
    return list;
}

// ------------------------------------------------------------ name builders

NameField blank_name_field() {
    NameField f;
    // tmp_file_name strips trailing blanks, so the unused part of the field has to be blank.
    f.fill(' ');
    return f;
}

void niv_file_name(std::int32_t k, NameField& field) {
    // Outside 1..999 the field is left as it came, which makes niv_path return "$TMP/" for a blank
    // field.
    if (k < 1 || k > 999) return;
    static const char* const formats[] = {"(a3,i1,a4)", "(a3,i2,a4)", "(a3,i3,a4)"};
    // Level 42 takes the second format and gives "niv42.tmp".
    write_name(field, formats[digits_of_level(k) - 1], "niv", k, ".tmp");
}

void plan_file_name(std::int32_t k, NameField& field) {
    if (k < 1 || k > 999) return;
    static const char* const formats[] = {"(a4,i1,a4)", "(a4,i2,a4)", "(a4,i3,a4)"};
    write_name(field, formats[digits_of_level(k) - 1], "plan", k, ".tmp");
}

void pocket_file_name(std::int32_t k, std::int32_t j, NameField& field) {
    // (a2,i<kd>,a1,i<jd>): kd from the level, jd 1 or 2 from the pocket.
    static const char* const formats[3][2] = {
        {"(a2,i1,a1,i1)", "(a2,i1,a1,i2)"},
        {"(a2,i2,a1,i1)", "(a2,i2,a1,i2)"},
        {"(a2,i3,a1,i1)", "(a2,i3,a1,i2)"},
    };
    // Level 12 with pocket 3 gives "pm12.3". There is no range check here, so a pocket of 100 or
    // more overflows its two columns and is written as asterisks.
    const char* format = formats[digits_of_level(k) - 1][j < 10 ? 0 : 1];
    rt::write_fmt(rt::InternalOut{field.data(), field.size()}, format, "pm", k, ".", j);
}

std::string tmp_file_name(const NameField& field) {
    std::size_t n = field.size();
    while (n > 0 && field[n - 1] == ' ') --n;
    return "$TMP/" + std::string(field.data(), n);
}

std::string niv_path(std::int32_t k) {
    NameField f = blank_name_field();
    niv_file_name(k, f);
    return tmp_file_name(f);
}

std::string plan_path(std::int32_t k) {
    NameField f = blank_name_field();
    plan_file_name(k, f);
    return tmp_file_name(f);
}

std::string pocket_path(std::int32_t k, std::int32_t j) {
    NameField f = blank_name_field();
    pocket_file_name(k, j, f);
    return tmp_file_name(f);
}

// -------------------------------------------------------------------- stops

void stage_stop(std::string_view text) { rt::stop(text); }

void stage_stop() { rt::stop(); }

void stage_stop_noted(std::string_view text) {
    // The note has to come first, because the stop does not return.
    error_note(text);
    rt::stop();
}

void stage_capacity_stop(std::string_view what) {
    std::string text = " ";
    text.append(what);
    text.append(" : capacity exceeded");
    stage_stop_noted(text);
}

// ------------------------------------------------------ identification, trace

const char kStageIdentification[] = "@(#)qmt98b\t1.17 02/14/00 KELMOR VERSION \"";

void set_stage_identification() { set_program_name(kStageIdentification); }

bool trace_mode() {
    // The marker is looked up once, at the first call; creating or removing it later in the run
    // changes nothing.
    static const bool on = rt::file_exists(kTraceMarker);
    return on;
}

void trace_pause() { rt::pause(); }

void progress_line(int n) {
    std::string line = "Calculation in progress ...    ";
    // The number is made as a single character, so n must lie in 0..9.
    line += static_cast<char>('0' + n);
    line += " of 7   ";
    rt::write_list(rt::kStar, line);
}

// --------------------------------------------------------------- work files

int stage_free_unit() {
    // The unit is not reserved. It has to be opened before the next call, or that call returns the
    // same number again.
    for (int unit = kFirstStageUnit;; ++unit) {
        if (unit == rt::kStdin || unit == rt::kStdout) continue;
        if (!rt::is_connected(unit)) return unit;
    }
}

int open_work_file(std::string_view name) {
    // A name the builders could not make ("$TMP/") names the directory.
    if (is_directory_native(resolved_name(name).c_str()) == 1) return -1;
    int unit = stage_free_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenRead, status);
    // Success is judged by whether the unit is connected, not by the status value.
    return rt::is_connected(unit) ? unit : -1;
}

int create_work_file(std::string_view name) {
    int unit = stage_free_unit();
    int status = 0;
    open_unformatted(unit, name, kOpenWrite, status);
    return unit;
}

bool work_file_exists(std::string_view name) {
    // A directory does not count as a work file, so the bare "$TMP/" path of an invalid level
    // number reports false.
    if (is_directory_native(resolved_name(name).c_str()) == 1) return false;
    int flag = 0;
    file_exists(name, flag);
    return flag == 1;
}

void delete_work_file(std::string_view name) {
    int status = 0;
    wfbdel(name, status);
}

std::string resolved_name(std::string_view name) {
    char field[kUnitNameField];
    int status = 0;
    expand_file_name_f(name, field, kUnitNameField, status);
    return names::field_text(field, kUnitNameField);
}

namespace {

bool all_digits(std::string_view s) {
    // An empty string is refused, so names without a number, such as "plan.tmp" or "pm.1", are not
    // taken as level files.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// plan<digits>.tmp, niv<digits>.tmp, pm<digits>.<digits>
bool is_level_file_name(std::string_view n) {
    auto numbered = [&](std::string_view prefix, std::string_view suffix) {
        // Requires at least one character between prefix and suffix, which also keeps the length
        // computed below from wrapping around.
        if (n.size() <= prefix.size() + suffix.size()) return false;
        if (n.substr(0, prefix.size()) != prefix || n.substr(n.size() - suffix.size()) != suffix) return false;
        return all_digits(n.substr(prefix.size(), n.size() - prefix.size() - suffix.size()));
    };
    if (numbered("plan", ".tmp") || numbered("niv", ".tmp")) return true;
    if (n.substr(0, 2) != "pm") return false;
    std::size_t dot = n.find('.');
    // The split is at the first dot: "pm3.12" gives 3 and 12, while "pm3.1.2" fails because its
    // second part contains a dot.
    return dot != std::string_view::npos && all_digits(n.substr(2, dot - 2)) && all_digits(n.substr(dot + 1));
}

} // namespace

void remove_stale_level_files() {
    // A dummy file name is resolved and its last character cut off, which leaves the real
    // directory with its trailing slash.
    std::string dir = resolved_name("$TMP/x");
    dir.resize(dir.size() - 1);  // "<tmp>/"
    for (const char* pattern : {"plan*.tmp", "niv*.tmp", "pm*.*"}) {
        std::string path = dir + pattern;
        DirList* list = dir_list(path.c_str());
        if (!list) continue;
        while (const char* entry = dir_list_next(list)) {
            std::string_view full(entry);
            std::size_t slash = full.rfind('/');
            std::string_view base = slash == std::string_view::npos ? full : full.substr(slash + 1);
            // The patterns are wider than the names wanted: "plan*.tmp" also finds "planning.tmp".
            // The exact test spares such files, and directories are left alone too.
            if (is_level_file_name(base) && is_directory_native(entry) == 0) {
                int status = 0;
                wfbdel(std::string(entry), status);
            }
        }
        (void)dir_list_free(list);
    }
}

// ------------------------------------------------------------ debug helper

void debug_dump_list(int n, const float* x, const float* y) {
    // Opening with status Unknown and closing with delete clears away an earlier dump, because an
    // open with status New requires that the file does not exist.
    rt::OpenOptions unknown;
    unknown.status = rt::Status::Unknown;
    (void)rt::open(kDebugDumpUnit, kDebugDump, unknown);
    (void)rt::close(kDebugDumpUnit, true);
    rt::OpenOptions fresh;
    fresh.status = rt::Status::New;
    fresh.form = rt::Form::Unformatted;
    (void)rt::open(kDebugDumpUnit, kDebugDump, fresh);
    // The dump starts with one separator record, then holds each point as x, y and a zero z. With
    // n = 0 only the separator is written.
    rt::write_raw(kDebugDumpUnit, kDebugSeparator, kDebugSeparator, kDebugSeparator);
    const float zero = 0.0f;
    for (int i = 0; i < n; ++i) rt::write_raw(kDebugDumpUnit, x[i], y[i], zero);
    (void)rt::close(kDebugDumpUnit);
}
