// Weak stand-ins for the two runtime entries the stores call, until the
// record I/O runtime provides them (its definitions take precedence).
#include <cstdlib>
#include <functional>

#include "platform/recio.h"

namespace rt {
__attribute__((weak)) void at_end(std::function<void()>) {}
__attribute__((weak)) void exit_program(int status) { std::exit(status); }
} // namespace rt
