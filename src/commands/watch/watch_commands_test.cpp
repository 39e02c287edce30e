/*
 * These tests run the document watch and the library roots' watch against real files in temporary
 * folders, then feed hand-made events straight into the two handlers. An Events object stands
 * between the watcher's thread, which appends through the sink, and the test's thread, which waits
 * on a condition variable. An expected event is waited for by name and payload. An event that must
 * not come is judged by a fixed pause and a look at what was collected. Each watch is started
 * before the change it has to see, and old events are cleared between steps, since many steps give
 * the same event.
 */
#include "commands/watch/watch_commands.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "commands/files/file_writing.h"
#include "test_support/temp_folder.h"

namespace kova::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::TempFolder;
using test_support::write_file_bytes;
using namespace std::chrono_literals;

// Collects emitted events from the watcher's thread.
class Events {
 public:
  // The name arrives as a view, so it is copied into a string before the call ends. The lock is
  // needed because this runs on the watcher's thread while the test reads the same list.
  EmitJson sink() {
    return [this](std::string_view name, const json& payload) {
      std::lock_guard lock(mutex_);
      seen_.emplace_back(std::string(name), payload);
      changed_.notify_all();
    };
  }
  // Waits until `done` holds for what was seen, up to a minute: a limit only a lost event reaches,
  // where a loaded machine can take seconds to deliver one.
  bool wait(const std::function<bool(const std::vector<std::pair<std::string, json>>&)>& done) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before the first sleep, so an event that came before the wait still
    // counts. It runs with the lock held and must not call back into this object.
    return changed_.wait_for(lock, 60s, [&] { return done(seen_); });
  }
  // Looks for one equal event anywhere in the list and ignores order and extra events. An equal
  // event left from an earlier step would satisfy it at once, hence the clear calls between steps.
  bool wait_for(const std::string& name, const json& payload) {
    return wait([&](const auto& seen) {
      for (const auto& e : seen) {
        if (e.first == name && e.second == payload) return true;
      }
      return false;
    });
  }
  // Returns a copy, so the caller can go through it without the lock while further events arrive.
  std::vector<std::pair<std::string, json>> snapshot() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  // Nothing signals that no more events will come, so tests pause before they check for absence or
  // exact counts.
  void settle() { std::this_thread::sleep_for(300ms); }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, json>> seen_;
};

// The payload of both "zeph-fs-rename" and "zeph-root-moved".
json move(const std::string& from, const std::string& to) { return json{{"from", from}, {"to", to}}; }

TEST(DocumentWatch, ReportsChangesRenamesAndRecreation) {
  TempFolder dir;
  const std::string doc = dir / "a.md";
  write_file_bytes(doc, "one");
  WatcherState state;
  Events events;
  // The double slash would be lost if the path were normalised on its way to the payload, so it
  // shows that the text is passed on unchanged.
  const std::string given = dir.path() + "//a.md";  // the payload is the path as given
  ASSERT_EQ(start_document_watch(state, given, events.sink()), std::nullopt);

  write_file_bytes(doc, "two");
  EXPECT_TRUE(events.wait_for("file-changed", given));
  // One write may give several events. They are left to arrive before the clear, as a late one
  // would look like the answer to the next step.
  events.settle();
  events.clear();

  // The watch has to outlive the file: it reports the removal and then the new file under the same
  // name, without being started again.
  fs::remove(doc);
  EXPECT_TRUE(events.wait_for("file-changed", given)) << "a removal";
  events.settle();
  events.clear();
  write_file_bytes(doc, "again");
  EXPECT_TRUE(events.wait_for("file-changed", given)) << "re-creation after a delete";
  events.settle();
  events.clear();

  // A replacement puts another file under the watched name, so following only the file that was
  // there at the start would not be enough.
  ASSERT_EQ(replace_file(doc, "saved by rename"), std::nullopt);
  EXPECT_TRUE(events.wait_for("file-changed", given)) << "a save through a temporary file";
  events.settle();
  events.clear();

  write_file_bytes(dir / "other.md", "x");
  events.settle();
  EXPECT_TRUE(events.snapshot().empty()) << "a neighbour's change is not the document's";

  // The event still carries the old path; the document's watch never tells the new name.
  fs::rename(doc, dir / "moved.md");
  EXPECT_TRUE(events.wait_for("file-changed", given)) << "renamed away";

  stop_document_watch(state);
  EXPECT_EQ(state.watcher, nullptr);
  // Cleared after the stop, so what was delivered for the rename is not taken for an event of the
  // write below.
  events.clear();
  write_file_bytes(doc, "after");
  events.settle();
  EXPECT_TRUE(events.snapshot().empty());
}

TEST(DocumentWatch, AFailedWatchLeavesNothingWatched) {
  TempFolder dir;
  write_file_bytes(dir / "a.md", "");
  WatcherState state;
  Events events;
  ASSERT_EQ(start_document_watch(state, dir / "a.md", events.sink()), std::nullopt);
  // The failing start has already given up the watcher of a.md, so the state ends empty and does
  // not fall back to the earlier document.
  const auto error = start_document_watch(state, dir / "none.md", events.sink());
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("No such file or directory (os error 2)"), std::string::npos) << *error;
  EXPECT_EQ(state.watcher, nullptr);
  write_file_bytes(dir / "a.md", "changed");
  events.settle();
  EXPECT_TRUE(events.snapshot().empty()) << "the earlier document is no longer watched";
  // A failed start leaves the state fit for another one.
  EXPECT_EQ(start_document_watch(state, dir / "a.md", events.sink()), std::nullopt);
  stop_document_watch(state);
  stop_document_watch(state);  // on an empty state too
}

// The tests share one state, so a second call of watch replaces the roots of the first and keeps
// the events collected so far.
class RootsWatch : public ::testing::Test {
 protected:
  void watch(std::vector<std::string> roots) {
    ASSERT_EQ(start_roots_watch(state_, roots, events_.sink()), std::nullopt);
  }
  std::vector<std::pair<std::string, json>> seen_after_settling() {
    events_.settle();
    return events_.snapshot();
  }
  TempFolder dir_;
  ZephWatcherState state_;
  Events events_;
};

TEST_F(RootsWatch, ARenameInsideARootGivesThreeEventsInOrder) {
  const std::string lib = dir_ / "lib";
  write_file_bytes(lib + "/a.md", "");
  watch({lib});
  fs::rename(lib + "/a.md", lib + "/b.md");
  // Waits for three events and then settles, so a surplus fourth would be in the list and break
  // the comparison.
  ASSERT_TRUE(events_.wait([](const auto& seen) { return seen.size() >= 3; }));
  const auto seen = seen_after_settling();
  // The comparison is exact in order: the old name's change, the pair, then the new name's change.
  const std::vector<std::pair<std::string, json>> expected{{"zeph-fs-change", lib + "/a.md"},
                                                           {"zeph-fs-rename", move(lib + "/a.md", lib + "/b.md")},
                                                           {"zeph-fs-change", lib + "/b.md"}};
  EXPECT_EQ(seen, expected);
}

TEST_F(RootsWatch, ChangesOfMarkdownFilesOnlyAndFoldersAsTheyAppear) {
  const std::string lib = dir_ / "lib";
  fs::create_directories(lib);
  watch({lib});
  write_file_bytes(lib + "/b.txt", "x");
  write_file_bytes(lib + "/c.markdown", "x");
  write_file_bytes(dir_ / "x.md", "next to the root, under none");
  // Both folders appear after the watch began, and the file follows at once, perhaps before the
  // new folder is being watched. Its event is expected all the same.
  fs::create_directories(lib + "/new/deeper");
  write_file_bytes(lib + "/new/deeper/n.md", "x");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/new/deeper/n.md"));
  // Written once the first file was reported, so this one checks that the new folder itself is
  // watched from then on.
  write_file_bytes(lib + "/new/deeper/later.md", "x");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/new/deeper/later.md"));
  // Goes through everything collected, so an event for b.txt, c.markdown or the x.md beside the
  // root would fail here.
  for (const auto& [name, payload] : seen_after_settling()) {
    EXPECT_EQ(name, "zeph-fs-change");
    const std::string path = payload.get<std::string>();
    EXPECT_TRUE(path.ends_with(".md")) << path;
    // A search from the end limited to position 0 finds only a prefix, so 0 means the path lies
    // below the root.
    EXPECT_EQ(path.rfind(lib + "/", 0), 0u) << path;
  }
  events_.clear();
  fs::remove(lib + "/new/deeper/n.md");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/new/deeper/n.md"));
}

TEST_F(RootsWatch, FolderRenamesAndMovesOutOfTheLibrary) {
  const std::string lib = dir_ / "lib";
  write_file_bytes(lib + "/old/a.md", "");
  write_file_bytes(lib + "/x.md", "");
  fs::create_directories(dir_ / "elsewhere");
  watch({lib});
  fs::rename(lib + "/old", lib + "/new");
  ASSERT_TRUE(events_.wait_for("zeph-fs-rename", move(lib + "/old", lib + "/new")));
  // Neither folder name ends in ".md", so the rename comes without change events, and the files
  // inside are not reported one by one.
  for (const auto& e : seen_after_settling()) EXPECT_EQ(e.first, "zeph-fs-rename");

  events_.clear();
  // The event must carry the folder's new name, so the watcher has to update the paths it keeps
  // after a rename.
  write_file_bytes(lib + "/new/b.md", "the renamed folder is still watched");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/new/b.md"));

  events_.clear();
  fs::rename(dir_ / "elsewhere", lib + "/arrived");
  fs::rename(lib + "/new", dir_ / "gone");
  // Only lets both moves be handled before the writes below; what they emitted is not checked.
  seen_after_settling();
  events_.clear();
  write_file_bytes(dir_ / "gone/after.md", "moved out: no longer watched");
  write_file_bytes(lib + "/arrived/c.md", "moved in: watched from now on");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/arrived/c.md"));
  // Both writes happened, so an event for after.md under its new or its former folder would show
  // up here as a different payload.
  for (const auto& e : seen_after_settling()) EXPECT_EQ(e.second, lib + "/arrived/c.md");

  events_.clear();
  // The old name is Markdown and gives a change. The new one is not, so no rename is reported
  // either.
  fs::rename(lib + "/x.md", lib + "/x.txt");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/x.md"));
  EXPECT_EQ(seen_after_settling().size(), 1u) << "the new name is neither Markdown nor a folder";
}

TEST_F(RootsWatch, NestedRootsBothSeeTheirFiles) {
  const std::string outer = dir_ / "outer", inner = dir_ / "outer/inner";
  fs::create_directories(inner + "/sub");
  // The same folder lies under both roots. The wait accepts one event or two for the file.
  watch({outer, inner});
  write_file_bytes(inner + "/sub/a.md", "");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", inner + "/sub/a.md"));
}

TEST_F(RootsWatch, ARootMovedAsAWhole) {
  const std::string lib = dir_ / "lib";
  write_file_bytes(lib + "/a.md", "");
  watch({lib});
  fs::rename(lib, dir_ / "lib2");
  // The moved path is a root itself, which gives "zeph-root-moved" in place of "zeph-fs-rename".
  EXPECT_TRUE(events_.wait_for("zeph-root-moved", move(lib, dir_ / "lib2")));
}

TEST_F(RootsWatch, ASaveThroughATemporaryFileIsAChangeNotAMove) {
  const std::string lib = dir_ / "lib";
  write_file_bytes(lib + "/a.md", "old");
  watch({lib});
  ASSERT_EQ(replace_file(lib + "/a.md", "new"), std::nullopt);
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", lib + "/a.md"));
  // A rename event here would present the save as a file that moved.
  for (const auto& e : seen_after_settling()) EXPECT_EQ(e.first, "zeph-fs-change");
}

TEST_F(RootsWatch, ReplacingTheRootsReleasesTheOldWatcher) {
  const std::string one = dir_ / "one", two = dir_ / "two";
  fs::create_directories(one);
  fs::create_directories(two);
  watch({one});
  // A weak pointer does not keep the watcher alive, so its expiry proves that the state gave up
  // the last reference.
  std::weak_ptr<FileWatcher> first = state_.watcher;
  // A missing root is passed over without an error, and the other root is still watched.
  watch({dir_ / "missing", two});
  EXPECT_TRUE(first.expired());
  ASSERT_NE(state_.watcher, nullptr);
  write_file_bytes(one + "/a.md", "");
  write_file_bytes(two + "/b.md", "");
  EXPECT_TRUE(events_.wait_for("zeph-fs-change", two + "/b.md"));
  for (const auto& e : seen_after_settling()) EXPECT_NE(e.second, one + "/a.md");

  // An empty list leaves no watcher at all, unlike a list whose only root is missing.
  watch({});
  EXPECT_EQ(state_.watcher, nullptr);
  watch({dir_ / "missing"});
  EXPECT_NE(state_.watcher, nullptr);  // holds a watcher that watches nothing
}

TEST(RootsWatchHandler, PairsRenameHalvesByTheRules) {
  std::vector<std::pair<std::string, json>> seen;
  // The handler is called directly, without files or threads. The second root ends in a slash, yet
  // "/other" has to match it below.
  RootsWatchHandler handler({"/lib", "/other/"}, [&](std::string_view n, const json& p) { seen.emplace_back(n, p); });
  using C = FileWatcher::Change;
  handler.on_roots_watch_event({C::rename_to, {"/lib/in.md"}});  // moved in from an unwatched folder
  // The first half gives its change at once and is kept for pairing. As b.md takes its place, a.md
  // never gets a rename event.
  handler.on_roots_watch_event({C::rename_from, {"/lib/a.md"}});
  handler.on_roots_watch_event({C::rename_from, {"/lib/b.md"}});  // replaces the pending one
  // The target is outside the roots, so the pair is reported but no change is given for the new
  // name.
  handler.on_roots_watch_event({C::rename_to, {"/out/b.MD"}});
  handler.on_roots_watch_event({C::rename_from, {"/other"}});
  handler.on_roots_watch_event({C::rename_to, {"/other2"}});
  // Of four paths in one event only the last is reported: the first merely begins with the same
  // letters as a root, the second is not valid UTF-8, and the third has no stem.
  handler.on_roots_watch_event({C::modify_data, {"/library/x.md", "/lib/\xFF.md", "/lib/.md", "/lib/y.Md"}});
  const std::vector<std::pair<std::string, json>> expected{
      {"zeph-fs-change", "/lib/in.md"},
      {"zeph-fs-change", "/lib/a.md"},
      {"zeph-fs-change", "/lib/b.md"},
      {"zeph-fs-rename", move("/lib/b.md", "/out/b.MD")},
      {"zeph-root-moved", move("/other", "/other2")},
      {"zeph-fs-change", "/lib/y.Md"},
  };
  EXPECT_EQ(seen, expected);
}

TEST(DocumentWatchHandler, EveryChangeCounts) {
  std::vector<std::pair<std::string, json>> seen;
  const EmitJson sink = [&](std::string_view n, const json& p) { seen.emplace_back(n, p); };
  using C = FileWatcher::Change;
  // The reported path differs from the given one in each round, which shows that the handler
  // ignores it and sends the given path.
  for (C change :
       {C::create, C::modify_data, C::modify_metadata, C::rename_from, C::rename_to, C::remove, C::overflow}) {
    on_file_watch_event({change, {"/reported/elsewhere.md"}}, "c/given.md", sink);
  }
  // Lost events (a queue overflow) may have hidden a change, so they count as one.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, json>>(7, {"file-changed", "c/given.md"})));
}

TEST(RootsWatchHandler, MarkdownTestIsTwoLettersAfterAStem) {
  for (const char* yes : {"a.md", "A.MD", "/x/y.mD"}) EXPECT_TRUE(is_root_markdown(yes)) << yes;
  // "a.kovamd" ends in the right letters but lacks the dot before them, and "/x/.md" has no stem
  // although a folder precedes it.
  for (const char* no : {"a.markdown", "a.mdx", "a.kovamd", ".md", "/x/.md", "md"})
    EXPECT_FALSE(is_root_markdown(no)) << no;
}

TEST(EventNames, OnlyTheAllowedCharacters) {
  // The accepted names use letters, digits, "-", ":", "/" and "_"; an empty name, a space, a dot
  // and a letter outside ASCII are refused.
  for (const char* ok : {"file-changed", "zeph:progress", "a/b_C9"}) EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "a b", "x.y", "\xC3\xA9"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

}  // namespace
}  // namespace kova::commands
