// The tool's Z max: code 41 of its information file, else outil<n>.zma.
#include "chain/levels/levels.h"

#include <string>

#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/toolinfo.h"
#include "stores/toolnames.h"

namespace {

constexpr int kNameField = 200;
// The limit itself passes unchanged, and so does any number below 10000: 1000 and 2041 stay as
// they are, while 12041 becomes 2041.
constexpr int kReducedAbove = 1000;  // larger tool numbers are taken modulo 10000
constexpr int kToolBase = 10000;
constexpr const char* kZmaxTag = "   outil.zma";

// A field of blanks only gives an empty string: find_last_not_of returns npos, and npos + 1 wraps
// to 0, so everything is erased.
std::string trimmed(const char* field, int len) {
    std::string s(field, static_cast<std::size_t>(len));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

} // namespace

void safety_z_get(int unit, int n, float& zs, int& status) {
    if (n > kReducedAbove) n = n % kToolBase;
    status = 0;
    char text[kZmaxText];
    int rec = 0;
    toolinf_getf(n, rec, kZmaxCode, text, kZmaxText);
    if (rec > 0) {
        rt::read_list(rt::InternalIn{std::string_view(text, kZmaxText)}, zs);
        status = 1;
        return;
    }
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".zma");
    int open = 0;
    opensq(unit, std::string_view(name, kNameField), kOpenRead, open);
    if (open != 0) return;
    rt::write_list(rt::kStar, "   ");
    rt::write_list(rt::kStar, "!!! attention vous utilisez outil.zma !!!", trimmed(name, kNameField));
    rt::write_list(rt::kStar, "   ");
    rt::read_list(unit, zs);
    // Closed before the store, which opens the same outil<n>.zma again for writing on a unit of
    // its own.
    rt::close(unit);
    safety_z_store(n, zs, status);
}

void safety_z_store(int n, float zs, int& status) {
    status = 0;
    char name[kNameField];
    tool_file_name(n, name, kNameField, ".zma");
    const int unit = free_unit();
    int open = 0;
    opensq(unit, std::string_view(name, kNameField), kOpenWrite, open);
    // When the file cannot be opened the value still goes to code 41, which safety_z_get consults
    // first.
    if (open == 0) {
        rt::write_list(unit, zs);
        rt::close(unit);
    }
    char text[kZmaxText];
    int rec = 0;
    toolinf_getf(n, rec, kZmaxCode, text, kZmaxText);
    if (rec < 0) rec = 0;
    // The number comes before the tag so that the list-directed read in safety_z_get, which asks
    // for one real, takes it and leaves the tag unread.
    rt::write_list(rt::InternalOut{text, kZmaxText}, zs, kZmaxTag);
    toolinf_put(n, rec, kZmaxCode, text, kZmaxText);
    if (rec > 0) status = 1;
}
