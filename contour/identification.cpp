#include "contour/identification.h"

#include <algorithm>
#include <cstring>

// The program-name buffer of the message services (80 characters, blank
// padded). The weak definition lets the kernel link on its own.
extern char kmrsccs[80];
__attribute__((weak)) char kmrsccs[80];

void ch_name_module(std::string_view text) {
    constexpr std::size_t size = sizeof(kmrsccs);
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(kmrsccs, text.data(), n);
    std::memset(kmrsccs + n, ' ', size - n);
}
