#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace shell {

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last;  // inclusive
  std::uint64_t length() const { return last - first + 1; }
};

enum class RangeKind { whole, partial, unsatisfiable };

struct RangeRequest {
  RangeKind kind = RangeKind::whole;
  ByteRange range{0, 0};
};

// Reads a single "bytes=" range of a Range header against a file of `size` bytes.
// Headers it cannot use (several ranges, other units, garbage) ask for the whole file.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

}  // namespace shell
