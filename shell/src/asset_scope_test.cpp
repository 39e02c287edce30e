/*
 * Checks AssetScope against real files and links in a temporary folder, and percent_decode against
 * plain strings. The fixture builds the folder anew for each test that uses it and removes it
 * afterwards.
 */
#include "asset_scope.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shell {
namespace {

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; remove_all clears what
    // an interrupted run with the same id may have left.
    home_ = fs::temp_directory_path() / ("kova-scope-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / ".orrery" / "lib");
    fs::create_directories(home_ / "data" / ".orrery");
    touch(home_ / ".orrery" / "lib" / "starmap.html");
    touch(home_ / "data" / ".orrery" / "x.png");
    touch(home_ / "secret.txt");
    // The two links point in opposite directions: one lies in the scope with its target outside,
    // the other lies outside with its target inside. They show that the target decides, not the
    // link's place.
    fs::create_symlink(home_ / "secret.txt", home_ / ".orrery" / "out-link");
    fs::create_symlink(home_ / ".orrery" / "lib" / "starmap.html", home_ / "in-link");
  }
  void TearDown() override { fs::remove_all(home_); }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path home_;
};

// The data folder's file lies outside $HOME/.orrery, so it is served only through the second
// pattern. The path with "../.." begins inside the scope but ends at secret.txt, which exists, so
// it is the scope that refuses it.
TEST_F(AssetScopeTest, ServesOnlyRealPathsInsideTheFolders) {
  AssetScope scope({"$HOME/.orrery/**", "$APPLOCALDATA/.orrery/**"}, home_.string(), (home_ / "data").string());
  const std::string h = home_.string();
  struct Case {
    std::string path;
    bool served;
  };
  const Case cases[] = {
      {h + "/.orrery/lib/starmap.html", true},
      {h + "/data/.orrery/x.png", true},
      {h + "/secret.txt", false},
      {h + "/.orrery/lib/../../secret.txt", false},
      {h + "/.orrery/out-link", false},  // link leading out of the scope
      {h + "/in-link", true},            // link leading into it
      {h + "/.orrery/lib", false},       // a folder
      {h + "/.orrery/missing.html", false},
      {h + "/.orrery", false},
      {"relative/.orrery/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scope.resolve(c.path).has_value(), c.served) << c.path;
  }
}

// A pattern whose folder is unknown must be dropped rather than expanded from the root. The
// requested file exists, so the refusal is not due to a missing file.
TEST_F(AssetScopeTest, UnsetHomeDoesNotWidenTheScope) {
  AssetScope scope({"$HOME/.orrery/**"}, "", "");
  EXPECT_TRUE(scope.empty());
  EXPECT_FALSE(scope.resolve((home_ / ".orrery/lib/starmap.html").string()));
}

// "%C3%A9" is decoded byte by byte into the two UTF-8 bytes of one character. The refused inputs
// are an escape cut short, one without hex digits and an encoded NUL.
TEST(PercentDecode, DecodesEscapesAndRefusesBadOnes) {
  EXPECT_EQ(percent_decode("%2Fhome%2Fa%20b.md"), "/home/a b.md");
  EXPECT_EQ(percent_decode("/plain/path"), "/plain/path");
  EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
  EXPECT_FALSE(percent_decode("%2"));
  EXPECT_FALSE(percent_decode("%zz"));
  EXPECT_FALSE(percent_decode("a%00b"));
}

}  // namespace
}  // namespace shell
