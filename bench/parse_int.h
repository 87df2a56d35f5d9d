// What the bench programs share in reading their command lines.

#ifndef CORVANA_BENCH_PARSE_INT_H
#define CORVANA_BENCH_PARSE_INT_H

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvana::bench {

// The whole text as a decimal number from low to high; nothing for anything else.
inline std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

}  // namespace corvana::bench

#endif
