// Name expansion of texts from outside ($NAME, $(NAME), ?NAME, ...) in
// fields and buffers of several sizes, against a fixed environment with
// variables whose values refer to others (and to themselves).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/sys.h"
#include "services/environment.h"
#include "services/expand.h"

namespace {

// The values chain: LIST gives ?TXT, TXT contains $KMRHOME and KMRHOME contains $KMRZONE, so one
// name in the input can need several rounds of expansion.
void set_environment() {
    const char* vars[][2] = {{"KMRZONE", "/zone/one"}, {"KMRHOME", "$KMRZONE/../home"}, {"SELF", "$SELF/x"},
                             {"LIST", "?TXT"},        {"TXT", "/a;/b;$KMRHOME"},     {"KMRNULL", "$null"},
                             {"EMPTY", ""}};
    for (auto& v : vars) (void)sys::set_env(v[0], v[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser sets the variables on the first call only; the comma expression gives
    // it a value to store.
    static const bool ready = (set_environment(), true);
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    kmrfuzz::run({}, [&] {
        for (int cap : {16, 128, 300}) {
            // A field has exactly cap characters, padded with blanks and without a closing zero.
            // For 20 input bytes, cap 16 keeps the first 16, and cap 128 leaves 108 blanks after
            // them.
            std::vector<char> field(static_cast<std::size_t>(cap), ' ');
            std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
            int st = 0;
            expchaine(field.data(), st, cap);
            // The input is copied in again so that the second expansion starts from it and not
            // from the first one's result.
            std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
            expand_path_buffer(field.data(), st, cap);
            // The extra byte keeps a zero after a text cut to cap characters.
            std::vector<char> buf(static_cast<std::size_t>(cap) + 1, '\0');
            std::memcpy(buf.data(), text.data(), std::min(text.size(), static_cast<std::size_t>(cap)));
            (void)expand_path(buf.data(), cap);
            std::memcpy(buf.data(), text.data(), std::min(text.size(), static_cast<std::size_t>(cap)));
            (void)expand_string(buf.data(), cap);
        }
        (void)shown_text(text);
    });
    return 0;
}
