/*
 * Parses minisign public keys and checks detached signatures with libsodium. Both entry points
 * pass their text through file_text(), which removes an optional outer Base64 layer, and
 * lines_of(), then pick fields out of fixed-size decoded blobs by offset. A key is parsed first
 * and then handed to minisign_refusal(); an empty result means a bad key from the former but
 * success from the latter.
 */
#include "plugins/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "plugins/support.h"

namespace shell::plugins {
namespace {

// Blank lines in the middle are kept, so line numbers stay true, while a final newline adds no
// extra line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// A file's text given as is, or Base64-encoded once more.
std::optional<std::string> file_text(std::string_view given) {
  constexpr std::string_view marker = "untrusted comment:";
  if (given.substr(0, marker.size()) == marker) return std::string(given);
  // Base64 may come wrapped over several lines, so line breaks and spaces are dropped before
  // decoding.
  std::string compact;
  for (char c : given) {
    if (c != '\n' && c != '\r' && c != ' ') compact += c;
  }
  auto decoded = base64_decode(compact);
  if (!decoded || decoded->substr(0, marker.size()) != marker) return std::nullopt;
  return decoded;
}

bool sodium_ready() {
  // sodium_init() returns 1 when the library was already set up, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<MinisignKey> parse_minisign_key(std::string_view text) {
  auto file = file_text(text);
  if (!file) return std::nullopt;
  auto lines = lines_of(*file);
  if (lines.size() < 2) return std::nullopt;
  auto blob = base64_decode(lines[1]);
  // 42 bytes: the 2-byte algorithm tag, the 8-byte key id and the 32-byte public key.
  if (!blob || blob->size() != 42 || blob->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignKey key;
  std::memcpy(key.key_id.data(), blob->data() + 2, 8);
  std::memcpy(key.public_key.data(), blob->data() + 10, 32);
  return key;
}

std::optional<std::string> minisign_refusal(const MinisignKey& key, std::string_view signature, std::string_view data) {
  if (!sodium_ready()) return "the signature library could not start";
  auto file = file_text(signature);
  if (!file) return "the signature is not a minisign signature";
  auto lines = lines_of(*file);
  constexpr std::string_view trusted = "trusted comment: ";
  // The four lines are the untrusted comment, the signature, the trusted comment and the signature
  // over that comment.
  if (lines.size() < 4 || lines[2].compare(0, trusted.size(), trusted) != 0) return "the signature is incomplete";
  auto blob = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  // 74 bytes: tag, key id and the 64-byte signature, which therefore starts at offset 10.
  if (!blob || blob->size() != 74 || !global || global->size() != crypto_sign_BYTES)
    return "the signature is malformed";
  const bool prehashed = blob->compare(0, 2, "ED") == 0;
  if (!prehashed && blob->compare(0, 2, "Ed") != 0) return "the signature uses an unknown algorithm";
  // The id is only a label that gives a clearer reason; the signature checks below decide.
  if (std::memcmp(blob->data() + 2, key.key_id.data(), 8) != 0) return "the signature was made with another key";
  const auto* sig = reinterpret_cast<const unsigned char*>(blob->data() + 10);

  std::vector<unsigned char> message;
  if (prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
  } else {
    message.assign(data.begin(), data.end());
  }
  if (crypto_sign_verify_detached(sig, message.data(), message.size(), key.public_key.data()) != 0) {
    return "the signature does not match the file";
  }
  // The second signature covers the 64 bytes of the first followed by the comment without its
  // prefix, which ties the comment to this one signature.
  std::string signed_comment(blob->data() + 10, 64);
  signed_comment += lines[2].substr(trusted.size());
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0) {
    return "the signature's trusted comment was altered";
  }
  return std::nullopt;
}

}  // namespace shell::plugins
