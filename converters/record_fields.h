// Whether a point of a point list can be written and read back. The
// records are "(3f10.3,i6)" or "(3F10.2,I6)": a number too wide for its
// field would be written as asterisks; a number that fills its field exactly
// is written as it is, and the readers of the layout, which take the numbers
// as they come ("%f%f%f%d"), still find where it begins when it starts the
// line or carries a minus sign ("-12345.678-23456.789"). A positive number
// that fills the second or third field would run into the digits of the
// number before it ("     1.000123456.789" reads as 1.000123456 and .789),
// so such a point is refused as well.
#pragma once

#include <string>

// True when the three coordinates, each written with Fwidth.decimals, give
// a record that the readers take back as the same three numbers.
[[nodiscard]] bool record_fits(const float xyz[3], int width, int decimals);

// "x y z" with the decimals given, for the messages about a point.
[[nodiscard]] std::string point_text(const float xyz[3], int decimals);
