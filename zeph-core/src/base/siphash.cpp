/*
 * Computes SipHash: four words are seeded from the key, 8-byte blocks are mixed in one by one, and
 * the words are folded into one by XOR. Blocks are assembled byte by byte, so the result does not
 * depend on the machine's byte order.
 */
#include "base/siphash.h"

#include <bit>
#include <cstring>

namespace zeph {

namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t block, int rounds) {
    v3 ^= block;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= block;
  }
};

std::uint64_t little_endian(const char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  // `count` is at most 8. The unsigned char cast stops bytes from 0x80 up from sign-extending over
  // their neighbours.
  for (std::size_t i = 0; i < count; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int compression, int finalization) {
  State state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
              k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t offset = 0; offset < whole; offset += 8)
    state.absorb(little_endian(bytes.data() + offset, 8), compression);
  // For 15 bytes `whole` is 8: the other 7 fill the low bytes and the length 0x0f the top one.
  // This block is absorbed even when no bytes are left over.
  const std::uint64_t last = (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56) |
                             little_endian(bytes.data() + whole, bytes.size() - whole);
  state.absorb(last, compression);
  state.v2 ^= 0xff;
  for (int i = 0; i < finalization; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace zeph
