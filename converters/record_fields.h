// Whether a point list's numbers fit their edit descriptors: a number too
// wide for its field would be written as asterisks, and one that fills its
// field leaves no blank before it, so that the readers of the layout, which
// take the numbers as separated by blanks, would run it into the number
// before (the three-decimal rule of the point-list writer keeps that blank
// for the same reason).
#pragma once

// True when the value written with Fwidth.decimals leaves at least one
// blank in its field.
[[nodiscard]] bool fits_field(float value, int width, int decimals);
