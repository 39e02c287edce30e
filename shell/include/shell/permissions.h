#pragma once
// The permission table of the main window: which plugin commands the page may call,
// from which window and page, and the address and path scopes of the plugins that use them.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

// Allow and deny entries, each a JSON object such as {"url": "https://**"} or {"path": "$HOME/**"}.
struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct PermissionTable {
  std::vector<std::string> windows;                       // window labels that may call
  std::map<std::string, std::set<std::string>> commands;  // plugin -> granted commands
  std::map<std::string, Scope> scopes;                    // plugin -> scope of all its commands

  // {"windows": [...], "commands": {plugin: [command...]}, "scopes": {plugin: {"allow": [...], "deny": [...]}}}
  // Throws std::runtime_error on a malformed section.
  static PermissionTable from_json(const nlohmann::json& section);

  const Scope* scope_of(std::string_view plugin) const;
  std::size_t size() const;  // number of granted command keys
};

// Who is calling: the window's label and whether the page is one of the program's own.
struct Caller {
  std::string window;
  bool local_page = false;
};

// The refusal text for "plugin:<plugin>|<command>" from `caller`, or nullopt when granted.
std::optional<std::string> refusal(const PermissionTable& table, std::string_view plugin, std::string_view command,
                                   const Caller& caller);

}  // namespace shell
