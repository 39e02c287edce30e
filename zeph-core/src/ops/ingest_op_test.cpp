/*
 * Sends ingest requests through the engine fixture, with real documents in a temporary folder, and
 * checks the reply, the stored library and the side files for roots and fingerprints. Many tests
 * ingest once, then change the files or the stored data and ingest again, because the second run's
 * treatment of known paths is what matters. What was stored is looked at through further
 * operations such as load and roots, or by reading the side files directly.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "ops/fingerprints.h"
#include "portable/parallel_work.h"
#include "testing/engine_fixture.h"

namespace zeph {
namespace {

using testing::ProgressCall;

class ZephIngest : public testing::EngineTest {
 protected:
  // Gives path to title for the whole library, so a comparison doesn't depend on the order in
  // which load lists the documents.
  Json titles() {
    Json titles = Json::object();
    const Json reply = call("load");
    for (const Json& entry : reply.at("docs")) titles[entry.at("path").get<std::string>()] = entry.at("title");
    return titles;
  }
};

TEST_F(ZephIngest, NewDocumentsAreAddedAndKnownOnesSkippedWithoutOpeningThem) {
  const std::string plan = doc("plan.md", "---\ntitle: Plan\n---\nbody\n");
  Json first = ingest({plan});
  EXPECT_EQ(first.at("added"), 1);
  EXPECT_EQ(first.at("skipped"), 0);
  ASSERT_EQ(first.at("docs").size(), 1u);
  EXPECT_EQ(first.at("docs")[0].at("title"), "Plan");

  std::filesystem::remove(root_folder + "/plan.md");  // were it read again, its title would be lost
  Json second = ingest({plan});
  EXPECT_EQ(second.at("added"), 0);
  EXPECT_EQ(second.at("skipped"), 1);
  EXPECT_EQ(second.at("docs"), Json::array());
  // The title can only come from the library now, since the file is gone.
  EXPECT_EQ(titles(), Json({{plan, "Plan"}}));
}

// An ingest that read every document of the library answers the load's own list, not a copy;
// one that read some of them lists those alone, in the load's order.
TEST_F(ZephIngest, ReadingTheWholeLibraryAnswersTheLoadsOwnList) {
  const std::string b = doc("b.md", "# B\n[[a]]\n");
  const std::string a = doc("a.md", "---\ntitle: A\n---\n");
  // The request names b before a, yet the reply must follow the load's order, because the list is
  // not put together from the request.
  const OpResult whole = attempt("ingest", Json{{"root", "zeph://r"}, {"paths", {b, a}}});
  ASSERT_TRUE(whole.ok()) << whole.error();
  const OpResult load = attempt("load");
  ASSERT_NE(whole.shared_key(), nullptr);
  EXPECT_EQ(*whole.shared_key(), "docs");
  // Comparing addresses and not contents proves that the list is shared.
  EXPECT_EQ(whole.shared_value().get(), &load.reply().at("docs"));
  EXPECT_EQ(whole.reply(), Json({{"added", 2}, {"docs", load.reply().at("docs")}, {"skipped", 0}}));

  const std::string c = doc("c.md", "# C\n");
  // Here c is new and a is known but forced, so both are read while b is not. One unread document
  // is enough to make the reply a list of its own.
  const OpResult part = attempt("ingest", Json{{"paths", {c, a}}, {"force", true}});
  ASSERT_TRUE(part.ok()) << part.error();
  EXPECT_EQ(part.shared_key(), nullptr);
  const Json listed = call("load").at("docs");
  ASSERT_EQ(listed.size(), 3u);
  // The forced a counts neither as added nor as skipped, which leaves 1 and 0. The load's entry 1
  // is b, the one not read.
  EXPECT_EQ(part.reply(), Json({{"added", 1}, {"docs", {listed[0], listed[2]}}, {"skipped", 0}}));
}

TEST_F(ZephIngest, RepeatedPathInOneRequest) {
  const std::string plan = doc("plan.md", "# Plan\n");
  // Both occurrences are chosen for reading before either is taken. The first take() makes the
  // path known, so the second only raises the skipped count.
  Json plain = ingest({plan, plan});
  EXPECT_EQ(plain.at("added"), 1);
  EXPECT_EQ(plain.at("skipped"), 1);
  const std::string other = doc("other.md", "# Other\n");
  // With force the second occurrence is not skipped but replaces the node made by the first. Only
  // the first found the path unknown, so added stays 1.
  Json forced = ingest({other, other}, true);
  EXPECT_EQ(forced.at("added"), 1);
  EXPECT_EQ(forced.at("skipped"), 0);
  // The reply picks entries from the library's list by path, so a path ingested twice still
  // appears once.
  EXPECT_EQ(forced.at("docs").size(), 1u);
}

TEST_F(ZephIngest, ProgressIsReportedForFiftyPathsOrMore) {
  const std::string note = doc("note.md", "x\n");
  const struct {
    int paths;
    std::vector<ProgressCall> expected;
  } cases[] = {
      {49, {}},
      {50, {{"ingest", 0, 50}, {"ingest", 50, 50}}},
      {100, {{"ingest", 0, 100}, {"ingest", 50, 100}, {"ingest", 100, 100}}},
      {120, {{"ingest", 0, 120}, {"ingest", 50, 120}, {"ingest", 100, 120}, {"ingest", 120, 120}}},
  };
  // The document is new only in the first case and skipped in the later ones; progress counts
  // positions in the request, whatever becomes of them. With 100 paths the loop sees positions 0
  // to 99 and reports only 50, so the closing report is the one that gives 100.
  for (const auto& test : cases) {
    // Elements that are not texts still count in the total.
    Json paths = Json::array({note});
    for (int i = 1; i < test.paths; ++i) paths.push_back(i);
    // The recorded calls outlive a request, so those of the case before must go first.
    testing::progress_calls().clear();
    call("ingest", Json{{"paths", paths}});
    EXPECT_EQ(testing::progress_calls(), test.expected) << test.paths;
  }
}

TEST_F(ZephIngest, MovedDocumentKeepsTheUsersOverrides) {
  const std::string id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  const std::string old_path = doc("a.md", "---\nkova_id: " + id + "\n---\n# A\n");
  ingest({old_path});
  call("meta", Json{{"path", old_path}, {"add_tags", {"mine"}}, {"category", "Research"}});

  // The renaming leaves the stored path without a file. Together with the equal kova_id, that is
  // what makes the next ingest treat this as a move.
  std::filesystem::rename(root_folder + "/a.md", root_folder + "/moved.md");
  Json moved = ingest({"zeph://r/moved.md"});
  // A move counts as an added document, as its new path was unknown.
  EXPECT_EQ(moved.at("added"), 1);
  ASSERT_EQ(moved.at("docs").size(), 1u);
  EXPECT_EQ(moved.at("docs")[0].at("tags"), Json::array({"mine"}));
  EXPECT_EQ(moved.at("docs")[0].at("category"), "Research");
  // The node under the old path was removed when its overrides were carried over.
  EXPECT_EQ(call("load").at("docs").size(), 1u);

  // A copy whose original still exists is a second document.
  dir.write("root/copy.md", "---\nkova_id: " + id + "\n---\n# Copy\n");
  // The id now leads to moved.md, whose file still exists, so nothing is carried over and both
  // documents stay.
  ingest({"zeph://r/copy.md"});
  EXPECT_EQ(call("load").at("docs").size(), 2u);
}

TEST_F(ZephIngest, ForcedDocumentKeepsOverridesAndItsBacklinks) {
  const std::string a = doc("a.md", "See [[b]].\n");
  const std::string b = doc("b.md", "# B\n");
  ingest({a, b});
  call("meta", Json{{"path", b}, {"add_tags", {"kept"}}});
  // Replacing b's node drops the link from a, which is not in the request. The run has to note a
  // as a linker beforehand, so that settling the links restores it.
  Json forced = ingest({b}, true);
  EXPECT_EQ(forced.at("added"), 0);
  ASSERT_EQ(forced.at("docs").size(), 1u);
  EXPECT_EQ(forced.at("docs")[0].at("tags"), Json::array({"kept"}));
  const Json docs = call("load").at("docs");
  // Entry 0 is a, whose file was not read again; its link to b must be back.
  EXPECT_EQ(docs[0].at("links"), Json::array({b}));
}

TEST_F(ZephIngest, RootWithoutPathsIsRecordedOnce) {
  // No document is read, but a new root alone marks the run as changed, so the library is saved.
  Json reply = call("ingest", Json{{"root", "zeph://r"}});
  EXPECT_EQ(reply, Json::parse(R"({"added":0,"docs":[],"skipped":0})"));
  EXPECT_EQ(bytes_of(library + ".roots.json"), R"(["zeph://r"])");
  ASSERT_TRUE(std::filesystem::exists(library));
  const auto saved_at = std::filesystem::last_write_time(library);
  call("ingest", Json{{"root", "zeph://r"}});
  // The root is already in the graph the second time, so the run has no change to save and the
  // library keeps its write time.
  EXPECT_EQ(std::filesystem::last_write_time(library), saved_at);
  EXPECT_EQ(call("roots").at("roots"), Json::array({"zeph://r"}));
}

TEST_F(ZephIngest, RequestThatIsNotAnObjectWritesNothing) {
  // An array offers neither a root nor paths, so the run ends unchanged. The library doesn't exist
  // yet, which counts as an empty one and not as an error.
  const OpResult result = native_dispatch("ingest", library, Json::array({1, 2}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.reply(), Json::parse(R"({"added":0,"docs":[],"skipped":0})"));
  EXPECT_FALSE(std::filesystem::exists(library));
}

TEST_F(ZephIngest, RootTextsAreStoredExactly) {
  // Quotes, brackets, double spaces, "->" and "::" must all come back as they went in.
  for (const char* root : {"zeph://r", "/srv/notes [old]", "/srv/\"quoted\"", "/srv/two  spaces", "/srv/a->b::c"}) {
    call("ingest", Json{{"root", root}});
    const Json roots = call("roots").at("roots");
    EXPECT_EQ(std::count(roots.begin(), roots.end(), Json(root)), 1) << root;
    // None of the texts sent holds a "(", so one found here would have been added on the way.
    EXPECT_EQ(std::count_if(roots.begin(), roots.end(),
                            [](const Json& r) { return r.get<std::string>().find('(') != std::string::npos; }),
              0);
  }
  EXPECT_EQ(call("roots").at("roots").size(), 5u);
}

TEST_F(ZephIngest, FingerprintsCarryTheIngestPrefix) {
  const std::string plan = doc("plan.md", "# Plan\n");
  ingest({plan});
  const FingerprintMap stored = read_fingerprints(library);
  ASSERT_EQ(stored.size(), 1u);
  const std::string fingerprint = file_fingerprint(*file_status(root_folder + "/plan.md"));
  EXPECT_EQ(stored.at(plan), "i:" + fingerprint);

  // An entry equal apart from the prefix is left alone.
  dir.write("lib.orrery.fingerprints.json", Json{{plan, fingerprint}}.dump());
  // Without force the known path would be skipped and the side file not looked at. The file is
  // unchanged, so its fingerprint equals the stored one and the entry stays without a prefix.
  ingest({plan}, true);
  EXPECT_EQ(read_fingerprints(library).at(plan), fingerprint);
}

TEST_F(ZephIngest, SideFilesAreReplacedNotWrittenInPlace) {
  // A hard link shares the bytes of the file: an in-place write would change both names.
  const std::string outside = dir.write("outside.json", R"(["kept"])");
  std::filesystem::create_hard_link(outside, library + ".roots.json");
  const std::string plan = doc("plan.md", "# Plan\n");
  ingest({plan});
  EXPECT_EQ(bytes_of(outside), R"(["kept"])");
  // The entry already in the file is kept, and the request's root joins it.
  EXPECT_EQ(bytes_of(library + ".roots.json"), R"(["kept","zeph://r"])");
  EXPECT_FALSE(std::filesystem::exists(library + ".roots.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(library + ".fingerprints.json.tmp"));
}

TEST_F(ZephIngest, UnreadableLibraryFailsWithItsError) {
  dir.write("lib.orrery", "not a database at all, just some text that fills more than a header");
  const OpResult result = attempt("ingest", Json{{"root", "zeph://r"}});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "file is not a database");
  // The library is loaded before the roots are written, so a request that fails there leaves no
  // root behind.
  EXPECT_EQ(bytes_of(library + ".roots.json"), "<missing>");
}

// The fingerprints are worked out while the library is written; a failed write leaves them
// unwritten, or the next reindex would take the documents for read.
TEST_F(ZephIngest, FailedSaveWritesNoFingerprints) {
  const std::string plan = doc("plan.md", "# Plan\n");
  std::filesystem::create_directories(library + ".tmp/in the way");  // the save cannot clear it
  const OpResult result = attempt("ingest", Json{{"paths", Json::array({plan})}});
  // The save runs on another thread; its error is collected before the side file would be
  // replaced.
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("cannot remove the stale temporary file")) << result.error();
  EXPECT_EQ(bytes_of(library), "<missing>");
  EXPECT_EQ(bytes_of(library + ".fingerprints.json"), "<missing>");
}

// Many documents (more than are read ahead at a time) read on several threads while the graph
// takes the ones read before make the same library, the same replies and the same fingerprints
// as one thread reading each stretch only when it is taken; so do the paths that cannot be read
// among them, and a path repeated in a later stretch.
TEST_F(ZephIngest, ReadingOnSeveralThreadsChangesNothing) {
  std::vector<std::string> paths;
  for (int i = 0; i < 700; ++i) {
    // These two land in the middle of the first stretch of 512, so the reads after them must still
    // reach the right paths.
    if (i == 300) {
      std::filesystem::create_directories(dir.file("root/folder.md"));
      paths.push_back("zeph://r/folder.md");  // a folder: stat succeeds, reading fails
      paths.push_back("zeph://r/gone.md");
    }
    std::string text = "---\ntitle: Note " + std::to_string(i) + "\ntags: [t" + std::to_string(i % 7) + ", shared]\n";
    if (i % 3 == 0) text += "category: c" + std::to_string(i % 4) + "\n";
    // Links lead to documents far off in the list: note 40 names Note 525, since 40 * 13 + 5 =
    // 525, which lies in the second stretch. Such a link can be resolved only after both stretches
    // are taken.
    text += "---\n# Heading " + std::to_string(i) + "\nSee [[Note " + std::to_string((i * 13 + 5) % 700) +
            "]] and [[missing " + std::to_string(i % 9) + "]] and [x](n" + std::to_string((i + 1) % 700) + ".md).\n";
    paths.push_back(doc("f" + std::to_string(i % 11) + "/n" + std::to_string(i) + ".md", text));
  }
  dir.write("root/bad.md", "not \xFF UTF-8\n");
  paths.push_back("zeph://r/bad.md");
  paths.push_back("zeph://r/not there.md");
  paths.push_back(paths[3]);

  struct Outcome {
    Json first, forced, load, rows;
    std::string fingerprints;
  };
  const auto run = [&](std::size_t threads) {
    // The call returns the former limit, which is put back at the end so that later tests run as
    // before.
    const std::size_t before = limit_parallel_threads(threads);
    // The empty suffix stands for the library itself. Both runs thus start from nothing but use
    // the same document files, whose times and sizes give equal fingerprints.
    for (const char* suffix : {"", ".roots.json", ".fingerprints.json"}) std::filesystem::remove(library + suffix);
    Outcome outcome;
    outcome.first = ingest(paths);
    // Each occurrence of the repeated path has its own place in the reads, which matters because
    // taking a document moves its statements out.
    outcome.forced = ingest({paths[1], paths[2], paths[1]}, true);
    outcome.load = call("load");
    outcome.rows = library_rows();
    outcome.fingerprints = bytes_of(library + ".fingerprints.json");
    limit_parallel_threads(before);
    return outcome;
  };
  const Outcome alone = run(1);
  const Outcome shared = run(6);
  // The list has 705 paths: 700 notes, four that cannot be read as text and one repeat. The four
  // count as added like the rest; only the repeat is skipped.
  EXPECT_EQ(alone.first.at("added"), 704);
  EXPECT_EQ(shared.first, alone.first);
  EXPECT_EQ(shared.forced, alone.forced);
  EXPECT_EQ(shared.load, alone.load);
  EXPECT_EQ(shared.rows, alone.rows);
  EXPECT_EQ(shared.fingerprints, alone.fingerprints);
}

}  // namespace
}  // namespace zeph
