/*
 * Converts bytes to padded Base64 and back, refusing text that the encoder itself would not
 * produce. Both directions share one alphabet: encoding indexes it, and decoding uses a reverse
 * table built from it at compile time. The decoder tests the length first, then turns the body
 * into bytes four symbols at a time, and leaves the last block to a slower loop that knows about
 * padding and spare bits.
 */
#include "commands/files/base64.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace kova::commands {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Inverts kAlphabet: 'A' maps to 0 and '/' to 63, while the other 192 entries, '=' among them,
// hold kInvalid.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kTable = make_table();

Base64Error invalid_byte(std::size_t offset, unsigned char byte) {
  return {fmt::format("Invalid byte {}, offset {}.", byte, offset)};
}

// Decodes 4 symbols already checked to be in the alphabet.
void put_quad(std::string& out, const std::uint8_t* m) {
  // Joins four 6-bit values into 24 bits: "YWJj" is 24, 22, 9 and 35, which gives 0x616263, or
  // "abc".
  const std::uint32_t v = (std::uint32_t(m[0]) << 18) | (std::uint32_t(m[1]) << 12) | (std::uint32_t(m[2]) << 6) | m[3];
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest) {
    // Missing low bits stay zero, which the decoder insists on. One leftover byte gives two
    // symbols and "==", two give three symbols and "=".
    const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (rest == 2 ? std::uint32_t(p[i + 1]) << 8 : 0);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : kPad);
    out.push_back(kPad);
  }
  return out;
}

// The body of the text is checked as whole symbols; only the last block of up to eight
// characters may hold padding. Which fault is named first follows that order, so the
// same input always gets the same message.
std::variant<std::string, Base64Error> base64_decode(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  // One symbol beyond a multiple of four holds too few bits for a byte. A foreign last character,
  // such as a newline, is named instead of the length.
  if (len % 4 == 1) {
    const unsigned char last = in[len - 1];
    if (last != kPad && kTable[last] == kInvalid) return invalid_byte(len - 1, last);
    return Base64Error{"Encoded text cannot have a 6-bit remainder."};
  }

  std::string out;
  out.reserve(len / 4 * 3 + 3);
  // The last 1 to 8 characters are set aside: 12 split as 8 + 4, and 16 as 8 + 8. The start is a
  // multiple of 4, so the loop never ends with a half-filled quad.
  const std::size_t tail_start = len == 0 ? 0 : (len % 8 == 0 ? len - 8 : len - len % 8);
  std::uint8_t quad[4];
  for (std::size_t i = 0; i < tail_start; ++i) {
    const std::uint8_t m = kTable[in[i]];
    if (m == kInvalid) return invalid_byte(i, in[i]);
    quad[i % 4] = m;
    if (i % 4 == 3) put_quad(out, quad);
  }

  // The last block: symbols, then padding only at the end and only after two or three symbols.
  std::uint64_t bits = 0;
  std::size_t symbols = 0, padding = 0, first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = 0; tail_start + i < len; ++i) {
    const unsigned char b = in[tail_start + i];
    if (b == kPad) {
      // The blame goes to the first '=' seen, so "QQ======" reports offset 2 and not 4.
      if (i % 4 < 2) return invalid_byte(tail_start + (padding > 0 ? first_pad : i), b);
      if (padding == 0) first_pad = i;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_byte(tail_start + first_pad, kPad);
    const std::uint8_t m = kTable[b];
    if (m == kInvalid) return invalid_byte(tail_start + i, b);
    last_symbol = b;
    bits |= std::uint64_t(m) << (64 - (symbols + 1) * 6);
    ++symbols;
  }
  if ((padding + symbols) % 4 != 0) return Base64Error{"Invalid padding"};

  const std::size_t whole_bytes = symbols * 6 / 8;
  // "QR==" carries 12 bits for one byte, and R (17) leaves a 1 among the four spare bits.
  // Accepting it would let several texts stand for the same bytes.
  const std::uint64_t unused = whole_bytes * 8 >= 64 ? 0 : (~std::uint64_t(0) >> (whole_bytes * 8));
  if ((bits & unused) != 0) {
    return Base64Error{fmt::format("Invalid last symbol {}, offset {}.", last_symbol, tail_start + symbols - 1)};
  }
  for (std::size_t k = 0; k < whole_bytes; ++k) out.push_back(static_cast<char>((bits >> (56 - 8 * k)) & 0xFF));
  return out;
}

}  // namespace kova::commands
