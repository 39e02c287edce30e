/*
 * Runs the file commands through run_body against real files in temporary folders, comparing
 * answers, exact error texts and what is left on disk. Simple tests need only their own
 * TempFolder, while two fixtures also point environment variables at temporary folders, so that
 * home and trash lookups stay inside them. The umask, the environment and the file-size limit
 * belong to the whole process, so the tests that change them put the old values back.
 */
#include "commands/files/file_commands.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_api/run_body.h"
#include "commands/files/file_writing.h"
#include "commands/files/trash.h"
#include "files/folders.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using kova::testing::run_body;
using nlohmann::json;
using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

// The text for ENOENT, compared word for word with its number, wherever a test expects a missing
// file or folder.
const std::string kNoSuchFile = "No such file or directory (os error 2)";

TEST(ReadFile, RepliesTextOrTheExactFailureText) {
  TempFolder dir;
  write_file_bytes(dir / "bom.md", "\xEF\xBB\xBFhi");
  // The byte 0xFF cannot occur in UTF-8, so this file is refused although its other bytes are
  // plain ASCII.
  write_file_bytes(dir / "bad.md", "ok\xFFno");
  auto bom = run_body(read_file, {{"path", dir / "bom.md"}});
  ASSERT_TRUE(bom.ok);
  EXPECT_EQ(bom.value, "\xEF\xBB\xBFhi");  // the mark stays as U+FEFF
  EXPECT_EQ(run_body(read_file, {{"path", dir / "bad.md"}}).error, "stream did not contain valid UTF-8");
  EXPECT_EQ(run_body(read_file, {{"path", dir / "none.md"}}).error, kNoSuchFile);
  // A folder is not reported as "not a regular file": it keeps the system's own text for EISDIR.
  EXPECT_EQ(run_body(read_file, {{"path", dir.path()}}).error, "Is a directory (os error 21)");
  EXPECT_EQ(run_body(read_file, {{"path", ""}}).error, kNoSuchFile);
  // Endless or blocking sources are refused instead of holding the worker.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(run_body(read_file, {{"path", dir / "pipe"}}).error, "not a regular file: " + (dir / "pipe"));
  EXPECT_EQ(run_body(read_file_b64, {{"path", "/dev/zero"}}).error, "not a regular file: /dev/zero");
}

TEST(WriteFile, ReplacesWholeAndCreatesNoFolder) {
  TempFolder dir;
  const std::string doc = dir / "a.md";
  // The old text is longer than the new one, so overwriting it in place without shortening would
  // leave a visible tail.
  write_file_bytes(doc, "an old and much longer text");
  ::chmod(doc.c_str(), 0640);
  ASSERT_TRUE(run_body(write_file, {{"path", doc}, {"content", "new"}}).ok);
  EXPECT_EQ(read_file_bytes(doc), "new");
  struct stat st;
  ASSERT_EQ(::stat(doc.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the document keeps its permissions

  // Unlike write_file_b64, write_file makes no parent folder, and the failed attempt must not
  // leave one either.
  EXPECT_EQ(run_body(write_file, {{"path", dir / "missing/b.md"}, {"content", "x"}}).error, kNoSuchFile);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(run_body(write_file, {{"path", dir.path()}, {"content", "x"}}).error, "Is a directory (os error 21)");
  // Looks for leftovers of the successful write and of the refused ones together.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(is_temporary_write_name(e.path().filename().string())) << "left behind: " << e.path();
  }
}

// A pipe with no reader would hold the pool thread in open(); devices are never written either.
TEST(WriteFile, RefusesPipesAndDevicesWithoutWaiting) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The link shows that the type of the target decides, while the message still names the path
  // that was given.
  fs::create_symlink(dir / "pipe", dir / "link-to-pipe");
  const std::string cases[] = {dir / "pipe", dir / "link-to-pipe", "/dev/null"};
  for (const std::string& path : cases) {
    EXPECT_EQ(run_body(write_file, {{"path", path}, {"content", "x"}}).error, "not a regular file: " + path);
    EXPECT_EQ(run_body(write_file_b64, {{"path", path}, {"b64", "eA=="}}).error, "not a regular file: " + path);
  }
  // lstat examines the entry itself. A write that put a new file in the pipe's place would show up
  // here as a regular file.
  struct stat st;
  ASSERT_EQ(::lstat((dir / "pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
}

TEST(WriteFile, ANameAtTheLengthLimitStillWrites) {
  TempFolder dir;
  // The name has 250 + 3 = 253 bytes. Under the usual limit of 255, a temporary name formed by
  // adding more than two bytes to it would not fit.
  const std::string doc = dir / (std::string(250, 'n') + ".md");
  ASSERT_TRUE(run_body(write_file, {{"path", doc}, {"content", "long"}}).ok);
  EXPECT_EQ(read_file_bytes(doc), "long");
}

TEST(WriteFile, WritesThroughALinkAndKeepsIt) {
  TempFolder dir;
  write_file_bytes(dir / "real.md", "old");
  // Renaming a new file over the given path would turn link.md into a regular file and leave
  // real.md with the old text, so both are checked.
  fs::create_symlink(dir / "real.md", dir / "link.md");
  ASSERT_TRUE(run_body(write_file, {{"path", dir / "link.md"}, {"content", "new"}}).ok);
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(read_file_bytes(dir / "real.md"), "new");
}

// A write that fails midway (here: the file-size limit) must leave the old document whole.
TEST(WriteFile, AFailedWriteLeavesTheOldDocumentWhole) {
  TempFolder dir;
  const std::string doc = dir / "a.md";
  const std::string old_text(4096, 'o');
  write_file_bytes(doc, old_text);
  // By default this signal ends the process. With it ignored, the write that passes the limit
  // fails with EFBIG, error 27, and the command can report it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Both contents are larger than 1024 bytes: the text has 8192, and the Base64 text decodes to
  // 8192 / 4 * 3 = 6144. The old document was written before the limit applied, and the limit is
  // lifted again before the checks run.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto text = run_body(write_file, {{"path", doc}, {"content", std::string(8192, 'n')}});
  const auto b64 = run_body(write_file_b64, {{"path", doc}, {"b64", std::string(8192, 'A')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.error, "File too large (os error 27)");
  EXPECT_FALSE(b64.ok);
  EXPECT_EQ(read_file_bytes(doc), old_text);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(is_temporary_write_name(e.path().filename().string())) << "left behind: " << e.path();
  }
}

TEST(WriteFile, AReadOnlyFolderStillTakesAWritableDocument) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempFolder dir;
  write_file_bytes(dir / "locked/a.md", "old");
  ::chmod((dir / "locked").c_str(), 0555);
  // No file can be created in a folder with mode 0555, so a temporary file next to the document is
  // out of the question. The text still has to arrive, because the document itself is writable.
  EXPECT_TRUE(run_body(write_file, {{"path", dir / "locked/a.md"}, {"content", "new"}}).ok);
  EXPECT_EQ(read_file_bytes(dir / "locked/a.md"), "new");
  ::chmod((dir / "locked").c_str(), 0755);
}

TEST(WriteFileUnlessChanged, WritesOnlyOverTheTextItWasToldOf) {
  TempFolder dir;
  const std::string doc = dir / "a.md";
  write_file_bytes(doc, "read");
  // SHA-256 of "read", in either case.
  const std::string read_sha = "3316348dbadfb7b11c7c2ea235949419e23f9fa898ad2c198f999617912a9925";
  const auto args = [&](const std::string& content, const std::string& sha) {
    return json{{"path", doc}, {"content", content}, {"expectedSha256", sha}};
  };
  // The file now holds other bytes than the digest describes. The command is expected to succeed
  // with the value false and to leave those bytes alone.
  write_file_bytes(doc, "outside");
  const auto refused = run_body(write_file_unless_changed, args("mine", read_sha));
  ASSERT_TRUE(refused.ok) << refused.error;
  EXPECT_EQ(refused.value, false);
  EXPECT_EQ(read_file_bytes(doc), "outside");

  write_file_bytes(doc, "read");
  for (const std::string& sha :
       {read_sha, std::string("3316348DBADFB7B11C7C2EA235949419E23F9FA898AD2C198F999617912A9925")}) {
    // Each pass needs the original text again, because the previous one left "mine", whose digest
    // would no longer match.
    write_file_bytes(doc, "read");
    const auto written = run_body(write_file_unless_changed, args("mine", sha));
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.value, true);
    EXPECT_EQ(read_file_bytes(doc), "mine");
  }

  // A file removed meanwhile is written again; a folder that is gone is still an error.
  ASSERT_EQ(::unlink(doc.c_str()), 0);
  EXPECT_EQ(run_body(write_file_unless_changed, args("again", read_sha)).value, true);
  EXPECT_EQ(read_file_bytes(doc), "again");
  // A missing file is accepted, but its folder is not created, so the write itself reports ENOENT.
  EXPECT_EQ(
      run_body(write_file_unless_changed, {{"path", dir / "gone/b.md"}, {"content", "x"}, {"expectedSha256", read_sha}})
          .error,
      kNoSuchFile);
}

TEST(Base64Files, RoundTripAndStrictDecoding) {
  TempFolder dir;
  write_file_bytes(dir / "abc", "abc");
  write_file_bytes(dir / "ab", "ab");
  write_file_bytes(dir / "empty", "");
  EXPECT_EQ(run_body(read_file_b64, {{"path", dir / "abc"}}).value, "YWJj");
  EXPECT_EQ(run_body(read_file_b64, {{"path", dir / "ab"}}).value, "YWI=");
  EXPECT_EQ(run_body(read_file_b64, {{"path", dir / "empty"}}).value, "");
  EXPECT_EQ(run_body(read_file_b64, {{"path", dir / "none"}}).error, kNoSuchFile);

  // Both new and deeper are missing and are created on the way to the file.
  ASSERT_TRUE(run_body(write_file_b64, {{"path", dir / "new/deeper/one"}, {"b64", "QQ=="}}).ok);
  EXPECT_EQ(read_file_bytes(dir / "new/deeper/one"), "A");
  // An empty text decodes to zero bytes, which is valid content: the file has to appear with size
  // 0.
  ASSERT_TRUE(run_body(write_file_b64, {{"path", dir / "zero"}, {"b64", ""}}).ok);
  EXPECT_TRUE(fs::exists(dir / "zero"));
  EXPECT_EQ(fs::file_size(dir / "zero"), 0u);

  const std::pair<std::string, std::string> refused[] = {
      {"QQ", "bad base64: Invalid padding"},
      {"QR==", "bad base64: Invalid last symbol 82, offset 1."},
      {"QQ==\n", "bad base64: Invalid byte 10, offset 4."},
      {"Q", "bad base64: Encoded text cannot have a 6-bit remainder."},
  };
  for (const auto& [text, error] : refused) {
    EXPECT_EQ(run_body(write_file_b64, {{"path", dir / "untouched/x"}, {"b64", text}}).error, error);
  }
  // Decoding failed before make_dirs was reached, so not even the parent folder may exist.
  EXPECT_FALSE(fs::exists(dir / "untouched"));
}

TEST(PathExists, FollowsLinksAndNeverFails) {
  TempFolder dir;
  write_file_bytes(dir / "a", "");
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_EQ(run_body(path_exists, {{"path", dir / "a"}}).value, true);
  EXPECT_EQ(run_body(path_exists, {{"path", dir.path()}}).value, true);
  // The link itself is there, but stat follows it to a target that is gone, so the answer is
  // false.
  EXPECT_EQ(run_body(path_exists, {{"path", dir / "dangling"}}).value, false);
  EXPECT_EQ(run_body(path_exists, {{"path", ""}}).value, false);
}

TEST(EnsureFileAndCreateDir, CreateOnlyWhatIsMissing) {
  TempFolder dir;
  // A folder at the path is enough for ensure_file to answer false; it does not ask for a regular
  // file.
  EXPECT_EQ(run_body(ensure_file, {{"path", dir.path()}, {"content", "x"}}).value, false);
  EXPECT_EQ(run_body(ensure_file, {{"path", dir / "p/q/a.md"}, {"content", "first"}}).value, true);
  EXPECT_EQ(run_body(ensure_file, {{"path", dir / "p/q/a.md"}, {"content", "second"}}).value, false);
  EXPECT_EQ(read_file_bytes(dir / "p/q/a.md"), "first");
  write_file_bytes(dir / "file", "");
  // stat on file/a.md fails because file is not a folder, so the command goes on to make the
  // parent. That name is already taken by a plain file, hence EEXIST. For file/sub, further down,
  // the plain file sits above the folder to be made, hence ENOTDIR.
  EXPECT_EQ(run_body(ensure_file, {{"path", dir / "file/a.md"}, {"content", ""}}).error, "File exists (os error 17)");

  EXPECT_EQ(run_body(create_dir, {{"path", dir / "file"}}).value, false);
  EXPECT_EQ(run_body(create_dir, {{"path", dir.path()}}).value, false);
  EXPECT_EQ(run_body(create_dir, {{"path", dir / "x/y/z"}}).value, true);
  EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
  EXPECT_EQ(run_body(create_dir, {{"path", dir / "file/sub"}}).error, "Not a directory (os error 20)");
}

// The file commands under the usual umask, with a data folder and a home of their own.
class FileModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under 022 the customary creation modes 0777 and 0666 would come out as 0755 and 0644, so the
    // tighter modes expected by the tests have to come from the commands.
    old_umask_ = ::umask(022);
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      // The value is copied because setenv may invalidate the pointer that getenv returned. A
      // variable that was not set is kept as nullopt, so that TearDown unsets it instead of
      // leaving it empty.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    ::umask(old_umask_);
  }
  // A path that cannot be examined gives 0, which differs from the modes the tests expect, so a
  // missing file fails the comparison as well.
  static mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  TempFolder dir_;
  mode_t old_umask_ = 0;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FileModes, NewFilesAndFoldersAreTheUsersAlone) {
  const std::string notes = dir_ / "home/Notes";
  // The three folders come from different commands: sub from create_dir, made from ensure_file and
  // b64 from write_file_b64. Notes is created by this first call, so it exists when write_file
  // needs it.
  ASSERT_TRUE(run_body(create_dir, {{"path", notes + "/sub"}}).ok);
  ASSERT_TRUE(run_body(write_file, {{"path", notes + "/new.md"}, {"content", "x"}}).ok);
  ASSERT_TRUE(run_body(ensure_file, {{"path", notes + "/made/ensured.md"}, {"content", ""}}).ok);
  ASSERT_TRUE(run_body(write_file_b64, {{"path", notes + "/b64/img.png"}, {"b64", "eA=="}}).ok);
  for (const char* folder : {"/sub", "/made", "/b64"}) EXPECT_EQ(mode_of(notes + folder), 0700u) << folder;
  for (const char* file : {"/new.md", "/made/ensured.md", "/b64/img.png"})
    EXPECT_EQ(mode_of(notes + file), 0600u) << file;
}

// An application data folder and conversation that an older version (or a 022 umask) left
// readable: the next write makes them the user's alone. A document of the user's elsewhere keeps
// the mode it has.
TEST_F(FileModes, TheProgramsOwnFoldersAndFilesAreTightened) {
  const std::string data = dir_ / "data/ai.kova.md";
  const std::string talks = data + "/kova-ai/conversations";
  ASSERT_EQ(files::make_folders(talks, 0755), 0);
  write_file_bytes(talks + "/c1.json", "{}");
  // The mode is set explicitly, so the starting point does not depend on how the test helper
  // creates files.
  ASSERT_EQ(::chmod((talks + "/c1.json").c_str(), 0644), 0);
  const std::string library = dir_ / "home/.orrery/kova-md-zeph";
  ASSERT_EQ(files::make_folders(library, 0755), 0);

  ASSERT_TRUE(run_body(create_dir, {{"path", talks}}).ok);
  ASSERT_TRUE(run_body(write_file, {{"path", talks + "/c1.json"}, {"content", "{\"v\":2}"}}).ok);
  ASSERT_TRUE(run_body(write_file, {{"path", library + "/memory.orrery.docsync.u1.json"}, {"content", "{}"}}).ok);
  // Folders in between count too: data, kova-ai and .orrery are only parents of the paths given to
  // the commands, yet must end up at 0700. The outer data and home folders keep their 0755, as
  // checked last.
  for (const std::string& folder : {data, data + "/kova-ai", talks, dir_ / "home/.orrery", library})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(mode_of(talks + "/c1.json"), 0600u);
  EXPECT_EQ(mode_of(library + "/memory.orrery.docsync.u1.json"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "data"), 0755u);
  EXPECT_EQ(mode_of(dir_ / "home"), 0755u);
}

TEST(CanonicalizePath, ResolvesOrEchoes) {
  TempFolder dir;
  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "link");
  // The temporary folder may itself lie behind a link, so the expected value is resolved too.
  const std::string real = fs::canonical(dir / "real").string();
  EXPECT_EQ(run_body(canonicalize_path, {{"path", dir / "link/../link/."}}).value, real);
  // As mere text, none/.. would cancel out. The system has to enter none first, which fails, so
  // the path comes back as it was given.
  EXPECT_EQ(run_body(canonicalize_path, {{"path", dir / "none/.."}}).value, dir / "none/..");
  EXPECT_EQ(run_body(canonicalize_path, {{"path", ""}}).value, "");
}

TEST(RenamePath, NeverReplacesAnything) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "A");
  write_file_bytes(dir / "b.md", "B");
  fs::create_directories(dir / "folder");
  write_file_bytes(dir / "folder/inner.md", "I");
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  // Files and folders are tried in both directions. Renaming a.md to itself is refused as well,
  // since its destination is readable.
  const std::pair<std::string, std::string> refused[] = {
      {"a.md", "b.md"}, {"a.md", "folder"}, {"folder", "b.md"}, {"a.md", "a.md"}};
  for (const auto& [from, to] : refused) {
    EXPECT_EQ(run_body(rename_path, {{"from", dir / from}, {"to", dir / to}}).error,
              "destination already exists: " + (dir / to));
  }
  // A link whose target is gone has no readable metadata, yet is never replaced.
  EXPECT_EQ(run_body(rename_path, {{"from", dir / "a.md"}, {"to", dir / "dangling"}}).error,
            "File exists (os error 17)");
  EXPECT_EQ(read_file_bytes(dir / "a.md"), "A");
  EXPECT_EQ(read_file_bytes(dir / "b.md"), "B");
  EXPECT_EQ(read_file_bytes(dir / "folder/inner.md"), "I");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
}

TEST(RenamePath, MovesFilesAndFoldersCreatingParents) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "A");
  write_file_bytes(dir / "folder/inner.md", "I");
  ASSERT_TRUE(run_body(rename_path, {{"from", dir / "a.md"}, {"to", dir / "x/y/b.md"}}).ok);
  EXPECT_EQ(read_file_bytes(dir / "x/y/b.md"), "A");
  ASSERT_TRUE(run_body(rename_path, {{"from", dir / "folder"}, {"to", dir / "moved"}}).ok);
  EXPECT_EQ(read_file_bytes(dir / "moved/inner.md"), "I");
  // The missing source is noticed only by the rename itself, after the destination check has
  // passed and the parent p has been made.
  EXPECT_EQ(run_body(rename_path, {{"from", dir / "none"}, {"to", dir / "p/q"}}).error, kNoSuchFile);
}

class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied before setenv can invalidate it. Pointing XDG_DATA_HOME into data_ sends
    // the trashed files to share/Trash there instead of the user's own trash.
    saved_ = std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME")) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (data_ / "share").c_str(), 1);
  }
  void TearDown() override {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  // data_ receives the trash, and work_ holds the documents to be deleted, so the two sides can be
  // checked separately.
  TempFolder data_;
  TempFolder work_;
  std::optional<std::string> saved_;
};

TEST_F(TrashTest, MovesIntoTheHomeTrashWithARestorableRecord) {
  // The name contains a space and a percent sign, which must appear as %20 and %25 in the record's
  // Path line, while the trashed file keeps its plain name.
  write_file_bytes(work_ / "notes/a b%.md", "doc");
  write_file_bytes(work_ / "notes/sub/c.md", "c");
  ASSERT_TRUE(run_body(trash_path, {{"path", work_ / "notes/a b%.md"}}).ok);
  ASSERT_TRUE(run_body(trash_path, {{"path", work_ / "notes/sub"}}).ok);
  EXPECT_FALSE(fs::exists(work_ / "notes/a b%.md"));
  const std::string trash = data_ / "share/Trash";
  EXPECT_EQ(read_file_bytes(trash + "/files/a b%.md"), "doc");
  EXPECT_EQ(read_file_bytes(trash + "/files/sub/c.md"), "c");
  const std::string info = read_file_bytes(trash + "/info/a b%.md.trashinfo");
  const std::string real = fs::canonical(work_.path()).string();
  // rfind with position 0 tests for a prefix. The date changes with each run, so only the total
  // length is compared afterwards, using a sample date of the same shape.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + real + "/notes/a%20b%25.md\nDeletionDate=", 0), 0u) << info;
  EXPECT_EQ(
      info.size(),
      std::string("[Trash Info]\nPath=" + real + "/notes/a%20b%25.md\nDeletionDate=2026-01-01T00:00:00\n").size());
}

TEST_F(TrashTest, KeepsEarlierEntriesOfTheSameName) {
  for (int i = 0; i < 3; ++i) {
    write_file_bytes(work_ / "a.md", std::to_string(i));
    ASSERT_TRUE(run_body(trash_path, {{"path", work_ / "a.md"}}).ok);
  }
  const std::string files = data_ / "share/Trash/files";
  // The first entry keeps its name. Later ones get a number before the extension, starting at 2,
  // so the order of deletion can be read from the contents 0, 1 and 2.
  EXPECT_EQ(read_file_bytes(files + "/a.md"), "0");
  EXPECT_EQ(read_file_bytes(files + "/a.2.md"), "1");
  EXPECT_EQ(read_file_bytes(files + "/a.3.md"), "2");
  EXPECT_TRUE(fs::exists(data_ / "share/Trash/info/a.3.md.trashinfo"));
}

TEST_F(TrashTest, ANameAtTheLengthLimitIsShortenedInTheTrash) {
  const std::string name = std::string(250, 'n') + ".md";
  write_file_bytes(work_ / name, "long");
  ASSERT_TRUE(run_body(trash_path, {{"path", work_ / name}}).ok);
  // The shortened name has 197 + 3 = 200 bytes, and 210 with .trashinfo added. The full name would
  // need 253 + 10 = 263 for its record, more than the usual limit of 255.
  EXPECT_EQ(read_file_bytes(data_ / ("share/Trash/files/" + std::string(197, 'n') + ".md")), "long");
}

TEST_F(TrashTest, TrashesALinkNotItsTarget) {
  write_file_bytes(work_ / "target.md", "t");
  fs::create_symlink(work_ / "target.md", work_ / "link.md");
  ASSERT_TRUE(run_body(trash_path, {{"path", work_ / "link.md"}}).ok);
  EXPECT_TRUE(fs::exists(work_ / "target.md"));
  // is_symlink examines the trashed entry itself, so a copy of the target's content under that
  // name would fail here.
  EXPECT_TRUE(fs::is_symlink(data_ / "share/Trash/files/link.md"));
}

TEST_F(TrashTest, NamesThePathWhenNothingIsThere) {
  const std::string missing = work_ / "none.md";
  EXPECT_EQ(run_body(trash_path, {{"path", missing}}).error, "trash " + missing + ": " + kNoSuchFile);
  // A record without a trashed file would be a dead entry in the trash, so a failed move must
  // leave none.
  EXPECT_FALSE(fs::exists(data_ / "share/Trash/info/none.md.trashinfo"));
}

}  // namespace
}  // namespace kova::commands
