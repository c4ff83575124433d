// The tool frame file of a tool.
#include "surface/tool_frame.h"

#include <string>

#include "platform/recio.h"
#include "services/fileunits.h"
#include "stores/toolnames.h"
#include "stores/units.h"

namespace {

constexpr int kNameField = 200;

} // namespace

void multvu(int n, float& a1, float& b1, float& a2, float& b2) {
    char field[kNameField];
    tool_file_name(n, field, kNameField, ".mul");
    // The field is taken at its full 200 characters and its trailing blanks are cut. If it is all
    // blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the name becomes empty.
    std::string name(field, sizeof field);
    name.erase(name.find_last_not_of(' ') + 1);
    int unit = free_unit();
    if (unit < 0) return;
    int status = 0;
    opensq(unit, name, kOpenRead, status);
    if (status != kOpensqOk) return;
    std::string line;
    float v[4] = {0, 0, 0, 0};
    bool read = true;
    for (int i = 0; i < kToolFrameSkipped && read; ++i) read = rt::read_line(rt::checked(unit), line) == rt::kOk;
    // After a failed read, && skips the later ones, yet control still reaches the close. Values
    // land in v first, so a half-read file changes none of the caller's.
    read = read && rt::read_list(rt::checked(unit), v[0], v[1]) == rt::kOk;
    read = read && rt::read_list(rt::checked(unit), v[2], v[3]) == rt::kOk;
    (void)rt::close(rt::checked(unit));
    if (!read) return;
    float scale = 1.0f;
    zone_scale_get(scale);
    a1 = v[0] * scale;
    b1 = v[1] * scale;
    a2 = v[2] * scale;
    b2 = v[3] * scale;
}
