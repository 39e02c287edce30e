// tension, migrate, merge, library, library_touch, reset and locate_root through native_dispatch.
#include <filesystem>

#include <gtest/gtest.h>

#include "ingest/graph.h"
#include "ingest/library_file.h"
#include "ops/library_identity.h"
#include "ops/tension.h"
#include "runel/statement.h"
#include "testing/engine_fixture.h"

namespace zeph {
namespace {

// graph() loads the library file itself, so tests can check what was written and not just what an
// operation replied.
class ZephLibraryOps : public testing::EngineTest {
 protected:
  Graph graph() { return load_graph(library).value(); }
};

TEST_F(ZephLibraryOps, TensionIdsDoNotDependOnSideOrder) {
  // The same conflict marked from either side must give one id, or it would be stored twice.
  EXPECT_EQ(tension_id("x", "y", "contradicts"), tension_id("y", "x", "contradicts"));
  EXPECT_NE(tension_id("x", "y", "contradicts"), tension_id("x", "y", "supports"));
  // One side is a prefix of the other here, so the symmetry is also checked for names that begin
  // alike.
  EXPECT_EQ(tension_id("ab", "a", "k"), tension_id("a", "ab", "k"));

  const Json first = call("tension", Json{{"op", "mark"}, {"a", "x"}, {"b", "y"}});
  // Sides swapped and kind empty, yet the id matches the first mark: an empty kind counts as
  // "contradicts".
  const Json second = call("tension", Json{{"op", "mark"}, {"a", "y"}, {"b", "x"}, {"kind", ""}});
  EXPECT_EQ(first.at("id"), second.at("id"));
  EXPECT_EQ(second,
            Json({{"a", "y"}, {"b", "x"}, {"id", first.at("id")}, {"kind", "contradicts"}, {"status", "unresolved"}}));
  const Json listed = call("tension").at("tensions");
  // The second mark replaced the first, and the sides are listed as last given.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("a"), "y");
  EXPECT_EQ(listed[0].at("note"), "");
}

TEST_F(ZephLibraryOps, TensionSidesAreStoredExactlyAndLinkTheirDocuments) {
  // Brackets, quotes and a double space also have a meaning in statement text, so the name must
  // come back exactly as it went in.
  const std::string odd = doc("odd [draft] \"x\"  two.md", "# Odd\n");
  const std::string plain = doc("plain.md", "# Plain\n");
  ingest({odd, plain});
  const Json mark = call("tension", Json{{"op", "mark"}, {"a", odd}, {"b", plain}, {"note", "why -> \"this\""}});
  const Json listed = call("tension").at("tensions");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].at("a"), odd);
  EXPECT_EQ(listed[0].at("note"), "why -> \"this\"");
  const Graph g = graph();
  std::size_t in_tension = 0;
  // Adds the comparison as 0 or 1; value() gives "" for an edge with no action.
  for (const Edge& edge : g.edges) in_tension += edge.modifiers.value("action", "") == "in_tension";
  EXPECT_EQ(in_tension, 2u);

  // An empty resolved_by still resolves the tension and is not echoed in the reply.
  EXPECT_EQ(call("tension", Json{{"op", "resolve"}, {"id", mark.at("id")}, {"resolved_by", ""}}),
            Json({{"id", mark.at("id")}, {"resolved", true}}));
  EXPECT_EQ(call("tension").at("tensions"), Json::array());
  // Resolved tensions are left out of the plain list and appear with `all`.
  const Json all = call("tension", Json{{"all", true}}).at("tensions");
  EXPECT_EQ(all[0].at("status"), "resolved");
  // An unknown id gives an ordinary reply with a reason, not a failed call.
  EXPECT_EQ(call("tension", Json{{"op", "resolve"}, {"id", "tension_none"}}),
            Json({{"reason", "not found"}, {"resolved", false}}));
  EXPECT_EQ(call("tension", Json{{"op", "delete"}, {"id", mark.at("id")}}),
            Json({{"deleted", true}, {"id", mark.at("id")}}));
  // Operation names are case-sensitive: "Delete" falls back to listing, and the list is empty
  // because the call before removed the tension.
  EXPECT_EQ(call("tension", Json{{"op", "Delete"}, {"id", mark.at("id")}}), Json({{"tensions", Json::array()}}));
  // Deleting must take the linking edges along, not just the tension's own record.
  for (const Edge& edge : graph().edges) EXPECT_NE(edge.modifiers.value("action", ""), "in_tension");
}

TEST_F(ZephLibraryOps, MigrateRewritesAbsolutePathsOnceAndIsIdempotent) {
  const std::string absolute = root_folder + "/sub/a.md";
  dir.write("root/sub/a.md", "# A\n");
  dir.write("root/b.md", "See [[a]].\n");
  call("ingest", Json{{"root", root_folder}, {"paths", {absolute, root_folder + "/b.md"}}, {"env", Json::object()}});
  // Only side b is a path below the root; "elsewhere" must pass through the migration unchanged.
  call("tension", Json{{"op", "mark"}, {"a", "elsewhere"}, {"b", absolute}});
  const Json mapping = {{"mapping",
                         {{{"from", root_folder + "/"}, {"to", "zeph://r/"}},
                          {{"from", "/x"}, {"to", "/absolute"}},
                          {{"from", "/y"}, {"to", "zeph://"}}}}};
  const Json first = call("migrate", mapping);
  // The two documents are a.md and b.md; the single root and the single tension also held the old
  // path.
  EXPECT_EQ(first.at("docs"), 2);
  EXPECT_EQ(first.at("roots"), 1);
  EXPECT_EQ(first.at("tensions"), 1);
  EXPECT_FALSE(first.contains("noop"));
  Json docs = call("load").at("docs");
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].at("path"), "zeph://r/b.md");
  // Links between documents are rewritten along with the paths they point to.
  EXPECT_EQ(docs[0].at("links"), Json::array({"zeph://r/sub/a.md"}));
  EXPECT_EQ(docs[1].at("folder"), "zeph://r/sub");
  // The root is listed without the trailing slash that the mapping's target has.
  EXPECT_EQ(call("roots").at("roots"), Json::array({"zeph://r"}));
  const Json tension = call("tension").at("tensions")[0];
  EXPECT_EQ(tension.at("b"), "zeph://r/sub/a.md");
  // A tension's id is derived from its sides, so a renamed side needs a new id; otherwise marking
  // the same pair again would not find it.
  EXPECT_EQ(tension.at("id"), tension_id("elsewhere", "zeph://r/sub/a.md", "contradicts"));
  EXPECT_TRUE(graph().nodes.contains(node_key("folder_zeph_r_sub")));

  const std::string before = bytes_of(library);
  // No old prefix is left, so the second run counts zero throughout, and the bytes compared next
  // show the file unchanged.
  EXPECT_EQ(call("migrate", mapping), Json({{"docs", 0}, {"edges", 0}, {"noop", true}, {"roots", 0}, {"tensions", 0}}));
  EXPECT_EQ(bytes_of(library), before);
  // A request without a mapping is a no-op, not an error.
  EXPECT_EQ(call("migrate", Json::object()).at("noop"), true);
}

class ZephMerge : public ZephLibraryOps {
 protected:
  std::string incoming = dir.file("incoming.orrery");

  // Adds to whatever the file already holds, and starts from an empty graph when it does not
  // exist. Tests pick created_at to make one side's edges newer than the other's.
  void save(const std::string& file, std::string_view statements, double created_at) {
    Graph g = load_graph(file).value();
    apply_statements(g, statements, created_at);
    ASSERT_TRUE(save_graph(g, file).ok());
  }
  Json merge() { return call("merge", Json{{"incoming", incoming}}); }
};

TEST_F(ZephMerge, RefusesAFileThatIsNotALibraryAndLeavesTheLibraryAlone) {
  save(library, "[doc_a] -> [folder_a] ::mod(action=\"located_in\")", 100);
  const std::string before = bytes_of(library);
  std::string noise(8192, '\0');
  // Bytes computed from the index, so the noise is the same on each run and a failure can be
  // repeated.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  dir.write("incoming.orrery", noise);
  const OpResult result = attempt("merge", Json{{"incoming", incoming}});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("merge refused incoming: ")) << result.error();
  // The refusal has to come before any write to the library.
  EXPECT_EQ(bytes_of(library), before);
}

TEST_F(ZephMerge, NewestLocatedInWins) {
  save(library, "[doc_a] -> [folder_a] ::mod(action=\"located_in\")", 100);
  // 200 is newer than 100, so folder_b takes the place of folder_a, which counts as one added and
  // one superseded edge.
  save(incoming, "[doc_a] -> [folder_b] ::mod(action=\"located_in\")", 200);
  // folder_b arrives bare with its edge and has nothing to enrich.
  EXPECT_EQ(merge(), Json({{"added_edges", 1},
                           {"added_nodes", 0},
                           {"enriched_nodes", 0},
                           {"stale_skipped", 0},
                           {"superseded_edges", 1}}));
  const Graph g = graph();
  EXPECT_EQ(current_edge(g, "doc_a", "folder_a"), nullptr);
  ASSERT_NE(current_edge(g, "doc_a", "folder_b"), nullptr);

  // An older incoming edge is dropped.
  std::filesystem::remove(incoming);
  // 150 lies behind the 200 now in the library. The incoming file was removed first because save()
  // adds to what is there, and the folder_b edge would otherwise come along.
  save(incoming, "[doc_a] -> [folder_c] ::mod(action=\"located_in\")", 150);
  EXPECT_EQ(merge().at("stale_skipped"), 1);
  EXPECT_EQ(current_edge(graph(), "doc_a", "folder_c"), nullptr);
}

// Identity keys take names as stored, conflicts compare them in normal form.
TEST_F(ZephMerge, SameTargetInOtherLetterCaseIsNoConflict) {
  save(library, "[doc_a] -> [folder_A] ::mod(action=\"located_in\")", 100);
  // 50 is older than 100, so a conflict would show as stale_skipped 1. The stored spellings
  // differ, so the edge is new, but both name the same target in normal form, so nothing is
  // superseded.
  save(incoming, "[doc_a] -> [FOLDER_a] ::mod(action=\"located_in\")", 50);
  EXPECT_EQ(merge(), Json({{"added_edges", 1},
                           {"added_nodes", 0},
                           {"enriched_nodes", 0},
                           {"stale_skipped", 0},
                           {"superseded_edges", 0}}));
  EXPECT_NE(current_edge(graph(), "doc_a", "folder_a"), nullptr);
}

TEST_F(ZephMerge, IdentityKeysSkipKnownEdgesAndNodesAreEnriched) {
  save(library, "[a] -> [b] ::mod(action=\"links_to\", status=\"1\", confidence=\"0.3\")", 1);
  Graph other;
  EdgeValues values;
  values.confidence = 0.9;
  // Status is the number 1 here and the text "1" in the library, and the confidence differs as
  // well, yet the edge counts as known and is not added.
  values.modifiers = Json{{"action", "links_to"}, {"status", 1}};
  add_edge(other, "a", "b", values);
  // Gives only node a something the library lacks, hence one enriched node.
  set_node_properties(other, "a", std::nullopt, Json{{"kind", "new"}});
  ASSERT_TRUE(save_graph(other, incoming).ok());
  EXPECT_EQ(merge(), Json({{"added_edges", 0},
                           {"added_nodes", 0},
                           {"enriched_nodes", 1},
                           {"stale_skipped", 0},
                           {"superseded_edges", 0}}));
  EXPECT_EQ(graph().nodes.at("a").metadata.at("kind"), "new");
  // A merge without an incoming file adds nothing and still succeeds.
  EXPECT_EQ(call("merge", Json::object()).at("added_edges"), 0);
}

TEST_F(ZephMerge, MergedCopyReportsTheEarlierLibraryAsPrimary) {
  save(library, "[library_bbbb] -> [library_bbbb] ::mod(action=\"intrinsic_properties\", created_at_s=\"x\")", 1);
  Graph local = graph();
  // The order of library nodes reads a numeric created_at, so it is set directly on the node that
  // the statement made.
  local.nodes.at("library_bbbb").metadata["created_at"] = 200.0;
  ASSERT_TRUE(save_graph(local, library).ok());
  Graph other;
  // 100 is earlier than 200, so after the merge the incoming node becomes the primary and the
  // local one an alias.
  set_node_properties(other, "library_aaaa", std::string("Library"), Json{{"created_at", 100.0}, {"kind", "library"}});
  ASSERT_TRUE(save_graph(other, incoming).ok());
  merge();
  const Json summary = call("library");
  EXPECT_EQ(summary.at("library").at("id"), "aaaa");
  EXPECT_EQ(summary.at("aliases"), Json::array({"bbbb"}));
}

TEST_F(ZephLibraryOps, LibraryTouchGenerations) {
  EXPECT_EQ(
      call("library"),
      Json(
          {{"accounts", Json::array()}, {"aliases", Json::array()}, {"devices", Json::array()}, {"library", nullptr}}));
  // A plain read of a missing library must not create the file.
  EXPECT_FALSE(std::filesystem::exists(library));
  const Json device = {{"id", "dev1"}, {"platform", "linux"}};
  const struct {
    Json generation;
    Json stored;
  } generations[] = {{3, 3}, {3.0, nullptr}, {-2, -2}, {"4", nullptr}, {Json(18446744073709551615ull), nullptr}};
  std::int64_t rounds = 0;
  for (const auto& test : generations) {
    const Json summary = call("library_touch", Json{{"device", device},
                                                    {"account", {{"uid", "u1"}, {"handle", "me"}}},
                                                    {"generation", test.generation},
                                                    {"action", "push"}});
    ++rounds;
    ASSERT_EQ(summary.at("accounts").size(), 1u);
    const Json& account = summary.at("accounts")[0];
    EXPECT_EQ(account.at("last_generation"), test.stored) << test.generation;
    // The same account and device are touched in each pass, so both counters rise together from 1
    // to 5, even when the generation is rejected.
    EXPECT_EQ(account.at("rounds"), rounds);
    EXPECT_EQ(account.at("last_device"), "dev1");
    EXPECT_EQ(summary.at("devices")[0].at("rounds"), rounds);
    // Set when the first pass made the library node; later passes find that node and leave it.
    EXPECT_EQ(summary.at("library").at("created_device"), "dev1");
    EXPECT_EQ(summary.at("library").at("id").get<std::string>().size(), 32u);
  }
  const Json without_device = call("library_touch", Json{{"account", {{"uid", "u1"}}}});
  // The edge was rebuilt without a device or handle, so the values from earlier touches are gone
  // from the summary.
  EXPECT_EQ(without_device.at("accounts")[0].at("last_device"), nullptr);
  EXPECT_EQ(without_device.at("accounts")[0].at("handle"), nullptr);
  // A numeric uid is skipped, so the list still holds just u1.
  EXPECT_EQ(call("library_touch", Json{{"account", {{"uid", 5}}}}).at("accounts").size(), 1u);
  // The node keeps the handle that the edge lost, because node properties are written only when a
  // handle is given.
  EXPECT_EQ(graph().nodes.at("account_u1").metadata, Json({{"handle", "me"}, {"kind", "account"}}));
}

TEST_F(ZephLibraryOps, LibraryEnsureWritesOnlyWhenSomethingIsNew) {
  // The text "true" does not count as true, so this stays a read and no file appears.
  call("library", Json{{"ensure", "true"}});
  EXPECT_FALSE(std::filesystem::exists(library));
  Json summary = call("library", Json{{"ensure", true}});
  EXPECT_FALSE(summary.at("library").is_null());
  EXPECT_EQ(summary.at("library").at("created_device"), nullptr);
  // The library exists but the device is new to it, so this call links it and writes, with rounds
  // starting at 1.
  summary = call("library", Json{{"ensure", true}, {"device", {{"id", "d"}}}});
  EXPECT_EQ(summary.at("devices")[0].at("rounds"), 1);
  const std::string before = bytes_of(library);
  summary = call("library", Json{{"ensure", true}, {"device", {{"id", "d"}}}});
  // Still 1: asking again for a linked device is a read and does not count as another round.
  EXPECT_EQ(summary.at("devices")[0].at("rounds"), 1);
  EXPECT_EQ(bytes_of(library), before);
}

TEST_F(ZephLibraryOps, ResetTwice) {
  ingest({doc("a.md", "# A\n")});
  ASSERT_TRUE(std::filesystem::exists(library + ".fingerprints.json"));
  EXPECT_EQ(call("reset"), Json({{"backup", library + ".pre-reset"}, {"reset", true}}));
  EXPECT_FALSE(std::filesystem::exists(library));
  EXPECT_FALSE(std::filesystem::exists(library + ".fingerprints.json"));
  const std::string backup = bytes_of(library + ".pre-reset");
  // Plants a leftover fingerprint file with no library beside it, to show that a second reset
  // clears it as well.
  dir.write("lib.orrery.fingerprints.json", "{}");
  // With no library there is nothing to back up, so the name is empty and the earlier backup must
  // survive untouched.
  EXPECT_EQ(call("reset"), Json({{"backup", ""}, {"reset", true}}));
  EXPECT_EQ(bytes_of(library + ".pre-reset"), backup);
  EXPECT_FALSE(std::filesystem::exists(library + ".fingerprints.json"));
  EXPECT_EQ(call("load").at("docs"), Json::array());
}

class ZephLocateRoot : public ZephLibraryOps {
 protected:
  void SetUp() override {
    ZephLibraryOps::SetUp();
    // Ten documents make each matching file worth 0.1 of the ratio.
    for (int i = 0; i < 10; ++i) docs.push_back(doc("n" + std::to_string(i) + ".md", "# N" + std::to_string(i) + "\n"));
    ingest(docs);
  }
  // A sibling folder holding `count` of the ten documents under their names.
  void sibling(const std::string& name, int count) {
    // The text differs from the originals, so such a folder can match by file name but not by
    // content.
    for (int i = 0; i < count; ++i) dir.write(name + "/n" + std::to_string(i) + ".md", "other\n");
  }
  std::vector<std::string> docs;
};

TEST_F(ZephLocateRoot, ThresholdsAndCandidates) {
  sibling("b95", 10);  // 1.0
  sibling("c90", 9);
  sibling("d50", 5);
  const Json reply = call("locate_root", Json{{"root", "zeph://r//"}});
  EXPECT_EQ(reply.at("ratio"), 1.0);
  std::vector<std::string> matches = reply.at("matches");
  // Sorted because the test does not depend on the order in which folders are found.
  std::sort(matches.begin(), matches.end());
  // Ratios of 1.0 and 0.9 are accepted and 0.5 is not.
  EXPECT_EQ(matches, (std::vector<std::string>{dir.file("b95"), dir.file("c90")}));

  // A named candidate gets its ratio reported even when it is too low to match: 5 of 10 files give
  // 0.5.
  EXPECT_EQ(call("locate_root", Json{{"root", "zeph://r"}, {"candidate", dir.file("d50")}}),
            Json({{"matches", Json::array()}, {"ratio", 0.5}}));
  // A root with no documents in the library gives 0.0 and no division by zero.
  EXPECT_EQ(call("locate_root", Json{{"root", "zeph://none"}, {"candidate", dir.file("d50")}}),
            Json({{"matches", Json::array()}, {"ratio", 0.0}}));
  // Null stands for a request without the key. "///" has nothing left once its slashes are
  // trimmed, so it counts as missing too.
  for (const Json& root : {Json(nullptr), Json(5), Json(""), Json("///")}) {
    const OpResult result = attempt("locate_root", root.is_null() ? Json::object() : Json{{"root", root}});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "locate_root: missing root");
  }
}

TEST_F(ZephLocateRoot, RenamedFilesMatchByFingerprintOrId) {
  // A copy keeps the modification time and size of the original.
  std::filesystem::create_directories(dir.file("moved"));
  // The new names share nothing with n0.md to n9.md, so a match by file name is ruled out.
  for (int i = 0; i < 10; ++i)
    std::filesystem::copy_file(root_folder + "/n" + std::to_string(i) + ".md",
                               dir.file("moved/renamed" + std::to_string(i) + ".md"),
                               std::filesystem::copy_options::none);
  // copy_file does not promise to carry the modification time over, so it is set from the original
  // by hand.
  for (int i = 0; i < 10; ++i)
    std::filesystem::last_write_time(dir.file("moved/renamed" + std::to_string(i) + ".md"),
                                     std::filesystem::last_write_time(root_folder + "/n" + std::to_string(i) + ".md"));
  EXPECT_EQ(call("locate_root", Json{{"root", "zeph://r"}, {"candidate", dir.file("moved")}}).at("ratio"), 1.0);
}

}  // namespace
}  // namespace zeph
