#include "contour/identification.h"

#include "services/messages.h"

#include <algorithm>
#include <cstring>

// The kernel only writes the buffer; a weak definition lets programs and
// tests that need nothing else of the message services link without them.
__attribute__((weak)) char kmrsccs[kProgramNameLength];

void ch_name_module(std::string_view text) {
    const std::size_t n = std::min(text.size(), kProgramNameLength);
    std::memcpy(kmrsccs, text.data(), n);
    std::memset(kmrsccs + n, ' ', kProgramNameLength - n);
}
