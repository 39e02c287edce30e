#pragma once
// Verification of minisign signatures (Ed25519 through libsodium), as the updater needs it
// before anything is installed.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace shell::plugins {

struct MinisignKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
};

// The key file's text (an untrusted comment line, then the key in Base64), given as is or
// Base64-encoded once more. nullopt when it is not such a key.
std::optional<MinisignKey> parse_minisign_key(std::string_view text);

// Checks `signature` (a .minisig file's text, as is or Base64-encoded once more) of `data`
// against `key`: the key ids, the signature of the data (plain or BLAKE2b-prehashed) and the
// signature over the trusted comment. nullopt when all hold, else the reason.
std::optional<std::string> minisign_refusal(const MinisignKey& key, std::string_view signature, std::string_view data);

}  // namespace shell::plugins
