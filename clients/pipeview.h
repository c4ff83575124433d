// The echo terminal: shows what arrives on its standard input, in its own
// console or appended to a log file, until the kill message arrives.
//
//   pipeview [log file]
//
// Exit status 0 after the kill message (or when its input ends without one:
// nobody is left to send it); 1 when the standard input handle is invalid,
// 2 when the standard output handle is invalid. A kill message split across
// two reads is not recognised.
#pragma once

#include <cstdint>

// The program's main routine.
int pipeview_main(int argc, char** argv);

// The product tag "KLMR" packed into one 32-bit value, first letter in the
// lowest byte.
std::uint32_t kmr_product_tag();
