/*
 * Turns a Range header and a file size into the bytes to send. parse_range splits the text at its
 * dash and reads both sides with number; a form it cannot use returns the default RangeRequest,
 * which means the whole file.
 */
#include "byte_range.h"

#include <charconv>

namespace shell {
namespace {

// The digits must fill the whole text: "12x", a sign or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return {};
  std::string_view ranges = trim(header.substr(unit.size()));
  if (ranges.find(',') != std::string_view::npos) return {};
  std::size_t dash = ranges.find('-');
  if (dash == std::string_view::npos) return {};
  auto first = number(trim(ranges.substr(0, dash)));
  auto last = number(trim(ranges.substr(dash + 1)));
  // number returns nullopt for a missing bound and for a bad one, and only the missing one is
  // allowed, so presence is recorded separately.
  bool first_given = !trim(ranges.substr(0, dash)).empty();
  bool last_given = !trim(ranges.substr(dash + 1)).empty();
  if ((first_given && !first) || (last_given && !last) || (!first_given && !last_given)) return {};

  if (!first_given) {  // suffix range: the final N bytes
    if (*last == 0 || size == 0) return {RangeKind::unsatisfiable, {}};
    // With 100 bytes, "-500" is cut to 100 and gives 0-99, while "-10" gives 90-99.
    std::uint64_t n = std::min(*last, size);
    return {RangeKind::partial, {size - n, size - 1}};
  }
  // This also catches an empty file, so size - 1 below cannot wrap around.
  if (*first >= size) return {RangeKind::unsatisfiable, {}};
  if (last_given && *last < *first) return {};
  std::uint64_t end = last_given ? std::min(*last, size - 1) : size - 1;
  return {RangeKind::partial, {*first, end}};
}

}  // namespace shell
