// Portable paths for callers of the engine: whole requests in, whole replies out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zeph {

// Root id -> absolute folder.
using RootMap = std::map<std::string, std::string>;

// Every text that lies under a root becomes its stored form "zeph://<root id>/<relative path>";
// keys and non-texts are untouched.
void make_portable_json(nlohmann::json& value, const RootMap& roots);

// Every "zeph://<root id>" reference inside every text becomes the root's folder.
void expand_portable_json(nlohmann::json& value, const RootMap& roots);

// What expand_portable_json does to one text, with the roots prepared once for many texts.
class PortableExpansion {
 public:
  explicit PortableExpansion(const RootMap& roots);
  // The expanded text; nothing when it holds no reference and stays as it is.
  std::optional<std::string> operator()(std::string_view text) const;

 private:
  struct Root {
    std::string id;
    std::string folder;     // without trailing separators
    std::string reference;  // "zeph://" + id
  };
  std::vector<Root> roots_;  // longer ids first
};

// The portable references inside a written star-map page turned back into file paths: every
// "zeph://<root id>..." reference in the page's data becomes its file path, written as JSON
// string content with "<" as \u003c, so that no folder name can leave the data.
std::string expand_page_paths(std::string_view page, const RootMap& roots);

}  // namespace zeph
