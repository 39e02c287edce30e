// SipHash over a byte string with a 128-bit key (two 64-bit halves).
#pragma once

#include <cstdint>
#include <string_view>

namespace zeph {

// `compression` rounds per block and `finalization` rounds at the end: 1 and 3 for SipHash-1-3.
std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int compression, int finalization);

inline std::uint64_t siphash13(std::string_view bytes) { return siphash(bytes, 0, 0, 1, 3); }

}  // namespace zeph
