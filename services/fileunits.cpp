// File-unit helpers: opensq and its modes, free units, existence, and
// unformatted files.
#include "services/fileunits.h"

#include "platform/recio.h"
#include "services/messages.h"
#include "services/pathsearch.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kFirstFreeUnit = 3;       // helpers pick unit numbers from here
constexpr int kLastFreeUnit = 99999;    // the search for a free unit stops here
constexpr int kAppendRecord = 64;       // characters read per record to reach the end
constexpr std::size_t kNameShown = 64;  // characters of a name in fatal messages
constexpr int kQueryAnswer = 960;

// The name resolved into a 200-character field, without trailing blanks.
std::string resolve(std::string_view name, int& status) {
    std::string field(kUnitNameField, ' ');
    expand_file_name_f(name, field.data(), kUnitNameField, status);
    std::size_t end = field.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : field.substr(0, end + 1);
}

std::string shown(const std::string& name) {
    std::string s = name.substr(0, kNameShown);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Positions the freshly opened unit; the opensq code.
int position(int unit, const std::string& file, int m, bool existed) {
    rt::OpenOptions opts;
    opts.status = rt::Status::Unknown;
    if (rt::open(rt::checked(unit), file, opts) != rt::kOk) return kOpensqCannotOpen;
    if (m == kOpenWrite && existed) {
        // Closing deletes the old file, and the New open then starts an empty one. A file that was
        // not there before has already been created by the first open.
        if (rt::close(rt::checked(unit), true) != rt::kOk) return kOpensqCannotDelete;
        opts.status = rt::Status::New;
        if (rt::open(rt::checked(unit), file, opts) != rt::kOk) return kOpensqCannotOpen;
    }
    if (m == kOpenAppend) {
        char buf[kAppendRecord];
        rt::Text record{buf, sizeof buf};
        int rc;
        // Any status but kOk ends the loop, a read error just like the end of the file; the
        // backspace alone then decides between kOpensqOk and kOpensqNoEnd.
        while ((rc = rt::read_fmt(rt::checked(unit), "(a)", record)) == rt::kOk) {
        }
        if (rt::backspace(rt::checked(unit)) != rt::kOk) return kOpensqNoEnd;
        return kOpensqOk;
    }
    return rt::rewind(rt::checked(unit)) == rt::kOk ? kOpensqOk : kOpensqNoStart;
}

} // namespace

void opensq(int unit, std::string_view name, int mode, int& status) {
    int resolution = 0;
    std::string file = resolve(name, resolution);
    // The resolution status is dropped: a file that does not exist yet is normal when writing, and
    // existence is tested separately below.
    status = 0;
    int m = std::abs(mode);
    if (m != kOpenRead && m != kOpenWrite && m != kOpenAppend)
        fatal_error1("opensq(" + shown(file) + ")", "mode=%", m);
    int code;
    if (file.empty())
        code = m == kOpenRead ? kOpensqMissing : kOpensqCannotOpen;
    else {
        bool existed = rt::file_exists(file);
        code = (m == kOpenRead && !existed) ? kOpensqMissing : position(unit, file, m, existed);
    }
    // For mode -1 and a missing file the two reported values are 1 and 3.
    if (mode < 0 && code != 0) {
        int values[2] = {m, code};
        fatal_error("opensq", "Fichier " + shown(file) + " iomode= %, err= %", values, 2);
    }
    status = code;
    // position can fail with the file already open, so the unit is closed here. A file connected
    // to the unit before the call is closed too when the name turns out to be missing.
    if (code != 0 && rt::is_connected(unit)) (void)rt::close(rt::checked(unit));
}

void opensq_alt(int unit, std::string_view name, int mode, int& status) { opensq(unit, name, mode, status); }

int free_unit() {
    // Nothing is reserved: until the caller opens the unit, a second call returns the same number.
    for (int unit = kFirstFreeUnit; unit <= kLastFreeUnit; ++unit)
        if (!rt::is_connected(unit)) return unit;
    return -1;
}

void file_exists(std::string_view name, int& flag) {
    int status = 0;
    (void)resolve(name, status);
    // Any non-zero status gives 0, whatever its cause, so 0 alone does not prove that the file is
    // absent.
    flag = status == 0 ? 1 : 0;
}

void open_unformatted(int unit, std::string_view name, int mode, int& status) {
    std::string file = resolve(name, status);
    rt::OpenOptions opts;
    opts.form = rt::Form::Unformatted;
    // Writing goes ahead whatever the resolution status, which stays in place for the caller. In
    // the other modes a non-zero status leaves the file unopened, so callers must test it before
    // reading.
    if (mode == kOpenWrite) {
        int ignored = 0;
        wfbdel(file, ignored);
        opts.status = rt::Status::New;
        rt::open(unit, file, opts);
    } else if (status == 0) {
        opts.status = rt::Status::Old;
        rt::open(unit, file, opts);
        rt::rewind(unit);
    }
}

int opensq_query() { return kQueryAnswer; }
