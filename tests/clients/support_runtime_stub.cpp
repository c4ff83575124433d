// Weak stand-ins for the runtime entries the system services call, until
// the record I/O runtime provides them (its definitions take precedence).
// The client manager's tests never reach a stop or a list-directed record.
#include <cstdio>
#include <cstdlib>

#include "platform/recio.h"

namespace rt {
__attribute__((weak)) void console_write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
__attribute__((weak)) int flush(Unit) { return std::fflush(stdout) == 0 ? kOk : kErrWrite; }
__attribute__((weak)) void exit_program(int status) {
    std::fflush(nullptr);
    std::exit(status);
}
__attribute__((weak)) void stop() {
    std::puts("Stop - Program terminated.");
    exit_program(0);
}
__attribute__((weak)) int write_list_items(Unit, const Item*, std::size_t) { return kOk; }
} // namespace rt
