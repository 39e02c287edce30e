#include "doc/doc_text.h"

#include <fstream>
#include <iterator>

#include "portable/portable_path.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// Bytes at the end of `bytes` that start a UTF-8 sequence the chunk cuts short (0 to 3).
std::size_t incomplete_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte: keep looking for the lead
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

}  // namespace

// The whole file must be valid UTF-8, but only the kept characters are held in memory.
std::string read_doc_text(std::string_view stored_path) {
  const std::string path = resolve_stored_path(stored_path);
  if (path.find('\0') != std::string::npos) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string kept;
  std::size_t kept_chars = 0;
  std::string pending;
  std::string chunk(1 << 16, '\0');
  while (true) {
    file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got == 0) break;
    pending.append(chunk, 0, got);
    const std::size_t complete = pending.size() - incomplete_tail(pending);
    const std::string_view whole(pending.data(), complete);
    if (!kova::text::is_valid_utf8(whole)) return {};
    if (kept_chars < kMaxDocChars) {
      const std::string_view taken = kova::text::first_characters(whole, kMaxDocChars - kept_chars);
      kept.append(taken);
      kept_chars += kova::text::character_count(taken);
    }
    pending.erase(0, complete);
  }
  if (file.bad() || !pending.empty()) return {};
  return kept;
}

std::optional<std::string> parse_ulid(std::string_view text) {
  if (text.size() != 26) return std::nullopt;
  std::string id;
  id.reserve(26);
  for (char c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool digit = c >= '0' && c <= '9';
    const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O' && c != 'U';
    if (!digit && !letter) return std::nullopt;
    id.push_back(c);
  }
  return id;
}

}  // namespace zeph
