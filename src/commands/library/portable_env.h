#pragma once
// The portable environment of a library (root name -> absolute root folder), kept in the
// side file "<library file>.env.json", and the rules every writer of it shares.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kova::library {

using PortableEnv = std::map<std::string, std::string>;

std::string env_file_path(const std::string& library_file);

// The folder without any trailing '/' or '\'.
std::string trim_folder(std::string_view folder);

// Every read-modify-write of any library's ".env.json" holds this lock, so concurrent
// commands never lose each other's root names.
std::unique_lock<std::mutex> lock_portable_envs();

// Missing, unreadable or damaged files read as the empty environment.
PortableEnv load_portable_env(const std::string& library_file);

// Writes the whole file through a temporary file and a rename. A damaged file in the way is
// first moved aside (and logged) so the names it held stay recoverable. Returns the error.
std::optional<std::string> save_portable_env(const std::string& library_file, const PortableEnv& env);

// The file text: one "  name": "folder" line per root, no final line break.
std::string format_portable_env(const PortableEnv& env);

// An object whose members are all texts, or nothing.
std::optional<PortableEnv> parse_portable_env(std::string_view text);

// The name the folder already has, else a fresh one made from its last component.
std::string derive_root_name(const PortableEnv& env, std::string_view folder);

// Removes every entry whose (trimmed) folder equals `folder` exactly.
void forget_env_root(PortableEnv& env, std::string_view folder);

// The `env` member of engine requests.
nlohmann::json portable_env_json(const PortableEnv& env);

}  // namespace kova::library
