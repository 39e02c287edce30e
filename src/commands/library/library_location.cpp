/*
 * Turns a library id into a file path using environment variables. The home folder is resolved
 * first, so a missing one is an error even when an override names the whole path; then the id
 * picks an override variable or a fixed place under home, and the parent folder is created.
 */
#include "commands/library/library_location.h"

#include <cstdlib>

#include <fmt/format.h>

#include "commands/common/path_text.h"
#include "commands/files/file_writing.h"
#include "files/folders.h"
#include "text/utf8.h"

namespace kova::library {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// A HOME that is not valid UTF-8 counts as unset and falls through to USERPROFILE.
Fallible<std::string> home_folder() {
  if (auto home = env_text("HOME")) return Fallible<std::string>::good(std::move(*home));
  if (auto profile = env_text("USERPROFILE")) return Fallible<std::string>::good(std::move(*profile));
  return Fallible<std::string>::bad("zeph bridge: no home directory in env");
}

bool is_default_library(std::string_view library_id) { return library_id.empty() || library_id == kDefaultLibrary; }

// Ids are matched exactly, so "Zeph" is unknown.
Fallible<std::string> library_file_path(std::string_view library_id) {
  auto home = home_folder();
  if (!home.ok()) return home;
  std::string path;
  if (is_default_library(library_id)) {
    path = env_text("KOVA_ZEPH_ORRERY_LIB").value_or(home.value() + "/.orrery/kova-md-zeph/memory.orrery");
  } else if (library_id == kMemoryLibrary) {
    path = env_text("KOVA_AI_MEMORY_ORRERY_LIB").value_or(home.value() + "/.orrery/kova-md-ai/memory.orrery");
  } else {
    return Fallible<std::string>::bad(fmt::format("zeph bridge: unknown library '{}'", library_id));
  }
  // A bare file name has no folder part and nothing to create.
  if (auto parent = commands::parent_part(path); parent && !parent->empty()) files::make_own_folders(*parent);
  return Fallible<std::string>::good(std::move(path));
}

}  // namespace kova::library
