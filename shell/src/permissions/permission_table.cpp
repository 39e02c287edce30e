/*
 * Reads the permission section of a JSON document into a table and tells whether a page may call a
 * plugin's command. Reading is strict: a section of the wrong shape throws, so no half-read table
 * is returned. The command check looks at the caller and the granted names but not at the scopes,
 * which are fetched separately by plugin.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <stdexcept>

namespace shell {
namespace {

std::vector<nlohmann::json> entry_list(const nlohmann::json& scope, const char* key) {
  auto it = scope.find(key);
  // A missing list counts as empty, while one of another type throws.
  if (it == scope.end()) return {};
  if (!it->is_array()) throw std::runtime_error(std::string("scope \"") + key + "\" is not a list");
  std::vector<nlohmann::json> entries;
  for (const auto& entry : *it) {
    if (!entry.is_object()) throw std::runtime_error(std::string("scope entry of \"") + key + "\" is not an object");
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

PermissionTable PermissionTable::from_json(const nlohmann::json& section) {
  if (!section.is_object()) throw std::runtime_error("permissions: not an object");
  PermissionTable table;
  // at() throws when the key is missing, so "windows" and "commands" are required and "scopes" is
  // optional.
  table.windows = section.at("windows").get<std::vector<std::string>>();
  for (const auto& [plugin, names] : section.at("commands").items()) {
    if (!names.is_array()) throw std::runtime_error("permissions: commands of " + plugin + " are not a list");
    auto& granted = table.commands[plugin];
    for (const auto& name : names) granted.insert(name.get<std::string>());
  }
  if (auto it = section.find("scopes"); it != section.end()) {
    for (const auto& [plugin, scope] : it->items()) {
      if (!scope.is_object()) throw std::runtime_error("permissions: scope of " + plugin + " is not an object");
      table.scopes[plugin] = Scope{entry_list(scope, "allow"), entry_list(scope, "deny")};
    }
  }
  return table;
}

// The pointer leads into this table and must not outlive it; null means the plugin has no scope
// entry.
const Scope* PermissionTable::scope_of(std::string_view plugin) const {
  auto it = scopes.find(std::string(plugin));
  return it == scopes.end() ? nullptr : &it->second;
}

std::size_t PermissionTable::size() const {
  std::size_t n = 0;
  for (const auto& [plugin, names] : commands) n += names.size();
  return n;
}

std::optional<std::string> refusal(const PermissionTable& table, std::string_view plugin, std::string_view command,
                                   const Caller& caller) {
  const std::string key = "plugin:" + std::string(plugin) + "|" + std::string(command);
  // The caller is checked before the command, so a foreign page gets this answer whether or not
  // the command is granted.
  if (!caller.local_page) return key + " not allowed: the calling page is not one of the program's own";
  if (std::find(table.windows.begin(), table.windows.end(), caller.window) == table.windows.end()) {
    return key + " not allowed: window \"" + caller.window + "\" has no permissions";
  }
  auto it = table.commands.find(std::string(plugin));
  // An unknown plugin and an unlisted command get the same text.
  if (it == table.commands.end() || !it->second.count(std::string(command))) {
    return key + " not allowed: the command is not in the permission table";
  }
  return std::nullopt;
}

}  // namespace shell
