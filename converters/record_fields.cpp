/*
 * Formats the value and compares its text length with the field width, refusing non-finite values.
 */
#include "converters/record_fields.h"

#include <cmath>
#include <cstdio>

bool fits_field(float value, int width, int decimals) {
    if (!std::isfinite(value)) return false;
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return n > 0 && n < width;
}
