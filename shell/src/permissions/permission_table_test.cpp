/*
 * Parses one small permission section and checks the table it gives, then runs calls against it
 * and compares the exact refusal texts. A change in wording or in the order of the checks
 * therefore shows up here.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

const nlohmann::json kSection = R"({
  "windows": ["main"],
  "commands": {"fs": ["read_text_file", "exists"], "window": ["show"]},
  "scopes": {"fs": {"allow": [{"path": "$HOME/.orrery/**"}], "deny": []}}
})"_json;

TEST(PermissionTable, ParsesTheSection) {
  PermissionTable table = PermissionTable::from_json(kSection);
  // Two commands of "fs" and one of "window".
  EXPECT_EQ(table.size(), 3u);
  ASSERT_NE(table.scope_of("fs"), nullptr);
  EXPECT_EQ(table.scope_of("fs")->allow.at(0)["path"], "$HOME/.orrery/**");
  EXPECT_EQ(table.scope_of("http"), nullptr);
  // Each bad section has one fault: no "windows" key, a string in place of a command list, and a
  // scope entry that is not an object.
  EXPECT_THROW(PermissionTable::from_json(R"({"commands": {}})"_json), std::exception);
  EXPECT_THROW(PermissionTable::from_json(R"({"windows": [], "commands": {"fs": "exists"}})"_json), std::exception);
  EXPECT_THROW(
      PermissionTable::from_json(R"({"windows": [], "commands": {}, "scopes": {"fs": {"allow": ["x"]}}})"_json),
      std::exception);
}

TEST(PermissionTable, RefusesWhatIsNotGranted) {
  const PermissionTable table = PermissionTable::from_json(kSection);
  // The second member says that the page is one of the program's own.
  const Caller main{"main", true};
  struct Case {
    const char* plugin;
    const char* command;
    Caller caller;
    const char* refusal;  // nullptr: granted
  };
  const Case cases[] = {
      {"fs", "read_text_file", main, nullptr},
      {"window", "show", main, nullptr},
      {"fs", "remove", main, "plugin:fs|remove not allowed: the command is not in the permission table"},
      {"shell", "execute", main, "plugin:shell|execute not allowed: the command is not in the permission table"},
      {"fs", "exists", {"second", true}, "plugin:fs|exists not allowed: window \"second\" has no permissions"},
      {"fs",
       "exists",
       {"main", false},
       "plugin:fs|exists not allowed: the calling page is not one of the program's own"},
  };
  for (const auto& c : cases) {
    auto text = refusal(table, c.plugin, c.command, c.caller);
    if (c.refusal) {
      // A call granted by mistake then fails with the word "granted" beside the expected text.
      EXPECT_EQ(text.value_or("granted"), c.refusal);
    } else {
      // The text is read only when the expectation fails, which is when it has a value.
      EXPECT_FALSE(text) << *text;
    }
  }
}

}  // namespace
}  // namespace shell
