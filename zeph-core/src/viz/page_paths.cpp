#include "viz/page_paths.h"

#include "base/json_text.h"
#include "portable/portable_json.h"
#include "viz/page_text.h"

namespace zeph {

namespace {

constexpr std::string_view kPrefix = "zeph://";

// Where a path inside a JSON string, or in markup around it, ends. A backslash starts an escape.
bool ends_reference(char c) {
  // A space is not in the list, so a path with spaces stays whole.
  return c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\';
}

}  // namespace

std::string expand_page_paths(std::string_view page, const RootMap& roots) {
  std::string out;
  out.reserve(page.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t found = page.find(kPrefix, pos);
    if (found == std::string_view::npos) break;
    std::size_t end = found + kPrefix.size();
    while (end < page.size() && !ends_reference(page[end])) ++end;
    out.append(page.substr(pos, found - pos));
    const std::string_view reference = page.substr(found, end - found);
    Json text = std::string(reference);
    expand_portable_json(text, roots);
    // A reference that expansion leaves as it was is copied directly, without a second round of
    // escaping.
    if (text.get_ref<const std::string&>() == reference) {
      out.append(reference);
    } else {
      const std::string quoted = script_safe_json(text);
      // The JSON text brings its own quotes, which are cut off because the page already has what
      // surrounds the path: a quoted text of 10 characters gives the 8 inside.
      out.append(quoted, 1, quoted.size() - 2);
    }
    pos = end;
  }
  out.append(page.substr(pos));
  return out;
}

}  // namespace zeph
