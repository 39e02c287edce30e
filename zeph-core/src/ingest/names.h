// Small text helpers whose results end up in stored node names and attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"

namespace zeph {

// Seconds since the Unix epoch with the fraction; 0.0 for a clock before the epoch.
double now_secs();

// The text after the last '/' (only '/' counts).
std::string path_file_name(std::string_view path);

// The text before the last '/' or '\'; empty when there is neither.
std::string path_folder(std::string_view path);

// ASCII letters, digits and '_', Arabic and CJK ideographs kept, all else '_'; runs collapsed,
// ends trimmed, "Unknown" when empty, at most 100 characters.
std::string slugify(std::string_view text);

// Eight lower-case hexadecimal digits: the first four bytes of the MD5 digest.
std::string short_hash(std::string_view text);

// Split at " | ", pieces trimmed, empty ones dropped.
std::vector<std::string> split_pipe_list(std::string_view text);

// Split at ',', pieces trimmed, empty ones dropped.
std::vector<std::string> collect_tag_list(std::string_view text);

// The member's value when it is a JSON text; otherwise the empty text.
std::string node_attr_str(const Json& metadata, std::string_view key);

struct TagsAndCategory {
  std::vector<std::string> tags;
  std::optional<std::string> category;
};

// A document's tags less user_untags, then user_tags not yet present; user_category before category.
TagsAndCategory effective_tags_category(const Json& metadata);

}  // namespace zeph
