/*
 * Runs archiving and unarchiving against real files under a LibraryHome, with a recording bridge
 * in place of the engine. The tests check both sides of each step: what is on disk afterwards, and
 * which requests reached the bridge. Failure cases count the recorded calls to prove that a failed
 * file step sends none.
 */
#include "commands/library/archive_commands.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/library/library_testing.h"
#include "log/log.h"

namespace kova::library {
namespace {

using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;

struct Recorder {
  std::vector<BridgeCall> calls;
  // The returned function keeps a pointer to this recorder, which must stay alive and in place
  // while the bridge is used. Its replies always succeed, so the errors expected below come from
  // the file steps.
  Bridge bridge() {
    return [this](const BridgeCall& call) {
      calls.push_back(call);
      return Fallible<std::string>::good(call.op == "remove" ? "{\"removed\":1}" : "{\"added\":1,\"docs\":[]}");
    };
  }
};

TEST(Archive, TrashesTheFileThenUnarchiveBringsItBack) {
  LibraryHome home;
  const std::string doc = home / "notes/a \"q\".md";
  write_file_bytes(doc, "# A");
  Recorder recorder;

  const shell::Answer archived = archive_file(doc, recorder.bridge());
  ASSERT_TRUE(archived.ok) << archived.error;
  EXPECT_EQ(archived.value, "{\"removed\":1}");
  EXPECT_FALSE(std::filesystem::exists(doc));
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].library_id, "zeph");
  EXPECT_EQ(recorder.calls[0].op, "remove");
  EXPECT_EQ(recorder.calls[0].request, nlohmann::json({{"paths", {doc}}}).dump());

  // The doubled slash and the dot folder name the same file, so the lookup has to match on more
  // than the literal text.
  const std::string asked = home / "notes//./a \"q\".md";
  const shell::Answer restored = unarchive_file(asked, recorder.bridge());
  ASSERT_TRUE(restored.ok) << restored.error;
  EXPECT_EQ(read_file_bytes(doc), "# A");
  EXPECT_EQ(recorder.calls[1].op, "ingest");
  // The path as the caller gave it, no root, no force.
  EXPECT_EQ(recorder.calls[1].request, nlohmann::json({{"paths", {asked}}}).dump());
}

TEST(Archive, APathNotOnDiskOnlyLeavesTheIndex) {
  LibraryHome home;
  // Sends the log to a file under the test's home, where the message can be read back.
  log::start(home / "logs");
  Recorder recorder;
  const std::string gone = home / "gone.md";
  EXPECT_TRUE(archive_file(gone, recorder.bridge()).ok);
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_NE(read_file_bytes(home / "logs/kova-md.log")
                .find("[zeph][INFO] archive: " + gone + " not on disk \xe2\x80\x94 pruning index only"),
            std::string::npos);
}

TEST(Unarchive, FailsWithoutTouchingTheIndex) {
  LibraryHome home;
  Recorder recorder;
  const std::string doc = home / "n/a.md";
  EXPECT_EQ(unarchive_file(doc, recorder.bridge()).error, "not found in trash: " + doc);
  write_file_bytes(doc, "old");
  ASSERT_TRUE(archive_file(doc, recorder.bridge()).ok);
  // Occupies the original place again; the content check below proves that the refused restore did
  // not overwrite it.
  write_file_bytes(doc, "new");
  EXPECT_EQ(unarchive_file(doc, recorder.bridge()).error, "cannot restore " + doc + ": something already exists there");
  EXPECT_EQ(read_file_bytes(doc), "new");
  EXPECT_EQ(recorder.calls.size(), 1u);  // the archive's remove alone
}

TEST(Archive, ATrashFailureKeepsTheDocumentIndexed) {
  LibraryHome home;
  Recorder recorder;
  // This folder exists, so archiving gets past the stat and fails in the move itself, which must
  // stop it before the bridge.
  const std::string trash = home / ".local/share/Trash";
  std::filesystem::create_directories(trash);
  const shell::Answer answer = archive_file(trash, recorder.bridge());
  EXPECT_EQ(answer.error, "trash " + trash + ": the trash itself cannot be trashed");
  EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
}  // namespace kova::library
