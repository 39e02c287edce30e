/*
 * Derives names, short hashes and tag lists from paths, free text and node metadata, and reads the
 * clock for timestamps. Nothing is kept between calls. The tag functions build on each other:
 * metadata is read as a string, split at commas and then merged with the user's changes, so an
 * absent value becomes an empty list and not an error.
 */
#include "ingest/names.h"

#include <chrono>
#include <unordered_set>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "text/utf8.h"

namespace zeph {

double now_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before 1970 gives zero, not a negative time.
  if (ticks < 0) return 0.0;
  // The integer division cuts to steps of 100 ns: 1234567890 ns becomes 12345678 and then
  // 1.2345678 s.
  return static_cast<double>(ticks / 100) / 1e7;
}

// A path that ends in a slash gives an empty name. Only '/' separates here, while path_folder also
// accepts a backslash.
std::string path_file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_folder(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? std::string() : std::string(path.substr(0, separator));
}

// Each run of other characters becomes one underscore, and those at the ends are trimmed: "__Hi,
// there!" maps to "_Hi_there_" and returns "Hi_there". Case is kept.
std::string slugify(std::string_view text) {
  std::string mapped;
  mapped.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const char32_t cp = kova::text::next_code_point(text, pos);
    const bool ascii_word = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    const bool kept_script = (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x4E00 && cp <= 0x9FFF);
    if (cp == '_' || ascii_word) {
      if (cp != '_' || mapped.empty() || mapped.back() != '_') mapped.push_back(static_cast<char>(cp));
    } else if (kept_script) {
      // Arabic and CJK characters are copied as their original UTF-8 bytes.
      mapped.append(text.substr(begin, pos - begin));
    } else if (mapped.empty() || mapped.back() != '_') {
      mapped.push_back('_');
    }
  }
  std::string_view slug = mapped;
  while (!slug.empty() && slug.front() == '_') slug.remove_prefix(1);
  while (!slug.empty() && slug.back() == '_') slug.remove_suffix(1);
  if (slug.empty()) return "Unknown";
  return std::string(kova::text::first_characters(slug, 100));
}

std::string short_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return fmt::format("{:02x}{:02x}{:02x}{:02x}", digest[0], digest[1], digest[2], digest[3]);
}

namespace {

// Drops empty pieces but keeps duplicates. When no separator is left, the rest is the last piece.
std::vector<std::string> split_trimmed(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t found = text.find(separator);
    const std::string_view piece = kova::text::trim_white_space(text.substr(0, found));
    if (!piece.empty()) items.emplace_back(piece);
    if (found == std::string_view::npos) break;
    text.remove_prefix(found + separator.size());
  }
  return items;
}

}  // namespace

// The spaces belong to the separator: "a|b | c" gives "a|b" and "c".
std::vector<std::string> split_pipe_list(std::string_view text) { return split_trimmed(text, " | "); }

std::vector<std::string> collect_tag_list(std::string_view text) { return split_trimmed(text, ","); }

// A value that is not a string counts as absent, so tags stored as a JSON array read as empty.
std::string node_attr_str(const Json& metadata, std::string_view key) {
  if (!metadata.is_object()) return {};
  const auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// An untag beats both sources: tags "a,b", user_tags "c,a,c" and user_untags "b" give a, c. A
// non-empty user_category wins over category.
TagsAndCategory effective_tags_category(const Json& metadata) {
  TagsAndCategory result;
  const std::vector<std::string> own = collect_tag_list(node_attr_str(metadata, "tags"));
  const std::vector<std::string> user_tags = collect_tag_list(node_attr_str(metadata, "user_tags"));
  const std::vector<std::string> untag_list = collect_tag_list(node_attr_str(metadata, "user_untags"));
  const std::unordered_set<std::string> untags(untag_list.begin(), untag_list.end());
  for (const std::string& tag : own) {
    if (!untags.contains(tag)) result.tags.push_back(tag);
  }
  std::unordered_set<std::string> present(result.tags.begin(), result.tags.end());
  for (const std::string& tag : user_tags) {
    if (untags.contains(tag) || present.contains(tag)) continue;
    present.insert(tag);
    result.tags.push_back(tag);
  }
  if (std::string user_category = node_attr_str(metadata, "user_category"); !user_category.empty()) {
    result.category = std::move(user_category);
  } else if (std::string category = node_attr_str(metadata, "category"); !category.empty()) {
    result.category = std::move(category);
  }
  return result;
}

}  // namespace zeph
