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

TEST(AppContext, UnparsableValuesStopTheBuild) {
  std::string config(app_config_text());
  std::string bad_version = config;
  bad_version.replace(bad_version.find("\"1.4.11\""), 8, "\"1.4\"");
  EXPECT_THROW(build_app_context({}, bad_version), std::runtime_error);
  std::string bad_url = config;
  bad_url.replace(bad_url.find("http://localhost:1420/"), 22, "not a url");
  EXPECT_THROW(build_app_context({}, bad_url), std::runtime_error);
  EXPECT_ANY_THROW(build_app_context({}, "{"));
}

}  // namespace
}  // namespace kova
