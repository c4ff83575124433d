// Whether a point list's numbers fit their edit descriptors: a number too
// wide for its field would be written as asterisks, a record no reader of
// the layout can take.
#pragma once

// True when the value written with Fwidth.decimals fits the field.
[[nodiscard]] bool fits_field(float value, int width, int decimals);
