/*
 * Turns the configuration text into a shell context in one pass that stops at the first missing or
 * malformed value by throwing. Most values go straight from the parsed tree into the context. The
 * plugin settings and permissions are copied first, because the cloud addresses are settled in the
 * former and then added to the latter before the permission table is built.
 */
#include "lib/app_context.h"

#include <regex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lib/cloud_addresses.h"

namespace kova {
namespace {

using nlohmann::ordered_json;

// Only a missing key is reported here: a key holding null passes and is left to the caller's
// conversion. The result refers into the given object, which must outlive it.
const ordered_json& required(const ordered_json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string("configuration lacks \"") + key + "\"");
  return *it;
}

void check_semver(const std::string& version) {
  // Three numbers without leading zeros are required: 1.4.11 and 1.4.11-rc.1 match, 1.4 and 1.04.0
  // do not.
  static const std::regex semver(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  if (!std::regex_match(version, semver)) throw std::runtime_error("version is not a semantic version: " + version);
}

void check_url(const std::string& url) {
  static const std::regex http_url(R"(^https?://[A-Za-z0-9.-]+(:\d{1,5})?(/.*)?$)");
  if (!std::regex_match(url, http_url)) throw std::runtime_error("development URL does not parse: " + url);
}

}  // namespace

shell::AppContext build_app_context(shell::EmbeddedAssets assets, std::string_view config_text,
                                    const EnvironmentLookup& env) {
  ordered_json config = ordered_json::parse(config_text);

  shell::AppContext context;
  shell::PackageInfo& package = context.package;
  package.product_name = required(config, "productName").get<std::string>();
  package.version = required(config, "version").get<std::string>();
  package.identifier = required(config, "identifier").get<std::string>();
  package.authors = required(config, "authors").get<std::string>();
  package.description = required(config, "description").get<std::string>();
  package.package_name = required(config, "packageName").get<std::string>();
  check_semver(package.version);
  // Checked only: the development URL is not stored in the context.
  check_url(required(required(config, "build"), "devUrl").get<std::string>());

  const ordered_json& app = required(config, "app");
  const ordered_json& windows = required(app, "windows");
  if (!windows.is_array() || windows.size() != 1) throw std::runtime_error("configuration must declare one window");
  const ordered_json& w = windows[0];
  shell::WindowConfig& window = context.window;
  window.label = required(w, "label").get<std::string>();
  window.url = required(w, "url").get<std::string>();
  window.title = required(w, "title").get<std::string>();
  window.width = required(w, "width").get<int>();
  window.height = required(w, "height").get<int>();
  window.min_width = required(w, "minWidth").get<int>();
  window.min_height = required(w, "minHeight").get<int>();
  window.visible = required(w, "visible").get<bool>();
  window.decorations = required(w, "decorations").get<bool>();

  const ordered_json& security = required(app, "security");
  context.csp = required(security, "csp").get<std::string>();
  const ordered_json& asset_protocol = required(security, "assetProtocol");
  // With the protocol disabled the scope may be missing, and asset_scope keeps its initial value.
  if (required(asset_protocol, "enable").get<bool>()) {
    context.asset_scope = required(asset_protocol, "scope").get<std::vector<std::string>>();
  }
  ordered_json plugins = config.value("plugins", ordered_json::object());
  // A copy, so that origins can be added; the [] operators below create missing levels.
  ordered_json permissions = required(security, "permissions");
  // The page may reach the configured cloud origins, whatever else the http scope admits.
  ordered_json& http_allow = permissions["scopes"]["http"]["allow"];
  // Has to come before both the table and the move below: the call writes the checked addresses
  // back into the plugins value, and the table is built from the extended list. Without a cloud
  // entry, [] inserts null and the call throws unless env supplies both addresses.
  for (const std::string& origin : resolve_cloud_addresses(plugins["cloud"], env))
    http_allow.push_back({{"url", origin}});
  context.permissions = shell::PermissionTable::from_json(permissions);
  context.plugin_settings = std::move(plugins);
  context.assets = std::move(assets);
  return context;
}

}  // namespace kova
