#include "commands/library/root_links.h"

#include <sys/stat.h>

#include <algorithm>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "commands/common/os_error.h"
#include "commands/files/file_writing.h"
#include "commands/library/library_location.h"
#include "commands/library/portable_env.h"
#include "commands/library/roots_file.h"

namespace kova::library {
namespace {

// Folds A-Z only; bytes of non-ASCII letters must match exactly. The size test comes first because
// std::equal reads as many characters of b as a has.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// stat follows links, so a link to a folder counts; a failed stat counts as no folder.
bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool is_acceptable_root_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const int32_t length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i past one code point and sets c below zero on malformed UTF-8, which the next
    // line refuses.
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || c == '/' || c == '\\' || u_charType(c) == U_CONTROL_CHAR) return false;
  }
  return true;
}

shell::Answer zeph_adopt_root(const Args& args, const shell::Invocation&) {
  const std::string& name = args.text("name");
  const std::string& folder = args.text("abs");
  if (!is_acceptable_root_name(name)) return fail(fmt::format("adopt: bad root name '{}'", name));
  const auto library_file = library_file_path(kDefaultLibrary);
  if (!library_file.ok()) return fail(library_file.error());
  if (int code = commands::make_dirs(folder)) {
    return fail(fmt::format("adopt: create '{}': {}", folder, commands::os_error_text(code)));
  }

  // Held until return, so the roots list below is also read and written under it.
  const auto guard = lock_portable_envs();
  PortableEnv env = load_portable_env(library_file.value());
  env[name] = trim_folder(folder);
  if (auto error = save_portable_env(library_file.value(), env)) {
    return fail(fmt::format("adopt: save '{}': {}", env_file_path(library_file.value()), *error));
  }
  // A missing or malformed list counts as empty and is then replaced by one that holds just this
  // reference.
  std::vector<std::string> roots = read_roots_file(library_file.value()).value_or(std::vector<std::string>{});
  const std::string reference = "zeph://" + name;
  // Leaves a list that already has the reference byte for byte as it was, even if unsorted.
  if (std::find(roots.begin(), roots.end(), reference) != roots.end()) return ok();
  roots.push_back(reference);
  std::sort(roots.begin(), roots.end());
  if (auto error = write_roots_file(library_file.value(), roots)) return fail(*error);
  return ok();
}

shell::Answer zeph_relink_root(const Args& args, const shell::Invocation&) {
  const std::string& from = args.text("from");
  const auto library_file = library_file_path(kDefaultLibrary);
  if (!library_file.ok()) return fail(library_file.error());

  const auto guard = lock_portable_envs();
  PortableEnv env = load_portable_env(library_file.value());
  const std::string old_folder = trim_folder(from);
  const std::string new_folder = trim_folder(args.text("to"));
  // Both sides are trimmed, so a trailing separator does not matter. If several names share the
  // folder, the first in the map's order is changed.
  const auto found = std::find_if(env.begin(), env.end(), [&](const auto& entry) {
    return equal_ignoring_ascii_case(trim_folder(entry.second), old_folder);
  });
  if (found == env.end()) return fail(fmt::format("relink: no charted root at '{}'", from));
  // Unlike adopting, relinking never creates the folder.
  if (!is_folder(new_folder)) return fail(fmt::format("relink: '{}' is not a folder", new_folder));
  const std::string name = found->first;
  found->second = new_folder;
  if (auto error = save_portable_env(library_file.value(), env)) {
    return fail(fmt::format("relink: save '{}': {}", env_file_path(library_file.value()), *error));
  }
  return ok(name);
}

}  // namespace kova::library
