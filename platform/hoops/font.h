// A 5 x 7 bitmap font for the printable ASCII characters.
#pragma once

#include <array>
#include <cstdint>

namespace hoops {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // one blank column between characters

// Columns of the glyph, left to right; bit 0 is the top row. Characters
// outside 32..126 show as a hollow box.
const std::array<std::uint8_t, kGlyphWidth>& glyph(char c);

}  // namespace hoops
