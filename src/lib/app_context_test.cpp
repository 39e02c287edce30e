/*
 * Builds contexts from the built-in configuration and compares them with expected values, then
 * changes the text or the environment to see the build fail or follow. Tests that leave out the
 * third argument read the real process environment, so their cloud addresses can vary; the cloud
 * test passes its own lookups. The counts and sizes expected here have to change together with the
 * configuration.
 */
#include "lib/app_context.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(AppContext, BuiltInConfiguration) {
  shell::AppContext c = build_app_context({});
  EXPECT_EQ(c.package.product_name, "Kova MD");
  EXPECT_EQ(c.package.version, "1.4.11");
  EXPECT_EQ(c.package.identifier, "ai.kova.md");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.title, "Kova MD");
  EXPECT_EQ(c.window.width, 1600);
  EXPECT_EQ(c.window.height, 1000);
  EXPECT_EQ(c.window.min_width, 800);
  EXPECT_EQ(c.window.min_height, 500);
  EXPECT_FALSE(c.window.visible);
  EXPECT_FALSE(c.window.decorations);
  EXPECT_EQ(c.csp.size(), 320u);
  EXPECT_EQ(c.asset_scope, (std::vector<std::string>{"$HOME/.orrery/**", "$APPLOCALDATA/.orrery/**"}));
  EXPECT_EQ(c.plugin_settings["deep-link"]["desktop"]["schemes"][0], "kova");
}

TEST(AppContext, PermissionTableOfTheMainWindow) {
  // Binding the reference to a member of the temporary keeps the whole context alive until the
  // test ends.
  const shell::PermissionTable& t = build_app_context({}).permissions;
  EXPECT_EQ(t.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(t.size(), 167u);
  EXPECT_EQ(t.commands.size(), 20u);
  const std::pair<const char*, std::size_t> groups[] = {
      {"app", 8},       {"clipboard-manager", 3},
      {"deep-link", 1}, {"dialog", 3},
      {"event", 4},     {"fs", 10},
      {"http", 5},      {"image", 5},
      {"menu", 22},     {"notification", 16},
      {"opener", 2},    {"path", 8},
      {"process", 1},   {"resources", 1},
      {"shell", 1},     {"store", 14},
      {"tray", 12},     {"updater", 4},
      {"webview", 6},   {"window", 41},
  };
  for (const auto& [plugin, n] : groups) EXPECT_EQ(t.commands.at(plugin).size(), n) << plugin;
  EXPECT_FALSE(t.commands.at("fs").count("remove"));
  // Two of the five are the cloud origins that the build appends; the others come from the
  // configuration.
  EXPECT_EQ(t.scope_of("http")->allow.size(), 5u);
  EXPECT_EQ(t.scope_of("fs")->allow.at(1)["path"], "$APPLOCALDATA/**");
  EXPECT_EQ(t.scope_of("opener")->allow.at(0)["url"], "mailto:*");
}

TEST(AppContext, UpdaterSettings) {
  // Copied, since at() returns a reference into a context that is gone after this statement.
  const nlohmann::ordered_json updater = build_app_context({}).plugin_settings.at("updater");
  const std::string endpoint = updater.at("endpoints").at(0);
  EXPECT_NE(endpoint.find("/api/update/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}"),
            std::string::npos);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
}

TEST(AppContext, UnparsableValuesStopTheBuild) {
  std::string config(app_config_text());
  std::string bad_version = config;
  // The quoted version is 8 characters long; its replacement has two numbers instead of three.
  bad_version.replace(bad_version.find("\"1.4.11\""), 8, "\"1.4\"");
  EXPECT_THROW(build_app_context({}, bad_version), std::runtime_error);
  std::string bad_url = config;
  // 22 is the length of the URL searched for. If that text were absent, replace would throw
  // out_of_range here, outside the expectation.
  bad_url.replace(bad_url.find("http://localhost:1420/"), 22, "not a url");
  EXPECT_THROW(build_app_context({}, bad_url), std::runtime_error);
  // A parse error of the JSON library does not derive from std::runtime_error, so any exception is
  // accepted.
  EXPECT_ANY_THROW(build_app_context({}, "{"));
}

TEST(AppContext, CloudAddressesFromConfigurationOrEnvironment) {
  const auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  shell::AppContext built_in = build_app_context({}, app_config_text(), none);
  const nlohmann::ordered_json& cloud = built_in.plugin_settings.at("cloud");
  EXPECT_EQ(cloud.at("baseUrl"), "https://cloud.kova.md");
  EXPECT_EQ(cloud.at("signingKey").get<std::string>().size(), 64u);

  const auto local = [](const char* name) -> std::optional<std::string> {
    // The trailing slash is there to be dropped: the baseUrl expected below has none.
    if (std::string(name) == "KOVA_CLOUD_URL") return "http://127.0.0.1:4567/";
    if (std::string(name) == "KOVA_CLOUD_AUTH_URL") return "http://127.0.0.1:4568";
    return std::nullopt;
  };
  shell::AppContext overridden = build_app_context({}, app_config_text(), local);
  EXPECT_EQ(overridden.plugin_settings.at("cloud").at("baseUrl"), "http://127.0.0.1:4567");
  EXPECT_EQ(overridden.plugin_settings.at("cloud").at("authUrl"), "http://127.0.0.1:4568");
  // The scope admits the configured origins exactly: another port of that host stays outside
  // unless an entry of the configuration admits it.
  const auto& allow = overridden.permissions.scope_of("http")->allow;
  // baseUrl is appended before authUrl, so they are the last two entries in that order.
  EXPECT_EQ(allow.at(allow.size() - 2)["url"], "http://127.0.0.1:4567");
  EXPECT_EQ(allow.back()["url"], "http://127.0.0.1:4568");

  // One reason each: wrong scheme, a path, no scheme, a space.
  for (const char* bad : {"ftp://x", "http://host/path", "cloud.example", "http://a b"}) {
    const auto with_bad = [bad](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "KOVA_CLOUD_URL") return bad;
      return std::nullopt;
    };
    EXPECT_THROW(build_app_context({}, app_config_text(), with_bad), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace kova
