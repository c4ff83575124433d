// Writes a rendered picture to a PNG file (8-bit RGB).
#pragma once

#include <string>

#include "platform/hoops/render.h"

namespace hoops {

// The picture goes to a temporary file beside `path` that replaces `path`
// only once it is complete, so a failed write leaves no partial picture.
// Returns an error text, empty on success.
[[nodiscard]] std::string write_png(const std::string& path, const Image& image);

}  // namespace hoops
