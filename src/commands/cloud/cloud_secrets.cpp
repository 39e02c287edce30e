#include "commands/cloud/cloud_secrets.h"

#include <limits>

#include <fmt/format.h>

namespace kova::cloud {
namespace {

bool is_chunk_head(std::string_view text) { return text.substr(0, kChunkMarker.size()) == kChunkMarker; }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The head entry must never point at chunks that are about to be overwritten: a write that
// fails part-way would then join new and old pieces.
std::optional<std::string> retire_chunk_head(CredentialStore& store, const std::string& account) {
  auto head = store.get(account);
  if (auto* error = std::get_if<StoreError>(&head)) return error->no_entry ? std::nullopt : std::optional(error->text);
  if (!is_chunk_head(std::get<std::string>(head))) return std::nullopt;  // a whole value stays valid meanwhile
  if (auto error = store.remove(account); error && !error->no_entry) return error->text;
  return std::nullopt;
}

std::optional<std::string> write_chunked(CredentialStore& store, const std::string& account, std::string_view value) {
  const std::vector<std::string_view> chunks = split_into_chunks(value);
  if (chunks.size() > kMaxChunks) {
    return fmt::format("secret too long: it needs {} chunks of at most {} bytes, the limit is {}", chunks.size(),
                       kChunkBytes, kMaxChunks);
  }
  if (auto error = retire_chunk_head(store, account)) return error;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (auto error = store.set(chunk_account(account, i), std::string(chunks[i]))) return error->text;
  }
  if (auto error = store.set(account, chunk_head(chunks.size()))) return error->text;
  delete_secret_chunks(store, account, chunks.size());
  return std::nullopt;
}

}  // namespace

std::string chunk_account(const std::string& account, std::size_t index) {
  return fmt::format("{}#{}", account, index);
}

std::string chunk_head(std::size_t count) { return fmt::format("{}{}", kChunkMarker, count); }

std::vector<std::string_view> split_into_chunks(std::string_view value) {
  std::vector<std::string_view> chunks;
  while (!value.empty()) {
    std::size_t end = std::min(value.size(), kChunkBytes);
    // Never split a character: back up to the start of the one the boundary falls in.
    if (end < value.size()) {
      while (end > 0 && is_continuation(static_cast<unsigned char>(value[end]))) --end;
      if (end == 0) end = std::min(value.size(), kChunkBytes);  // not UTF-8: cut bytes rather than loop
    }
    chunks.push_back(value.substr(0, end));
    value.remove_prefix(end);
  }
  return chunks;
}

std::optional<std::uint64_t> parse_chunk_count(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    count = count * 10 + digit;
  }
  return count;
}

SecretRead read_cloud_secret(CredentialStore& store, const std::string& account) {
  auto head = store.get(account);
  if (auto* error = std::get_if<StoreError>(&head)) {
    if (error->no_entry) return {};
    return {std::nullopt, error->text};
  }
  std::string& text = std::get<std::string>(head);
  if (!is_chunk_head(text)) return {std::move(text), std::nullopt};

  // The head may have been written by anything: its text stays out of the message.
  const auto count = parse_chunk_count(std::string_view(text).substr(kChunkMarker.size()));
  if (!count) return {std::nullopt, "bad chunk header: the count after the chunk marker is not a decimal number"};
  std::string value;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto chunk = store.get(chunk_account(account, i));
    if (auto* error = std::get_if<StoreError>(&chunk)) {
      return {std::nullopt, fmt::format("secret chunk {}/{} missing: {}", i, *count, error->text)};
    }
    value += std::get<std::string>(chunk);
  }
  return {std::move(value), std::nullopt};
}

std::optional<std::string> write_cloud_secret(CredentialStore& store, const std::string& account,
                                              const std::string& value) {
  // A short value that looks like a chunk head would read back as one: it goes chunked too.
  if (value.size() > kChunkBytes || is_chunk_head(value)) return write_chunked(store, account, value);
  if (auto error = store.set(account, value)) return error->text;
  delete_secret_chunks(store, account, 0);
  return std::nullopt;
}

std::optional<std::string> delete_cloud_secret(CredentialStore& store, const std::string& account) {
  delete_secret_chunks(store, account, 0);
  if (auto error = store.remove(account); error && !error->no_entry) return error->text;
  return std::nullopt;
}

void delete_secret_chunks(CredentialStore& store, const std::string& account, std::size_t first) {
  for (std::size_t i = first; i < kMaxChunks; ++i) {
    if (store.remove(chunk_account(account, i))) return;  // missing or failing: the sweep ends quietly
  }
}

}  // namespace kova::cloud
