/*
 * Checks the environment side file and the naming rules, partly on plain strings and maps and
 * partly through files in a temporary home. The file tests follow one path: save, compare the
 * exact bytes, load again, and look at what a damaged file leaves behind. Saving returns an error
 * or nothing, so a false result means success throughout.
 */
#include "commands/library/portable_env.h"

#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/library/library_testing.h"
#include "log/log.h"

namespace kova::library {
namespace {

using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;

TEST(PortableEnvFile, IsWrittenPrettyWithoutFinalLineBreak) {
  EXPECT_EQ(format_portable_env({}), "{}");
  EXPECT_EQ(format_portable_env({{"Notes", "/home/u/Notes"}}), "{\n  \"Notes\": \"/home/u/Notes\"\n}");
  // Backslashes in folders and quotes in names must both be escaped, or the file could not be read
  // back.
  EXPECT_EQ(format_portable_env({{"a", "C:\\A"}, {"b\"", "/b"}}), "{\n  \"a\": \"C:\\\\A\",\n  \"b\\\"\": \"/b\"\n}");
}

TEST(PortableEnvFile, ReadsOnlyObjectsOfTexts) {
  EXPECT_EQ(parse_portable_env("{\"n\": \"/x\"}"), (PortableEnv{{"n", "/x"}}));
  // Each text breaks one rule: no input, an array, a bare string, a number beside a valid entry, a
  // null value, and extra text after a complete object.
  for (const char* text : {"", "[]", "\"x\"", "{\"n\": \"/x\", \"m\": 3}", "{\"n\": null}", "{\"n\": \"/x\"} x"}) {
    EXPECT_FALSE(parse_portable_env(text)) << text;
  }
  // Nesting this deep could exhaust the stack of a recursive parser. The value is no text and
  // would be refused in any case, so the point is that the call returns at all.
  const std::string deep = R"({"n":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}";
  EXPECT_FALSE(parse_portable_env(deep));
}

TEST(PortableEnvFile, SavesAndLoadsThroughTheSideFile) {
  LibraryHome home;
  const std::string library = home / "lib/memory.orrery";
  std::filesystem::create_directories(home / "lib");
  // A file that does not exist yet reads as empty, not as an error.
  EXPECT_EQ(load_portable_env(library), PortableEnv{});
  ASSERT_FALSE(save_portable_env(library, {{"Notes", "/home/u/Notes"}}));
  EXPECT_EQ(read_file_bytes(library + ".env.json"), "{\n  \"Notes\": \"/home/u/Notes\"\n}");
  EXPECT_EQ(load_portable_env(library), (PortableEnv{{"Notes", "/home/u/Notes"}}));
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "lib"), {}), 1);
}

TEST(PortableEnvFile, KeepsADamagedFileAsideBeforeReplacingIt) {
  LibraryHome home;
  // The log goes into the temporary home so that the warning can be read back below.
  log::start(home / "logs");
  const std::string library = home / "memory.orrery";
  // The first entry is valid, but the number beside it spoils the whole file, so the load below
  // must not return "Notes".
  write_file_bytes(library + ".env.json", "{\"Notes\": \"/n\", \"bad\": 1}");
  EXPECT_EQ(load_portable_env(library), PortableEnv{});
  ASSERT_FALSE(save_portable_env(library, {{"a", "/a"}}));
  EXPECT_EQ(read_file_bytes(library + ".env.json.damaged"), "{\"Notes\": \"/n\", \"bad\": 1}");
  // The second damaged file finds ".damaged" taken and must get the next name, leaving the first
  // copy as it was.
  write_file_bytes(library + ".env.json", "not json");
  ASSERT_FALSE(save_portable_env(library, {{"b", "/b"}}));
  EXPECT_EQ(read_file_bytes(library + ".env.json.damaged-2"), "not json");
  EXPECT_EQ(read_file_bytes(library + ".env.json"), "{\n  \"b\": \"/b\"\n}");
  const std::string log_text = read_file_bytes(home / "logs/kova-md.log");
  EXPECT_NE(
      log_text.find(fmt::format("[zeph][WARN] {}.env.json was damaged; kept as {}.env.json.damaged", library, library)),
      std::string::npos)
      << log_text;
}

TEST(PortableEnvFile, ReportsAFailedSave) {
  // The proc file system does not let files be created there, even by root, so the failure does
  // not depend on who runs the test.
  EXPECT_TRUE(save_portable_env("/proc/self/no-such-library.orrery", {{"a", "/a"}}));
}

TEST(PortableEnvFile, LockedReadModifyWritesLoseNoName) {
  LibraryHome home;
  const std::string library = home / "memory.orrery";
  std::vector<std::thread> writers;
  for (int i = 0; i < 16; ++i) {
    writers.emplace_back([&, i] {
      // The guard covers load, change and save together. Without it two threads could load the
      // same map, and the later save would drop the name added by the other.
      const auto guard = lock_portable_envs();
      PortableEnv env = load_portable_env(library);
      env[fmt::format("root{}", i)] = fmt::format("/r/{}", i);
      save_portable_env(library, env);
    });
  }
  for (auto& writer : writers) writer.join();
  // Save results are not checked in the threads; a failed or overwritten save shows up here as a
  // count below 16.
  EXPECT_EQ(load_portable_env(library).size(), 16u);
}

TEST(DeriveRootName, FollowsTheNamingRules) {
  struct Case {
    PortableEnv env;
    std::string folder, expected;
  };
  // A name held by another folder gets a number, while the same folder keeps its name "work"
  // despite the trailing backslash. A bare drive, an empty text, "/" and a final ".." have no
  // usable component and give "root". The literals with \x9f are split because the following "e"
  // would otherwise be read as part of the hex escape.
  const std::vector<Case> cases = {
      {{}, "C:\\Users\\someone\\Notes\\", "Notes"},
      {{{"Notes", "C:\\Elsewhere"}}, "C:\\Users\\someone\\Notes\\", "Notes-2"},
      {{{"Notes", "/a"}, {"Notes-2", "/b"}}, "/c/Notes", "Notes-3"},
      {{{"work", "C:\\Users\\someone\\Notes"}}, "C:\\Users\\someone\\Notes\\", "work"},
      {{}, "C:\\", "root"},
      {{}, "C:", "root"},
      {{}, "", "root"},
      {{}, "/", "root"},
      {{}, "/home/x/..", "root"},
      {{}, "D:\\Projets\\R\xc3\xa9sum\xc3\xa9", "R\xc3\xa9sum\xc3\xa9"},
      {{}, "/home/someone/my.notes", "my-notes"},
      {{}, "/home/someone/My Notes (2024)", "My-Notes--2024-"},
      {{},
       "/home/someone/stra\xc3\x9f"
       "e_1",
       "stra\xc3\x9f"
       "e_1"},
      {{}, "/home/someone/notes/.", "notes"},
      {{}, "/home/someone/a\\b", "a-b"},             // not a Windows path: the backslash is a character
      {{{"x", "C:\\Notes"}}, "c:\\notes", "notes"},  // folders compare case-sensitively
  };
  for (const Case& c : cases) EXPECT_EQ(derive_root_name(c.env, c.folder), c.expected) << c.folder;
}

TEST(ForgetEnvRoot, RemovesEveryEntryOfTheFolder) {
  // Two names point to one folder in different spellings, and both must go.
  PortableEnv env{{"a", "/x/"}, {"b", "/x"}, {"c", "/y"}};
  forget_env_root(env, "/x");
  EXPECT_EQ(env, (PortableEnv{{"c", "/y"}}));
  // A folder that is not listed leaves the map unchanged.
  forget_env_root(env, "/none");
  EXPECT_EQ(env.size(), 1u);
  EXPECT_EQ(portable_env_json(env).dump(), "{\"c\":\"/y\"}");
}

}  // namespace
}  // namespace kova::library
