// Splitting a command line into program and arguments.
//
// Command lines of the package are single texts, split by the quoting rules
// of the Windows C runtime, which the package's command lines follow:
// - the program name (first word) runs to the first blank or tab; when it
//   starts with a double quote it runs to the next double quote, and
//   backslashes in it are plain characters;
// - arguments are separated by runs of blanks and tabs; a double quote
//   toggles quoted mode, in which blanks are kept; "" inside quoted mode is
//   one literal quote;
// - 2n backslashes before a quote give n backslashes and the quote acts;
//   2n+1 give n backslashes and a literal quote; backslashes not before a
//   quote are literal.
#pragma once

#include <string>
#include <vector>

namespace plat {

std::vector<std::string> split_command_line(const std::string& line);

} // namespace plat
