#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "ops/fingerprints.h"
#include "portable/parallel_work.h"
#include "testing/engine_fixture.h"

namespace zeph {
namespace {

using testing::ProgressCall;

class ZephReindex : public testing::EngineTest {
 protected:
  // Compared along with the bytes, since a file rewritten with identical content would differ only
  // in its time.
  std::filesystem::file_time_type stamp(const std::string& path) { return std::filesystem::last_write_time(path); }

  // Gives a null Json when the reply lists no such path, so a test can check for absence with
  // is_null.
  Json doc_entry(const Json& reply, const std::string& path) {
    for (const Json& entry : reply.at("docs")) {
      if (entry.at("path") == path) return entry;
    }
    return nullptr;
  }
};

TEST_F(ZephReindex, EmptyLibraryWritesNothing) {
  EXPECT_EQ(call("reindex"), Json::parse(R"({"added":0,"docs":[],"removed":0,"roots":[]})"));
  EXPECT_EQ(testing::progress_calls(), (std::vector<ProgressCall>{{"reindex", 0, 0}}));
  // With no roots, documents or stored entries, the fresh and stored counts are both zero, so the
  // plan holds no fingerprints to write and neither file is created.
  EXPECT_FALSE(std::filesystem::exists(library));
  EXPECT_FALSE(std::filesystem::exists(library + ".fingerprints.json"));
}

TEST_F(ZephReindex, RightAfterIngestReadsAndWritesNothing) {
  const std::string a = doc("a.md", "# A\n");
  const std::string b = doc("sub/b.md", "# B\n");
  const Json ingested = ingest({a, b});
  // An ingest marks its fingerprints with "i:". Reindex compares them without the mark, and the
  // runs below would read both documents again if it did not.
  EXPECT_TRUE(read_fingerprints(library).at(a).starts_with("i:"));

  const std::string library_bytes = bytes_of(library);
  const std::string fingerprint_bytes = bytes_of(library + ".fingerprints.json");
  const auto library_time = stamp(library);
  const auto fingerprint_time = stamp(library + ".fingerprints.json");
  // The second pass shows that the first quiet run left nothing behind that would make the next
  // one work.
  for (int run = 0; run < 2; ++run) {
    testing::progress_calls().clear();
    Json reply = call("reindex");
    EXPECT_EQ(reply.at("added"), 0);
    EXPECT_EQ(reply.at("removed"), 0);
    EXPECT_EQ(reply.at("docs"), call("load").at("docs"));
    EXPECT_EQ(reply.at("docs").size(), 2u);
    EXPECT_EQ(testing::progress_calls(), (std::vector<ProgressCall>{{"reindex", 0, 0}})) << run;
    EXPECT_EQ(stamp(library), library_time);
    EXPECT_EQ(stamp(library + ".fingerprints.json"), fingerprint_time);
    EXPECT_EQ(bytes_of(library), library_bytes);
    EXPECT_EQ(bytes_of(library + ".fingerprints.json"), fingerprint_bytes);
  }
}

// The first side file is written as raw text because a Json object cannot hold the same key twice.
TEST_F(ZephReindex, SideFileEntriesCountAsAMapOfPaths) {
  const std::string a = doc("a.md", "# A\n");
  ingest({a});
  const std::string fingerprint = read_fingerprints(library).at(a);
  const std::string side_file = library + ".fingerprints.json";

  // A repeated path counts once, with its later value: nothing to read, nothing to write.
  dir.write("lib.orrery.fingerprints.json", "{\"" + a + "\":\"0:0\",\"" + a + "\":\"" + fingerprint + "\"}");
  const std::string repeated = bytes_of(side_file);
  testing::progress_calls().clear();
  EXPECT_EQ(call("reindex").at("added"), 0);
  EXPECT_EQ(testing::progress_calls(), (std::vector<ProgressCall>{{"reindex", 0, 0}}));
  // The second entry replaces the first without raising the stored count, so one fresh value meets
  // one stored value and the file is left as it is.
  EXPECT_EQ(bytes_of(side_file), repeated);

  // An entry of a path that no root lists and no document carries leaves the side file.
  dir.write("lib.orrery.fingerprints.json", Json{{a, fingerprint}, {"zeph://gone/b.md", "1:1"}}.dump());
  testing::progress_calls().clear();
  call("reindex");
  // The stray entry does not touch the graph, so no document is read, yet it does make the run
  // rewrite the side file.
  EXPECT_EQ(testing::progress_calls(), (std::vector<ProgressCall>{{"reindex", 0, 0}}));
  EXPECT_EQ(read_fingerprints(library), (FingerprintMap{{a, fingerprint}}));
}

TEST_F(ZephReindex, FileChangedSinceIngestIsReadAgainAndGetsAPlainFingerprint) {
  const std::string a = doc("a.md", "---\ntitle: A\n---\n");
  const std::string b = doc("b.md", "# B\n");
  ingest({a, b});
  const std::string untouched = read_fingerprints(library).at(b);
  doc("a.md", "---\ntitle: A changed\n---\n");

  testing::progress_calls().clear();
  Json reply = call("reindex");
  // The first call announces the total before any reading; the second comes because the last
  // document is always reported, though one is not a multiple of fifty.
  EXPECT_EQ(testing::progress_calls(), (std::vector<ProgressCall>{{"reindex", 0, 1}, {"reindex", 1, 1}}));
  EXPECT_EQ(doc_entry(reply, a).at("title"), "A changed");
  const FingerprintMap after = read_fingerprints(library);
  // The value computed by reindex replaces the marked one for the changed file, while the
  // unchanged file keeps its stored value, mark included.
  EXPECT_FALSE(after.at(a).starts_with("i:"));
  EXPECT_EQ(after.at(b), untouched);
}

TEST_F(ZephReindex, ANoOpRunKeepsTheCachedLibraryAndAChangingRunRefreshesIt) {
  const std::string a = doc("a.md", "---\ntitle: A\n---\n");
  ingest({a});
  const OpResult before = attempt("load");
  ASSERT_TRUE(before.ok()) << before.error();
  call("reindex");
  const OpResult after = attempt("load");
  // before is still held here, so an equal address cannot come from freed and reused memory.
  EXPECT_EQ(&after.reply(), &before.reply());  // the same cached reply: nothing was read again

  const std::string b = doc("b.md", "---\ntitle: B\n---\n");
  EXPECT_EQ(call("reindex").at("added"), 1);
  const Json docs = call("load").at("docs");
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[1].at("title"), "B");
}

TEST_F(ZephReindex, ARepeatedNoOpRunAnswersTheSameReplyUntilTheLibraryOrItsRootsChange) {
  const std::string a = doc("a.md", "---\ntitle: A\n---\n");
  ingest({a});
  const OpResult first = attempt("reindex");
  const OpResult second = attempt("reindex");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(&second.reply(), &first.reply());
  EXPECT_EQ(first.reply(),
            Json({{"added", 0}, {"docs", call("load").at("docs")}, {"removed", 0}, {"roots", {"zeph://r"}}}));

  // The kept quiet reply is tied to both the load reply and the list of roots, so a new root must
  // lead to a new reply even with the same documents.
  call("ingest", Json{{"root", "zeph://other"}});  // one more root, the same documents
  const OpResult rooted = attempt("reindex");
  EXPECT_NE(&rooted.reply(), &first.reply());
  EXPECT_EQ(rooted.reply().at("roots"), Json::array({"zeph://other", "zeph://r"}));

  doc("a.md", "---\ntitle: A again\n---\n");
  // This run changes the graph and so bypasses the kept quiet reply; the next one finds nothing to
  // do and builds a new reply, which the last line then gets again.
  call("reindex");  // reads the changed file
  const OpResult changed = attempt("reindex");
  EXPECT_NE(&changed.reply(), &rooted.reply());
  EXPECT_EQ(changed.reply().at("docs")[0].at("title"), "A again");
  EXPECT_EQ(&attempt("reindex").reply(), &changed.reply());
}

// Every reindex answers the list a load of the same library gives, shared with it, not copied.
TEST_F(ZephReindex, RepliesShareTheLoadsList) {
  const std::string a = doc("a.md", "# A\n");
  ingest({a});
  // The first pass takes the path with nothing to do, the second the one that rewrites the
  // library; both must hand out the load's list.
  for (const bool changing : {false, true}) {
    if (changing) doc("b.md", "# B\n");
    const OpResult reindexed = attempt("reindex");
    ASSERT_TRUE(reindexed.ok()) << reindexed.error();
    const OpResult load = attempt("load");
    ASSERT_NE(reindexed.shared_key(), nullptr);
    // Comparing addresses proves sharing, where comparing values would also accept a copy.
    EXPECT_EQ(reindexed.shared_value().get(), &load.reply().at("docs")) << changing;
    EXPECT_EQ(
        reindexed.reply(),
        Json(
            {{"added", changing ? 1 : 0}, {"docs", load.reply().at("docs")}, {"removed", 0}, {"roots", {"zeph://r"}}}));
  }
}

TEST_F(ZephReindex, ProgressAfterEveryFiftyAndTheLast) {
  // At 100 the last document is also a fiftieth and must be reported once, not twice; at 120 the
  // last report falls between two steps.
  const struct {
    int documents;
    std::vector<std::uint64_t> done;
  } cases[] = {{100, {0, 50, 100}}, {120, {0, 50, 100, 120}}};
  // Registers the root without naming documents, so that reindex itself has to find the files.
  call("ingest", Json{{"root", "zeph://r"}});
  for (const auto& test : cases) {
    for (int i = 0; i < test.documents; ++i)
      doc(std::to_string(test.documents) + "/n" + std::to_string(i) + ".md", "x\n");
    testing::progress_calls().clear();
    call("reindex");
    std::vector<ProgressCall> expected;
    for (std::uint64_t done : test.done) expected.emplace_back("reindex", done, test.documents);
    EXPECT_EQ(testing::progress_calls(), expected) << test.documents;
    // Each case has a folder of its own, removed and reindexed here so that the next case starts
    // with no documents.
    std::filesystem::remove_all(root_folder + "/" + std::to_string(test.documents));
    call("reindex");
  }
}

TEST_F(ZephReindex, RenameInsideALiveRootCarriesOverrides) {
  const std::string a = doc("a.md", "---\ntags: own\n---\n# A\n");
  ingest({a});
  call("meta", Json{{"path", a},
                    {"add_tags", {"mine"}},
                    {"remove_tags", {"own"}},
                    {"category", "Work"},
                    {"confidence", 0.5},
                    {"add_aliases", {"Alpha"}}});
  call("reindex");
  // A rename keeps the file's size and modification time, so the new path has the fingerprint
  // stored for the vanished one, and that single match carries the overrides over.
  std::filesystem::rename(root_folder + "/a.md", root_folder + "/renamed.md");
  Json reply = call("reindex");
  // A rename is counted as one document added and one removed.
  EXPECT_EQ(reply.at("added"), 1);
  EXPECT_EQ(reply.at("removed"), 1);
  const Json entry = doc_entry(reply, "zeph://r/renamed.md");
  ASSERT_FALSE(entry.is_null());
  // The file still says "own" in its front matter; its absence shows that the removed tag
  // travelled as well as the added one.
  EXPECT_EQ(entry.at("tags"), Json::array({"mine"}));
  EXPECT_EQ(entry.at("category"), "Work");
  EXPECT_EQ(entry.at("confidence"), 0.5);
  EXPECT_EQ(call("aliases", Json{{"path", "zeph://r/renamed.md"}}).at("aliases"), Json::array({"Alpha"}));
}

TEST_F(ZephReindex, SharedFingerprintsDecideWhetherOverridesTravel) {
  // Same content and the same stamp give the same fingerprint.
  const auto same_stamp = [&](const std::string& relative) {
    // One fixed time for all files, so that the fingerprints do not depend on when each file was
    // written.
    std::filesystem::last_write_time(root_folder + "/" + relative, std::filesystem::file_time_type{});
  };
  const std::string a = doc("a.md", "same\n");
  const std::string b = doc("b.md", "same\n");
  same_stamp("a.md");
  same_stamp("b.md");
  ingest({a, b});
  call("meta", Json{{"path", a}, {"add_tags", {"from_a"}}});
  call("reindex");

  // Two vanished documents with one fingerprint: the new file gets no overrides.
  std::filesystem::rename(root_folder + "/a.md", root_folder + "/c.md");
  std::filesystem::remove(root_folder + "/b.md");
  Json reply = call("reindex");
  // Two vanished documents are filed under this fingerprint, and overrides are taken only when
  // there is exactly one, so the tag from a.md is dropped.
  EXPECT_EQ(doc_entry(reply, "zeph://r/c.md").at("tags"), Json::array());

  // One vanished document and two new files with its fingerprint: both get its overrides.
  call("meta", Json{{"path", "zeph://r/c.md"}, {"add_tags", {"from_c"}}});
  call("reindex");
  std::filesystem::rename(root_folder + "/c.md", root_folder + "/d.md");
  doc("e.md", "same\n");
  // d.md kept its stamp through the rename; e.md is newly written and has to be given the same
  // one.
  same_stamp("e.md");
  reply = call("reindex");
  EXPECT_EQ(doc_entry(reply, "zeph://r/d.md").at("tags"), Json::array({"from_c"}));
  // A match is not used up by the first new file, so the second finds the same single vanished
  // document.
  EXPECT_EQ(doc_entry(reply, "zeph://r/e.md").at("tags"), Json::array({"from_c"}));
}

TEST_F(ZephReindex, DeletedRootKeepsItsDocuments) {
  const std::string a = doc("a.md", "# A\n");
  ingest({a});
  std::filesystem::remove_all(root_folder);
  Json reply = call("reindex");
  // A root whose folder is gone is not live, and documents are removed as vanished only below live
  // roots.
  EXPECT_EQ(reply.at("removed"), 0);
  EXPECT_EQ(reply.at("docs").size(), 1u);
  EXPECT_EQ(reply.at("roots"), Json::array({"zeph://r"}));
  // The document stays, but with no file there is no fresh fingerprint; zero fresh against one
  // stored makes the run write an empty side file.
  EXPECT_TRUE(read_fingerprints(library).empty());
}

TEST_F(ZephReindex, VanishedDocumentsGoAndSiblingFoldersStay) {
  const std::string a = doc("a.md", "# A\n");
  const std::string gone = doc("gone.md", "# Gone\n");
  dir.write("rootx/b.md", "# B\n");
  ingest({a, gone});
  // A document of a sibling folder whose name extends the root's, ingested by its own path.
  const Json sibling{{"paths", {"zeph://rx/b.md"}}, {"env", {{"r", root_folder}, {"rx", dir.file("rootx")}}}};
  ASSERT_TRUE(native_dispatch("ingest", library, sibling).ok());
  std::filesystem::remove(root_folder + "/gone.md");
  Json reply = call("reindex");
  EXPECT_EQ(reply.at("removed"), 1);
  EXPECT_TRUE(doc_entry(reply, gone).is_null());
  EXPECT_FALSE(doc_entry(reply, a).is_null());
  EXPECT_FALSE(doc_entry(reply, "zeph://rx/b.md").is_null());
}

TEST_F(ZephReindex, DocumentsUnderAFolderThatCannotBeListedAreKept) {
  const std::string a = doc("a.md", "# A\n");
  const std::string deep = doc("sub/deep.md", "# Deep\n");
  ingest({a, deep});
  call("meta", Json{{"path", deep}, {"add_tags", {"precious"}}});
  call("reindex");

  // With one descriptor left, the root opens but its sub-folder cannot be listed.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup returns the lowest free descriptor, which is closed again at once. If it is 5, the limit
  // becomes 6, which leaves exactly descriptor 5 to open.
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The result is examined only after the limit is restored, because a failed assertion in between
  // would leave the whole process short of descriptors.
  const OpResult result = native_dispatch("reindex", library, with_env(Json::object()));
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  ASSERT_TRUE(result.ok()) << result.error();
  // The sub-folder is recorded as unlisted, so a document missing from the listing below it is
  // treated as unknown, not as vanished.
  EXPECT_EQ(result.reply().at("removed"), 0);
  const Json entry = doc_entry(result.reply(), deep);
  ASSERT_FALSE(entry.is_null());
  EXPECT_EQ(entry.at("tags"), Json::array({"precious"}));
}

TEST_F(ZephReindex, LegacyRootGetsItsNodeAndPathlessDocumentsGo) {
  dir.write("lib.orrery.roots.json", R"(["zeph://r"])");
  doc("a.md", "# A\n");
  Json reply = call("reindex");
  EXPECT_EQ(reply.at("added"), 1);
  EXPECT_EQ(reply.at("roots"), Json::array({"zeph://r"}));
  // With the side file gone, the root can only come from the node that the reindex added to the
  // graph.
  std::filesystem::remove(library + ".roots.json");
  EXPECT_EQ(call("roots").at("roots"), Json::array({"zeph://r"}));
}

// A reindex that reads many changed and new documents on several threads makes the same library,
// reply and fingerprints as on one thread, the users' overrides included.
TEST_F(ZephReindex, ReadingOnSeveralThreadsChangesNothing) {
  // The text depends only on the number and the version: note 10 gets tag t0 and a link to Note 73
  // of the same version.
  const auto text = [](int i, const char* version) {
    return "---\ntitle: Note " + std::to_string(i) + " " + version + "\ntags: [t" + std::to_string(i % 5) +
           "]\n---\nSee [[Note " + std::to_string((i * 7 + 3) % 600) + " " + version + "]].\n";
  };
  const auto run = [&](std::size_t threads) {
    const std::size_t before = limit_parallel_threads(threads);
    // Each run starts without a library or side files, so the two outcomes differ only in the
    // number of threads.
    for (const char* suffix : {"", ".roots.json", ".fingerprints.json"}) std::filesystem::remove(library + suffix);
    std::vector<std::string> paths;
    for (int i = 0; i < 600; ++i)
      paths.push_back(doc("d" + std::to_string(i % 13) + "/n" + std::to_string(i) + ".md", text(i, "one")));
    ingest(paths);
    call("meta", Json{{"path", paths[10]}, {"add_tags", {"mine"}}, {"category", "Kept"}});
    for (int i = 0; i < 600; ++i)
      doc("d" + std::to_string(i % 13) + "/n" + std::to_string(i) + ".md", text(i, "two, longer"));
    // 600 changed and 100 new files make 700 to read, more than one read-ahead of 512, so the run
    // covers a full batch and a second one of 188.
    for (int i = 600; i < 700; ++i) doc("new/n" + std::to_string(i) + ".md", text(i, "new"));
    testing::progress_calls().clear();
    // Braced elements are evaluated from left to right, so the reindex has run before the rows and
    // the progress calls are taken.
    Json outcome = {
        {"reply", call("reindex")}, {"rows", library_rows()}, {"progress", testing::progress_calls().size()}};
    std::filesystem::remove_all(root_folder);
    std::filesystem::create_directories(root_folder);
    limit_parallel_threads(before);
    return outcome;
  };
  const Json alone = run(1);
  const Json shared = run(6);
  // Changed documents are read again but not counted as added. These fixed numbers also keep two
  // equally wrong runs from passing the comparison at the end.
  EXPECT_EQ(alone.at("reply").at("added"), 100);
  EXPECT_EQ(alone.at("reply").at("docs").size(), 700u);
  EXPECT_EQ(doc_entry(alone.at("reply"), "zeph://r/d10/n10.md").at("category"), "Kept");
  EXPECT_EQ(shared, alone);
}

}  // namespace
}  // namespace zeph
