// Option texts of the library: "name = value, no name, name = (a, b)".
//
// Grammar (case and runs of blanks are not significant in names and words):
//   list   := item { "," item }
//   item   := [ "no" ] name [ "=" value ]
//   name   := word { word }           words: anything but  , = ( )
//   value  := words | "(" inner ")"   inner is kept as text, parentheses
//                                     balanced, and parsed again by its user
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hoops {

struct Option {
    std::string name;       // lower case, words joined by one blank
    bool negated = false;   // "no name"
    bool has_value = false;
    bool parenthesised = false;
    std::string value;      // lower case words, or the raw inner text
};

struct OptionList {
    std::vector<Option> items;
    std::string error;      // empty when the text parsed
};

[[nodiscard]] OptionList parse_options(std::string_view text);

// Comma-separated reals, e.g. the inner text of "(-.8, .4, -.4, .8)".
[[nodiscard]] std::optional<std::vector<double>> parse_reals(std::string_view text);

// A whole decimal integer.
[[nodiscard]] std::optional<long> parse_integer(std::string_view text);

}  // namespace hoops
