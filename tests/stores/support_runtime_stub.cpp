// Weak stand-ins for the few record I/O runtime entries the stores and
// their services call, so that the stores' tests link and run before the
// runtime's own definitions (which take precedence) are there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/recio.h"

namespace rt {
namespace {
std::vector<std::function<void()>>& handlers() {
    static auto* list = new std::vector<std::function<void()>>(); // outlives static destructors
    return *list;
}
void run_handlers() {
    auto& list = handlers();
    while (!list.empty()) {
        auto h = list.back();
        list.pop_back();
        h();
    }
    std::fflush(nullptr);
}
struct AtExit {
    AtExit() { std::atexit(run_handlers); }
} g_at_exit;
} // namespace

__attribute__((weak)) void at_end(std::function<void()> handler) { handlers().push_back(std::move(handler)); }
__attribute__((weak)) void exit_program(int status) {
    run_handlers();
    std::exit(status);
}
__attribute__((weak)) void console_write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}
__attribute__((weak)) int flush(Unit) {
    std::fflush(stdout);
    return kOk;
}
__attribute__((weak)) void stop() {
    std::fputs("Stop - Program terminated.\n", stdout);
    exit_program(0);
}
__attribute__((weak)) int write_list_items(Unit, const Item* items, std::size_t n) {
    std::string line = " ";
    for (std::size_t i = 0; i < n; ++i) {
        const Item& it = items[i];
        if (it.kind == ItemKind::CText) line.append(static_cast<const char*>(it.ptr), it.len);
        else if (it.kind == ItemKind::I32) line += std::to_string(*static_cast<const std::int32_t*>(it.ptr));
        else if (it.kind == ItemKind::F32) line += std::to_string(*static_cast<const float*>(it.ptr));
    }
    line += "\n";
    std::fputs(line.c_str(), stdout);
    return kOk;
}
__attribute__((weak)) int read_list_items(InternalIn in, Item* items, std::size_t n) {
    std::string text(in.text);
    const char* p = text.c_str();
    for (std::size_t i = 0; i < n; ++i) {
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) {
            std::fputs("list-directed read error\n", stdout);
            exit_program(1);
        }
        if (items[i].kind == ItemKind::F32) *static_cast<float*>(items[i].ptr) = static_cast<float>(v);
        else if (items[i].kind == ItemKind::I32) *static_cast<std::int32_t*>(items[i].ptr) = static_cast<std::int32_t>(v);
        p = end;
    }
    return kOk;
}
} // namespace rt
