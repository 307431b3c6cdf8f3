// Checks of melodrift-cli's argument values, for CLI11 options. They are stricter than CLI11's
// own conversions, which also read "0x10", " 7" or "+7" and take a leading 0 as octal: the
// command line takes numbers as it always did, plain decimal.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace melodrift {

// A plain decimal integer from `low` to `high`. Rewrites the value to its shortest form
// ("007" to "7"), so CLI11's conversion reads the same number.
CLI::Validator DecimalIn(int64_t low, int64_t high);

// One of `names`, rewritten to its position in the list, which the option's enum then takes.
CLI::Validator OneOf(std::vector<std::string> names);

// An integer as the playlist window's limit fields take it (ParseInteger: leading blanks and
// a sign allowed). The text itself is kept.
CLI::Validator LimitInteger();

// Any text but the empty one.
CLI::Validator NotEmpty();

}  // namespace melodrift
