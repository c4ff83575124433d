// Weak stand-ins for the record I/O runtime entries that the kernel calls
// (console records and the plain stop), so that the kernel's tests link
// before the runtime is there; the runtime's own definitions take
// precedence. They follow the runtime's contract: a list-directed record is
// a blank, then the items (text as it is, integers in 12 columns).
#include "platform/recio.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rt {

__attribute__((weak)) int write_list_items(Unit, const Item* items, std::size_t n) {
    std::string line = " ";
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        char buf[32];
        switch (it.kind) {
        case ItemKind::CText:
            line.append(static_cast<const char*>(it.ptr), it.len);
            break;
        case ItemKind::I32:
            std::snprintf(buf, sizeof buf, "%12d", int(*static_cast<const std::int32_t*>(it.ptr)));
            line += buf;
            break;
        default:
            std::snprintf(buf, sizeof buf, "%15.7g", double(*static_cast<const float*>(it.ptr)));
            line += buf;
            break;
        }
    }
    line += "\n";
    std::fputs(line.c_str(), stdout);
    return kOk;
}

__attribute__((weak)) void stop() {
    std::fputs("Stop - Program terminated.\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace rt
