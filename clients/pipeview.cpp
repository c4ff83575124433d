#include "clients/pipeview.h"

#include <cstdio>
#include <cstring>

#include "clients/client_support.h"
#include "platform/process/handles.h"

namespace {

// One read of the standard input, in bytes.
constexpr std::size_t kBlockBytes = 4096;
// Exit statuses.
constexpr int kStatusDone = 0;
constexpr int kStatusBadInput = 1;
constexpr int kStatusBadOutput = 2;
// Seconds the console stays visible after the end.
constexpr int kLingerSeconds = 1;

void show(std::FILE* log, plat::Handle out, const char* data, std::size_t count) {
    if (count == 0) return;
    if (log != nullptr) {
        std::fwrite(data, 1, count, log);
        return;
    }
    while (count > 0) {
        std::size_t written = 0;
        if (!plat::write_handle(out, data, count, &written) || written == 0) return;
        data += written;
        count -= written;
    }
}

} // namespace

std::uint32_t kmr_product_tag() {
    const char tag[] = "KLMR";
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(tag[i]);
    return value;
}

int pipeview_main(int argc, char** argv) {
    // The standard handles are looked at before anything is opened, so that
    // a log file cannot take the place of a missing one.
    const plat::Handle in = plat::get_std_handle(plat::kStdInput);
    const plat::Handle out = plat::get_std_handle(plat::kStdOutput);
    const bool input_ok = plat::handle_valid(in);
    const bool output_ok = plat::handle_valid(out);
    if (!input_ok) return kStatusBadInput;
    if (!output_ok) return kStatusBadOutput;

    std::FILE* log = nullptr;
    if (argc > 1 && argv[1] != nullptr) log = std::fopen(argv[1], "a");
    if (log == nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);

    char block[kBlockBytes + 1];
    for (;;) {
        std::size_t got = 0;
        // The writer closed the pipe without a kill message, or the pipe
        // broke: nothing more can arrive, so end as after the message.
        if (!plat::read_handle(in, block, kBlockBytes, &got) || got == 0) break;
        block[got] = '\0';
        const char* kill = std::strstr(block, KILLMSG);
        if (kill != nullptr) {
            show(log, out, block, static_cast<std::size_t>(kill - block));
            break;
        }
        show(log, out, block, got);
    }
    if (log != nullptr) std::fclose(log);
    SleepSeconds(kLingerSeconds);
    return kStatusDone;
}
