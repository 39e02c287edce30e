#include "crash/source_path.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kova {
namespace {

// Headers of the system's libraries and of libstdc++ ("/usr/include/c++/12/bits/stl_vector.h")
// keep the part that names the library: "c++/12/bits/stl_vector.h", "fmt/core.h". The build
// takes its libraries from the system, so there is no dependency checkout folder to look for.
constexpr std::string_view kInstalledHeaders = "/usr/include/";

// The repository's top folders of the program's own code, in the order they are tried:
// the engine and the window shell have their own "src/" inside, so they come first. The
// last "/src/" is taken so that a checkout under a folder such as ~/src/ keeps only ours.
struct SourceRoot {
  std::string_view folder;
  bool last_occurrence;
};
constexpr std::array<SourceRoot, 3> kSourceRoots = {{{"zeph-core/", false}, {"shell/", false}, {"src/", true}}};

// The path from the program's source root folder on, when it lies in one.
std::optional<std::string> own_source(const std::string& path) {
  for (const SourceRoot& root : kSourceRoots) {
    if (path.starts_with(root.folder)) return path;  // shortened already
  }
  for (const SourceRoot& root : kSourceRoots) {
    const std::string marker = "/" + std::string(root.folder);
    const std::size_t at = root.last_occurrence ? path.rfind(marker) : path.find(marker);
    if (at != std::string::npos) return path.substr(at + 1);
  }
  return std::nullopt;
}

bool is_absolute(std::string_view path) {
  return path.starts_with('/') || (path.size() >= 3 && path.substr(1, 2) == ":/");
}

std::string last_two_components(const std::string& path) {
  const std::size_t last = path.rfind('/');
  if (last == 0 || last == std::string::npos) return path;
  const std::size_t before = path.rfind('/', last - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}

}  // namespace

std::string shorten_source_path(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.starts_with(kInstalledHeaders)) return text.substr(kInstalledHeaders.size());
  if (auto own = own_source(text)) return *own;
  if (is_absolute(text)) return last_two_components(text);
  return text;
}

}  // namespace kova
