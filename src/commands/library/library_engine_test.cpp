// The commands against the built-in engine, on temporary libraries.
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/library/archive_commands.h"
#include "commands/library/library_commands.h"
#include "commands/library/library_testing.h"
#include "commands/library/zeph_bridge.h"

namespace kova::library {
namespace {

using nlohmann::json;
using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;

// Sorts the paths so that tests don't depend on the order in which the engine lists documents. A
// failed reply is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and then yields an empty list.
std::vector<std::string> doc_paths(const Fallible<std::string>& reply) {
  EXPECT_TRUE(reply.ok()) << reply.error();
  std::vector<std::string> paths;
  if (!reply.ok()) return paths;
  const json parsed = json::parse(reply.value());
  for (const json& doc : parsed["docs"]) paths.push_back(doc["path"]);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Skips the command layer and writes the request itself, so `root` is sent in every call, unlike
// in ingest_request.
Fallible<std::string> ingest(const std::vector<std::string>& paths, const std::string& root) {
  return zeph_bridge("zeph", "ingest", json{{"paths", paths}, {"root", root}}.dump(), builtin_engine());
}

// Follows one document out of the library and back, with a second one as a witness that must stay
// listed throughout.
TEST(LibraryWithEngine, ArchivedDocumentReturnsToTheLibrary) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  write_file_bytes(notes + "/a.md", "# A\n");
  write_file_bytes(notes + "/b.md", "# B\n");
  ASSERT_EQ(doc_paths(ingest({notes + "/a.md", notes + "/b.md"}, notes)),
            (std::vector<std::string>{notes + "/a.md", notes + "/b.md"}));

  const shell::Answer archived = archive_file(notes + "/a.md", engine_bridge());
  ASSERT_TRUE(archived.ok) << archived.error;
  // The answer's value is a JSON string that itself holds JSON text, so it is taken out as text
  // and parsed again.
  EXPECT_EQ(json::parse(archived.value.get<std::string>())["removed"], 1);
  EXPECT_EQ(doc_paths(zeph_bridge("zeph", "load", std::nullopt)), (std::vector<std::string>{notes + "/b.md"}));

  const shell::Answer restored = unarchive_file(notes + "/a.md", engine_bridge());
  ASSERT_TRUE(restored.ok) << restored.error;
  // The restore reply lists just the returned document; the load after it shows that the library
  // holds both again.
  EXPECT_EQ(doc_paths(Fallible<std::string>::good(restored.value.get<std::string>())),
            (std::vector<std::string>{notes + "/a.md"}));
  EXPECT_EQ(doc_paths(zeph_bridge("zeph", "load", std::nullopt)),
            (std::vector<std::string>{notes + "/a.md", notes + "/b.md"}));
}

// Builds two libraries by switching the override variable between ingests: b.md goes into
// remote.orrery and a.md into the default library. Merging the first into the second must then
// list both.
TEST(LibraryWithEngine, MergeReadsAnIncomingLibraryUnderAChartedRoot) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  write_file_bytes(notes + "/a.md", "# A\n");
  write_file_bytes(notes + "/b.md", "# B\n");
  // The incoming library, kept inside the charted folder.
  home.env.set("KOVA_ZEPH_ORRERY_LIB", notes + "/remote.orrery");
  ASSERT_TRUE(ingest({notes + "/b.md"}, notes).ok());
  // Has to be cleared before the next ingest, or a.md would land in the incoming library too and
  // the merge would read the file it writes to.
  home.env.set("KOVA_ZEPH_ORRERY_LIB", std::nullopt);

  ASSERT_TRUE(ingest({notes + "/a.md"}, notes).ok());
  // dump() adds the quotes and escapes the path, giving the same template that merge_request
  // produces.
  const auto merged = zeph_bridge("zeph", "merge", "{\"incoming\": " + json(notes + "/remote.orrery").dump() + "}");
  ASSERT_TRUE(merged.ok()) << merged.error();
  const json counts = json::parse(merged.value());
  // The document may count as a new node or as an enrichment of a known one, so only the sum is
  // checked.
  EXPECT_GT(counts["added_nodes"].get<int>() + counts["enriched_nodes"].get<int>(), 0) << merged.value();
  EXPECT_EQ(doc_paths(zeph_bridge("zeph", "load", std::nullopt)),
            (std::vector<std::string>{notes + "/a.md", notes + "/b.md"}));
}

// An unchanged folder must leave the library and its fingerprint file alone, both in content and
// in modification time.
TEST(LibraryWithEngine, ReindexRightAfterAnIngestFindsNothingToDo) {
  LibraryHome home;
  const std::string notes = home / "Notes";
  std::vector<std::string> paths;
  // Spreads 60 notes over sub0 to sub2, 20 in each, and links them in a ring: note 4 lies in sub1
  // and points to note 5, and note 59 points back to note 0.
  for (int i = 0; i < 60; ++i) {
    paths.push_back(fmt::format("{}/sub{}/note {}.md", notes, i % 3, i));
    write_file_bytes(paths.back(), fmt::format("# Note {}\n\nSee [[note {}]].\n", i, (i + 1) % 60));
  }
  // The root carries a trailing slash here, unlike in the tests above.
  ASSERT_EQ(doc_paths(ingest(paths, notes + "/")).size(), 60u);

  const std::string library = home.library_file();
  const auto written = [&] {
    return std::vector<std::string>{read_file_bytes(library), read_file_bytes(library + ".fingerprints.json")};
  };
  const auto times = [&] {
    return std::vector{std::filesystem::last_write_time(library),
                       std::filesystem::last_write_time(library + ".fingerprints.json")};
  };
  const auto files_before = written();
  const auto times_before = times();
  const auto reindexed = zeph_bridge("zeph", "reindex", std::nullopt);
  ASSERT_TRUE(reindexed.ok()) << reindexed.error();
  const json reply = json::parse(reindexed.value());
  EXPECT_EQ(reply["added"], 0);
  EXPECT_EQ(reply["removed"], 0);
  EXPECT_EQ(reply["docs"], json::parse(zeph_bridge("zeph", "load", std::nullopt).value())["docs"]);
  // Equal bytes alone would miss a rewrite with the same content, so the times are compared as
  // well. The load above ran before this check and must not write either.
  EXPECT_EQ(times(), times_before);
  EXPECT_EQ(written(), files_before);
}

}  // namespace
}  // namespace kova::library
