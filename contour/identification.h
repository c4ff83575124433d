// Version identification of the kernel modules that name themselves in the
// program-name buffer when they are entered.
#pragma once

#include <string_view>

// Copies text into the program-name buffer kmrsccs, padded with blanks to its
// 80 characters (a longer text is cut).
void ch_name_module(std::string_view text);
