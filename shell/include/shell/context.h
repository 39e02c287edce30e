#pragma once
// What a program hands the shell to build its window: identity, window settings,
// page policy, local-file scope, embedded pages, plugin settings and permissions.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/permissions.h"

namespace shell {

struct PackageInfo {
  std::string product_name;
  std::string package_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the per-user data folders
  std::string authors;
  std::string description;
};

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool visible = true;
  bool decorations = true;
};

// One file of the built front end, kept as a single Brotli stream.
struct EmbeddedAsset {
  std::string_view path;  // begins with "/"
  std::span<const unsigned char> brotli;
};

struct EmbeddedAssets {
  std::vector<EmbeddedAsset> files;  // sorted by path
  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<std::string>> inline_script_hashes;  // page path -> hashes

  const EmbeddedAsset* find(std::string_view path) const;
};

struct AppContext {
  PackageInfo package;
  WindowConfig window;
  std::string csp;                       // policy of every served page, before hashes
  std::vector<std::string> asset_scope;  // patterns like "$HOME/.orrery/**"
  EmbeddedAssets assets;
  nlohmann::ordered_json plugin_settings;  // plugin name -> settings
  PermissionTable permissions;             // of the main window's page
};

}  // namespace shell
