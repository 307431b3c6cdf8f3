/*
 * Builds CLI11 validators as lambdas that receive the argument text by reference: an empty
 * returned string accepts it, any other string is the error CLI11 reports, and a validator may
 * rewrite the text before CLI11 converts it to the option's type.
 */
#include "app/cli_validators.h"

#include <charconv>

#include "playlist/playlist_settings.h"

namespace melodrift {

CLI::Validator DecimalIn(int64_t low, int64_t high) {
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, range](std::string& text) -> std::string {
        int64_t value = 0;
        // from_chars rejects a leading blank or "+", and a trailing character such as in "7x"
        // fails the end check.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::invalid_argument || end != text.data() + text.size())
          return "'" + text + "' is not a whole number";
        // Overflow of int64_t is reported as out of range, like any value outside low and high.
        if (ec == std::errc::result_out_of_range || value < low || value > high)
          return text + " is not in the range " + range;
        text = std::to_string(value);
        return std::string();
      },
      "");
}

CLI::Validator OneOf(std::vector<std::string> names) {
  std::string list;
  // For example {"off", "same", "different"} gives "off, same, different".
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return CLI::Validator(
      [names, list](std::string& text) -> std::string {
        for (size_t i = 0; i < names.size(); ++i) {
          if (text == names[i]) {
            // For example "high" among off, low, high, auto becomes "2".
            text = std::to_string(i);
            return std::string();
          }
        }
        return "'" + text + "' is not one of " + list;
      },
      "");
}

CLI::Validator LimitInteger() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The text is only checked, never rewritten.
        return ParseInteger(text) ? std::string() : "'" + text + "' is not a valid integer value";
      },
      "");
}

CLI::Validator NotEmpty() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? "must not be empty" : std::string();
      },
      "");
}

}  // namespace melodrift
