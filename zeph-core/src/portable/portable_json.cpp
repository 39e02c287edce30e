#include "portable/portable_json.h"

#include <algorithm>
#include <vector>

#include "text/utf8.h"

namespace zeph {

namespace {

constexpr std::string_view kPrefix = "zeph://";

// Iterating an object yields its values, so keys are never rewritten. Numbers, booleans and nulls
// fall through untouched.
template <class Rewrite>
void for_each_text(Json& value, const Rewrite& rewrite) {
  if (value.is_string()) {
    rewrite(value.get_ref<std::string&>());
  } else if (value.is_array() || value.is_object()) {
    for (Json& member : value) for_each_text(member, rewrite);
  }
}

bool is_id_character(char32_t cp) {
  if (cp == '_' || cp == '-') return true;
  if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return kova::text::is_alphanumeric(cp);
}

// A space is not among these, so an embedded path with spaces in its names is converted as a
// whole.
bool ends_embedded_path(char c) {
  return c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>';
}

std::string expand_root(const std::string& text, const std::string& id, std::string_view folder, bool plain) {
  const bool backslashed = folder.find('\\') != std::string_view::npos;
  // Embedded text may itself be JSON, where a backslash must be escaped. A folder C:\n is
  // therefore written C:\\n there, but with single backslashes when the text is a plain path.
  const std::string separator = backslashed && !plain ? "\\\\" : "\\";
  std::string written_folder;
  if (backslashed && !plain) {
    for (char c : folder) {
      written_folder.push_back(c);
      if (c == '\\') written_folder.push_back('\\');
    }
  } else {
    written_folder = std::string(folder);
  }
  const std::string needle = std::string(kPrefix) + id;
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = text.find(needle, pos);
    if (found == std::string::npos) break;
    out.append(text, pos, found - pos);
    std::size_t after = found + needle.size();
    bool reference = after == text.size() || text[after] == '/';
    if (!reference) {
      std::size_t next = after;
      // Decoding advances its position argument, so it works on a copy and leaves the end of the
      // id in place.
      reference = !is_id_character(kova::text::next_code_point(text, next));
    }
    if (!reference) {
      out.append(needle);
      pos = after;
      continue;
    }
    out.append(written_folder);
    if (backslashed && after < text.size() && text[after] == '/') {
      // A plain path is converted to its end, an embedded one up to the first ending character, so
      // that slashes in the text after it survive.
      std::size_t end = text.size();
      if (!plain) {
        end = after;
        while (end < text.size() && !ends_embedded_path(text[end])) ++end;
      }
      for (std::size_t i = after; i < end; ++i) {
        if (text[i] == '/') {
          out.append(separator);
        } else {
          out.push_back(text[i]);
        }
      }
      after = end;
    }
    pos = after;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

void make_portable_json(Json& value, const RootMap& roots) {
  for_each_text(value, [&](std::string& text) {
    if (auto stored = to_portable_path(text, roots)) text = std::move(*stored);
  });
}

PortableExpansion::PortableExpansion(const RootMap& roots) {
  for (const auto& [id, folder] : roots)
    roots_.push_back({id, std::string(strip_trailing_separators(folder)), std::string(kPrefix) + id});
  std::stable_sort(roots_.begin(), roots_.end(),
                   [](const Root& a, const Root& b) { return a.id.size() > b.id.size(); });
}

std::optional<std::string> PortableExpansion::operator()(std::string_view text) const {
  if (text.find(kPrefix) == std::string_view::npos) return std::nullopt;
  // Fixed before the loop, since the text no longer starts with the prefix once its first
  // reference is expanded.
  const bool plain = text.starts_with(kPrefix);
  std::string expanded(text);
  for (const Root& root : roots_) {
    if (expanded.find(root.reference) == std::string::npos) continue;  // the text stays as it is
    expanded = expand_root(expanded, root.id, root.folder, plain);
  }
  // A text with the prefix but no known root comes back as an unchanged copy, not as nullopt.
  return expanded;
}

void expand_portable_json(Json& value, const RootMap& roots) {
  const PortableExpansion expand(roots);
  for_each_text(value, [&](std::string& text) {
    if (auto expanded = expand(text)) text = std::move(*expanded);
  });
}

}  // namespace zeph
