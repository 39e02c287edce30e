#pragma once
// Where each library's file lives, from the environment.

#include <optional>
#include <string>
#include <string_view>

#include "commands/library/fallible.h"

namespace kova::library {

inline constexpr std::string_view kDefaultLibrary = "zeph";
inline constexpr std::string_view kMemoryLibrary = "ai-memory";

// The variable's value when it is set and valid UTF-8.
std::optional<std::string> env_text(const char* name);

// HOME, else USERPROFILE.
Fallible<std::string> home_folder();

// "zeph" and the empty text name the user's own library.
bool is_default_library(std::string_view library_id);

// The library file of a library id; creates its parent folder (a failure surfaces later,
// when the engine opens the file).
Fallible<std::string> library_file_path(std::string_view library_id);

}  // namespace kova::library
