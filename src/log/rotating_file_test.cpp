/*
 * Tests the log file against real files in a temporary folder, and the text of formatted records
 * against fixed strings. The file tests hand RotatingFile made-up times counted from t0, so the
 * names of rotated files are known in advance and no test waits for a clock. They then compare the
 * folder's contents, the text and the permissions with what the byte limit and the keep count call
 * for.
 */
#include "log/rotating_file.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "log/log.h"

namespace fs = std::filesystem;

namespace kova::log {
namespace {

class RotatingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs side by side out of each other's folder. The
    // folder is only cleared here, so a test that doesn't create it relies on RotatingFile to do
    // so.
    dir_ = fs::temp_directory_path() / ("kova-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A missing file reads as an empty string, just as an empty one does.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> rotated() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      // Foreign files are listed too; the sorted set makes comparisons independent of directory
      // order.
      if (e.path().filename() != "kova-md.log") names.insert(e.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
  const std::time_t t0 = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
};

TEST_F(RotatingFileTest, RotatesBeforeARecordThatWouldCrossTheLimit) {
  RotatingFile f(dir_.string(), "kova-md.log", 10, 3, t0);
  f.write("12345", t0);
  f.write("67890", t0);  // exactly at the limit: stays
  EXPECT_EQ(read("kova-md.log"), "1234567890");
  // 10 + 1 bytes would pass the limit, so the full file is set aside first, named after the time
  // of this write.
  f.write("x", t0 + 1);
  EXPECT_EQ(read("kova-md.log"), "x");
  EXPECT_EQ(rotated(), (std::set<std::string>{"kova-md_2027-01-15_08-00-01.log"}));
  EXPECT_EQ(read("kova-md_2027-01-15_08-00-01.log"), "1234567890");
}

TEST_F(RotatingFileTest, AnOversizedRecordGoesWholeIntoAnEmptyFile) {
  RotatingFile f(dir_.string(), "kova-md.log", 10, 3, t0);
  f.write("this record is far longer than ten bytes", t0);
  EXPECT_EQ(read("kova-md.log"), "this record is far longer than ten bytes");
  EXPECT_TRUE(rotated().empty());
  // The 40 bytes already exceed the limit, so even a short record starts a new file.
  f.write("next", t0 + 1);
  EXPECT_EQ(read("kova-md.log"), "next");
}

TEST_F(RotatingFileTest, KeepsThreeRotatedFilesDroppingTheOldest) {
  RotatingFile f(dir_.string(), "kova-md.log", 4, 3, t0);
  // The first write fills the file and the next four each rotate it; the fourth rotation pushes
  // out the file named 08-00-01.
  for (int i = 0; i < 5; ++i) f.write("abcd", t0 + i);  // four rotations
  EXPECT_EQ(rotated(), (std::set<std::string>{"kova-md_2027-01-15_08-00-02.log", "kova-md_2027-01-15_08-00-03.log",
                                              "kova-md_2027-01-15_08-00-04.log"}));
}

TEST_F(RotatingFileTest, AtStartAFullFileRotatesAndSurplusRotatedFilesGo) {
  fs::create_directories(dir_);
  for (const char* old :
       {"kova-md_2020-01-01_00-00-00.log", "kova-md_2021-01-01_00-00-00.log", "kova-md_2022-01-01_00-00-00.log",
        "kova-md_2023-01-01_00-00-00.log", "kova-md_2024-01-01_00-00-00.log"}) {
    std::ofstream(dir_ / old) << "old";
  }
  std::ofstream(dir_ / "other.txt") << "not ours";
  std::ofstream(dir_ / "kova-md.log") << "0123456789";
  // Ten bytes count as full at opening. The rotation makes six rotated files, of which the three
  // latest stay.
  RotatingFile f(dir_.string(), "kova-md.log", 10, 3, t0);
  EXPECT_EQ(read("kova-md.log"), "");
  EXPECT_EQ(rotated(), (std::set<std::string>{"kova-md_2023-01-01_00-00-00.log", "kova-md_2024-01-01_00-00-00.log",
                                              "kova-md_2027-01-15_08-00-00.log", "other.txt"}));
}

TEST_F(RotatingFileTest, TheFolderAndEveryFileAreTheUsersAlone) {
  // This umask alone would leave group and others read access, so the stricter modes must come
  // from RotatingFile.
  const mode_t old = ::umask(022);
  const fs::path folder = dir_ / "logs";
  {
    RotatingFile file(folder.string(), "kova-md.log", 10, 3, t0);
    file.write("0123456789", t0);
    file.write("rotated", t0 + 1);
  }
  ::umask(old);
  const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; };
  EXPECT_EQ(mode(dir_), fs::perms::owner_all);
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_EQ(mode(e.path()), fs::perms::owner_read | fs::perms::owner_write) << e.path();
    ++files;
  }
  EXPECT_EQ(files, 2u);
}

TEST(FormatRecord, FixedPositionsAndUtcDateChange) {
  // The two times are one second apart, on either side of midnight UTC.
  std::string r = format_record(Level::info, "quillon_lib", "kova-md started (v1.4.11, linux)", 1'797'811'199);
  EXPECT_EQ(r, "[2026-12-20][23:59:59][quillon_lib][INFO] kova-md started (v1.4.11, linux)");
  EXPECT_EQ(r[0], '[');
  EXPECT_EQ(r[11], ']');
  EXPECT_EQ(r[12], '[');
  EXPECT_EQ(r[21], ']');
  EXPECT_EQ(r[22], '[');
  EXPECT_EQ(format_record(Level::error, "panic", "PANIC at a:1:2: x\nframe", 1'797'811'200),
            "[2026-12-21][00:00:00][panic][ERROR] PANIC at a:1:2: x\nframe");
}

}  // namespace
}  // namespace kova::log
