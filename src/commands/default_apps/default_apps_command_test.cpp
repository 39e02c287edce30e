/*
 * Runs the command and the start-up registration against real files and compares what they leave
 * on disk. The fixture points the XDG folders into a temporary folder before each test, so nothing
 * of the user's own setup is read or written through them. One test blocks the first step to see
 * how a failure is reported.
 */
#include "commands/default_apps/default_apps_command.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "command_api/command_args.h"
#include "commands/default_apps/registration.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

using test_support::read_file_bytes;
using test_support::TempFolder;

// The command and the start-up registration read their folders from the environment.
class WithUserFolders : public ::testing::Test {
 protected:
  TempFolder root;
  // Must run before the code under test looks up its folders. With the desktop name unset, the
  // result does not depend on the session the tests run in.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  // The environment belongs to the whole process, so later tests would otherwise inherit these
  // folders.
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
  }
};

TEST_F(WithUserFolders, CommandRepliesRegisteredAndPointsAtThisExecutable) {
  const Args args(nlohmann::json::object());
  const shell::Invocation call("open_default_apps_settings", nlohmann::json::object(), nullptr, [](shell::Answer) {});
  // The second run finds its files already in place and must succeed just the same.
  for (int run = 0; run < 2; ++run) {
    const shell::Answer answer = open_default_apps_settings_command(args, call);
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, "registered");
  }
  const std::string exe = default_apps::running_executable().path;
  // The bare path matches only while it holds no reserved character and no "%"; otherwise
  // quote_exec_argument would write it differently.
  EXPECT_NE(read_file_bytes(root / "data/applications/ai.kova.md.desktop").find("Exec=" + exe + " %f\n"),
            std::string::npos);
}

TEST_F(WithUserFolders, CommandFailsWithTheStepsText) {
  // A plain file where the data folder belongs makes creating anything below it fail with ENOTDIR,
  // which is 20 on Linux. The MIME package is installed first, so its step names the failure.
  test_support::write_file_bytes(root / "data", "");
  const Args args(nlohmann::json::object());
  const shell::Invocation call("open_default_apps_settings", nlohmann::json::object(), nullptr, [](shell::Answer) {});
  const shell::Answer answer = open_default_apps_settings_command(args, call);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "create mime packages folder: Not a directory (os error 20)");
}

TEST_F(WithUserFolders, StartUpRegistrationMakesKovaLinksOurs) {
  ASSERT_EQ(default_apps::register_url_scheme_for_user(), std::nullopt);
  // No list existed before, so the whole file can be compared: one new group with one entry.
  EXPECT_EQ(read_file_bytes(root / "config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/kova=ai.kova.md-url-handler.desktop;\n");
  EXPECT_NE(read_file_bytes(root / "data/applications/ai.kova.md-url-handler.desktop").find(" %u\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kova::commands
