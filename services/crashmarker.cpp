// Crash marker protocol and error log.
#include "services/crashmarker.h"

#include "platform/recio.h"
#include "services/console.h"
#include "services/fileunits.h"
#include "services/messages.h"
#include "services/pathsearch.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* kMarker = "$TMP/erreur.tmp";
constexpr const char* kLog = "$TMP/kmrerror.prg";
constexpr const char* kJournal = "$TMP/journal";
constexpr std::size_t kMarkerLine = 150;  // characters read of the marker's first line
constexpr std::size_t kNameBuffer = sizeof kmrsccs;

bool g_started = false;

// A fixed-length text without its trailing blanks.
std::string_view trimmed(std::string_view text) {
    std::size_t n = text.find_last_not_of(' ');
    return n == std::string_view::npos ? std::string_view() : text.substr(0, n + 1);
}

std::string_view program_name() { return trimmed(std::string_view(kmrsccs, kNameBuffer)); }

// Takes the name from the marker, at most 150 characters, and reports an unknown program when the
// file cannot be opened or read or holds only blanks. The marker is not deleted here, so while it
// exists the next start with a flag other than 1 stops in the same way.
[[noreturn]] void report_previous_error() {
    rt::write_list(rt::kStdout, "A previous error has been detected. Previous program was:");
    int unit = free_unit();
    int status = 0;
    opensq(unit, kMarker, kOpenRead, status);
    std::string line(kMarkerLine, ' ');
    bool read = status == 0 &&
                rt::read_fmt(rt::checked(unit), "(a)", rt::Text{line.data(), line.size()}) == rt::kOk;
    std::string_view text = trimmed(line);
    if (!read || text.empty()) text = "<unknown>";
    rt::write_list(rt::kStdout, "- ", text);
    if (status == 0) (void)rt::close(rt::checked(unit));
    rt::stop();
}

// Time stamp, error number and program: the three records of a report.
void write_report(int unit, int number, std::string_view text) {
    int hour = 99, minute = 99, second = 99, day = 99, month = 99, year = 9999;
    get_time(hour, minute, second);
    get_date(day, month, year);
    rt::write_fmt(unit, "(I2,'/',I2,'/',I4,' - ',I2,':',I2,':',I2)", day, month, year, hour, minute, second);
    rt::write_fmt(unit, "(A,I4,A,A)", " Error number ", number, " : ", trimmed(text));
    rt::write_fmt(unit, "(A,A)", " in program : ", program_name());
}

// Opens the log for appending on a free unit; -1 after reporting a failure.
int open_log() {
    int unit = free_unit();
    int status = 0;
    opensq(unit, kLog, kOpenAppend, status);
    if (status != 0) {
        rt::write_list(rt::kStdout, "Error opening kmrerror.prg. ", status, unit);
        return -1;
    }
    return unit;
}

} // namespace

void error_trace_start(int flag) {
    if (g_started) return;
    // Set before any work, so a later call, such as the one in error_exit, returns at once and
    // neither looks for the marker nor rewrites it.
    g_started = true;
    int ignored = 0;
    wfbdel(kJournal, ignored);
    // error_exit passes 1 because it has its own error to report; a marker left by an earlier
    // program would otherwise end the run in report_previous_error first.
    if (flag != 1) {
        int exists = 0;
        file_exists(kMarker, exists);
        if (exists) report_previous_error();
    }
    int unit = free_unit();
    int status = 0;
    opensq(unit, kMarker, kOpenWrite, status);
    if (status != 0) {
        rt::write_list(rt::kStdout, std::string_view(kmrsccs, kNameBuffer));
        rt::write_list(rt::kStdout, "Cannot open erreur.tmp");
        rt::stop();
    }
    (void)rt::write_list(rt::checked(unit), program_name());
    (void)rt::close(rt::checked(unit));
}

void error_trace_end() {
    int ignored = 0;
    wfbdel(kMarker, ignored);
}

// The console gets its report before the log is opened, so the error is shown even when open_log
// fails. The program stops in either case.
void error_exit(int number, std::string_view text) {
    error_trace_start(1);
    rt::write_list(rt::kStdout, "*** The following error(s) occurred ***");
    write_report(rt::kStdout, number, text);
    int unit = open_log();
    if (unit >= 0) {
        write_report(unit, number, text);
        (void)rt::close(unit); // a log the system refuses is the runtime's fatal end
    }
    rt::stop();
}

// The text is printed first, so it is seen even when open_log fails; open_log then adds its own
// message and no log record is written.
void error_note(std::string_view text) {
    rt::write_list(rt::kStdout, trimmed(text));
    int unit = open_log();
    if (unit < 0) return;
    rt::write_list(unit, trimmed(text));
    (void)rt::close(unit); // a log the system refuses is the runtime's fatal end
}

void program_start(std::string_view name, int flag) {
    // The old length must be measured before the buffer is blanked, as it caps the new name: over
    // a 6-character name, ROUGHING is stored as ROUGHI, and over an all-blank buffer nothing is
    // stored.
    std::size_t replaced = program_name().size();
    std::size_t n = std::min(name.size(), replaced);
    std::memset(kmrsccs, ' ', kNameBuffer);
    std::memcpy(kmrsccs, name.data(), n);
    error_trace_start(flag);
}

void program_end() { error_trace_end(); }
