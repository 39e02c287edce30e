/*
 * Runs StoreFile on real files in a scratch folder that the fixture clears before and after a
 * test. A saved store is read back with defaults merged both ways, bad files must leave memory and
 * disk as they were, and the last test checks the modes that writing leaves behind. That test
 * changes XDG_DATA_HOME for the whole process, so it has to put the old value back.
 */
#include "plugins/store_file.h"

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shell::plugins {
namespace {

class StoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs going on at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kova-store-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(StoreFileTest, SavedStoreLoadsAgainWithDefaultsUnderIt) {
  StoreFile first(path("sub/store.json"), {{"theme", "light"}}, false);
  first.load();  // no file yet
  first.data()["windowSize"] = {{"value", {{"width", 900}, {"height", 700}}}};
  first.data()["theme"] = "dark";
  StoreFile::write(first.path(), first.snapshot());
  // A single entry means the temporary file was renamed to store.json and not left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "sub"), fs::directory_iterator()), 1) << "temp file left";

  StoreFile second(path("sub/store.json"), {{"theme", "light"}, {"fresh", 1}}, false);
  second.load();
  EXPECT_EQ(second.data()["windowSize"]["value"]["width"], 900);
  EXPECT_EQ(second.data()["theme"], "dark");
  EXPECT_EQ(second.data()["fresh"], 1);

  // The file holds "dark" by now, so "light" shows that the default won over a saved key.
  StoreFile overriding(path("sub/store.json"), {{"theme", "light"}}, true);
  overriding.load();
  EXPECT_EQ(overriding.data()["theme"], "light");
}

TEST_F(StoreFileTest, ACorruptFileIsRefusedAndNotReplaced) {
  const std::string cases[] = {
      "[1, 2", R"({"a":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}",  // nested past the limit
  };
  for (const std::string& text : cases) {
    fs::create_directories(dir_);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load() reads it.
    std::ofstream(path("store.json")) << text;
    StoreFile store(path("store.json"), {{"a", 1}}, false);
    EXPECT_THROW(store.load(), std::runtime_error);
    // The 1 comes from the defaults: the failed load did not replace the data.
    EXPECT_EQ(store.data()["a"], 1);
    std::ifstream in(path("store.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
}

// store.json as an older version left it in the application's data folder: readable by all,
// in a folder open to all. The next save makes both the user's alone.
TEST_F(StoreFileTest, AStoreInTheDataFolderBecomesTheUsersAlone) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string old_data = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  const fs::path data = dir_ / "ai.kova.md";
  fs::create_directories(data);
  fs::permissions(data, fs::perms(0755));
  std::ofstream((data / "store.json").string()) << "{}";
  fs::permissions(data / "store.json", fs::perms(0644));
  StoreFile::write((data / "store.json").string(), "{\"theme\":\"dark\"}\n");
  // Outside the program's own folders a store keeps the mode it has.
  fs::create_directories(dir_ / "elsewhere");
  std::ofstream((dir_ / "elsewhere/store.json").string()) << "{}";
  fs::permissions(dir_ / "elsewhere/store.json", fs::perms(0644));
  StoreFile::write((dir_ / "elsewhere/store.json").string(), "{}\n");
  if (saved) {
    ::setenv("XDG_DATA_HOME", old_data.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  // The mask leaves the nine permission bits, so set-id and sticky bits do not affect the
  // comparison.
  const auto mode = [](const fs::path& path) { return static_cast<int>(fs::status(path).permissions()) & 0777; };
  EXPECT_EQ(mode(data), 0700);
  EXPECT_EQ(mode(data / "store.json"), 0600);
  EXPECT_EQ(mode(dir_ / "elsewhere/store.json"), 0644);
}

}  // namespace
}  // namespace shell::plugins
