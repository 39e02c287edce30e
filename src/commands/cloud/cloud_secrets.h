#pragma once
// Secrets of the front end by account name: values of up to 1024 bytes whole in the head
// entry, longer ones in numbered chunk entries "{account}#{i}" under a chunk head.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/cloud/credential_store.h"

namespace kova::cloud {

inline constexpr std::size_t kChunkBytes = 1024;
inline constexpr std::size_t kMaxChunks = 64;  // the sweep covers indexes 0 to 63
inline constexpr std::string_view kChunkMarker = "\x01kova-chunked:";

struct SecretRead {
  std::optional<std::string> value;  // none: nothing stored
  std::optional<std::string> error;
};

SecretRead read_cloud_secret(CredentialStore& store, const std::string& account);
std::optional<std::string> write_cloud_secret(CredentialStore& store, const std::string& account,
                                              const std::string& value);
std::optional<std::string> delete_cloud_secret(CredentialStore& store, const std::string& account);

// Removes chunk entries from `first` up to the first missing one (at most index 63). Quiet.
void delete_secret_chunks(CredentialStore& store, const std::string& account, std::size_t first);

// Longest runs of whole UTF-8 characters of at most kChunkBytes each; none for "".
std::vector<std::string_view> split_into_chunks(std::string_view value);

// The chunk count of a head text after the marker: ASCII digits with one optional "+".
std::optional<std::uint64_t> parse_chunk_count(std::string_view digits);

std::string chunk_account(const std::string& account, std::size_t index);
std::string chunk_head(std::size_t count);

}  // namespace kova::cloud
