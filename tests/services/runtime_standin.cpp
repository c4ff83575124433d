// Stand-in for the few record I/O runtime entries the services call, used by
// the service tests only while the runtime itself is not yet built (see
// CMakeLists.txt). Weak, so the runtime's own definitions always win.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/recio.h"

namespace rt {
namespace {
// The list is built on first use, so a handler can be registered even during static initialisation
// of another source file.
std::vector<std::function<void()>>& handlers() {
    static std::vector<std::function<void()>> h;
    return h;
}
} // namespace

__attribute__((weak)) void at_end(std::function<void()> handler) { handlers().push_back(std::move(handler)); }

__attribute__((weak)) void exit_program(int status) {
    auto& h = handlers();
    while (!h.empty()) {
        // Handlers run last registered first. Each is moved out and removed before it is called,
        // so it may register further handlers, which also run, and a nested exit_program does not
        // start it again.
        auto f = std::move(h.back());
        h.pop_back();
        f();
    }
    std::fflush(nullptr);
    std::exit(status);
}

__attribute__((weak)) void console_write(std::string_view text) {
    // Writes by length, because a string_view need not end in a zero byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

__attribute__((weak)) int flush(Unit) { return std::fflush(stdout) == 0 ? kOk : kErrWrite; }

// Builds the whole record before writing it. Numbers have fixed widths: the integers 7 and 10 give
// the leading blank plus two fields of 12, so 25 characters and the newline.
__attribute__((weak)) int write_list_items(Unit, const Item* items, std::size_t n) {
    std::string line = " ";
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        for (std::size_t k = 0; k < it.count; ++k) {
            char number[32];
            switch (it.kind) {
            case ItemKind::I32:
                std::snprintf(number, sizeof number, "%12d", static_cast<const std::int32_t*>(it.ptr)[k]);
                line += number;
                break;
            case ItemKind::F32:
                std::snprintf(number, sizeof number, "%15.7g", static_cast<double>(static_cast<const float*>(it.ptr)[k]));
                line += number;
                break;
            case ItemKind::F64:
                std::snprintf(number, sizeof number, "%25.16g", static_cast<const double*>(it.ptr)[k]);
                line += number;
                break;
            case ItemKind::Str:
                line += *static_cast<const std::string*>(it.ptr);
                break;
            case ItemKind::Text:
            case ItemKind::CText:
                // The length comes from the item, so blanks at the end are kept and no terminator
                // is needed.
                line.append(static_cast<const char*>(it.ptr), it.len);
                break;
            }
        }
    }
    line += '\n';
    console_write(line);
    return kOk;
}

__attribute__((weak)) void stop() {
    console_write("Stop - Program terminated.\n");
    // Ending through exit_program lets the registered handlers run after the message, with status
    // 0.
    exit_program(0);
}

__attribute__((weak)) void stop(std::string_view text) {
    std::string line = " ";
    line.append(text);
    line += '\n';
    console_write(line);
    exit_program(0);
}
} // namespace rt
