// Point-list files.
#include "stores/pointlist.h"

#include <string>

#include "platform/recio.h"
#include "services/fileunits.h"
#include "services/messages.h"
#include "stores/toolnames.h"

namespace {

// Opens, creates, reads and appends to text point lists on numbered units. Calls that take a tool
// number first turn it into a file name, then share the code of the calls that take a name. A
// failed open or read comes back through the caller's arguments, while a failed write goes to
// fatal_error.
constexpr int kNameField = 200;        // characters of a resolved name
constexpr std::size_t kShownName = 80; // characters of a name in a message
constexpr float kSeparatorZ = 90000.0f;

std::string tool_res_name(int n) {
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".res");
    // The field is taken by its full length, so no terminator is looked for; only the blanks at
    // its end are cut.
    std::string s(name, kNameField);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

} // namespace

void opfres(int unit, std::string_view name, int& flag, float& value) {
    int st = 0;
    opensq(unit, name, kOpenRead, st);
    if (st == 0 && rt::read_list(rt::checked(unit), value, flag) == rt::kOk) return;
    // Both results are overwritten, so a value read before the failure does not survive.
    value = -1.0f;
    flag = -1;
}

void opnres(int unit, int n, float& value, int& flag) { opfres(unit, tool_res_name(n), flag, value); }

void crfres(int unit, std::string_view name, int flag, float value) {
    int st = 0;
    opensq(unit, name, -kOpenWrite, st);
    if (rt::write_fmt(rt::checked(unit), "(F10.2,2I10,I6)", value, flag) != rt::kOk ||
        rt::flush(rt::checked(unit)) != rt::kOk) {
        std::string shown(name.substr(0, kShownName));
        fatal_error("crfres", "Unable to write to file " + shown, {});
    }
}

void creres(int unit, int n, int flag, float value) { crfres(unit, tool_res_name(n), flag, value); }

void ecores(int unit, float x, float y, float z, int code) {
    // The tests are strict: x of -10000 already gives two decimals, -9999.5 still three. A
    // separator with z of 99999 gets two.
    bool three = z < kSeparatorZ && x > kThreeDecimalsLow && y > kThreeDecimalsLow && z > kThreeDecimalsLow;
    int st = rt::write_fmt(rt::checked(unit), three ? "(3F10.3,I6)" : "(3F10.2,I6)", x, y, z, code);
    if (st != rt::kOk) fatal_error("ecores", "Error writing to file on unit %", {unit});
}

void lires(int unit, float& x, float& y, float& z, int& code, int& end) {
    end = rt::read_list(rt::checked(unit), x, y, z, code) == rt::kOk ? 0 : 1;
}
