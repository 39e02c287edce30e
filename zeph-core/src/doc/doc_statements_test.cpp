/*
 * Ingests small documents into an empty graph and checks the attributes of the node and the edges
 * that leave it. The fixture gives each test its own temporary folder and graph, and maps the root
 * "r1" to that folder for as long as the test runs. Its ingest helper writes the file, ingests it
 * by its stored path and returns the node name, which targets and attributes then use to look up
 * the results. The plain tests need no files: they cover node names and the list of link sources.
 */
#include "doc/doc_statements.h"

#include <gtest/gtest.h>

#include "ingest/names.h"
#include "portable/portable_path.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

using Items = std::vector<std::string>;

// The targets of the document's edges with the given action, in edge order.
Items targets(const Graph& graph, const std::string& doc, std::string_view action) {
  Items found;
  // Edges hold node names, so the source is compared with the name itself and not with its key. An
  // edge without an action reads as an empty one and matches no action asked for here.
  for (const Edge& edge : graph.edges) {
    if (edge.source == doc && edge.modifiers.value("action", "") == action) found.push_back(edge.target);
  }
  return found;
}

class ZephIngestDocument : public ::testing::Test {
 protected:
  void SetUp() override { set_portable_env({{"r1", dir.path()}}); }
  void TearDown() override { set_portable_env({}); }

  std::string ingest(std::string_view relative, std::string_view content, const std::optional<Json>& overrides = {}) {
    dir.write(relative, content);
    const std::string stored = "zeph://r1/" + std::string(relative);
    ingest_document(graph, stored, overrides);
    return doc_node_name(stored);
  }
  // Nodes are stored under a key derived from the name, hence node_key. A missing node throws, and
  // the reference ends with the node, so copy what is needed before removing it.
  const Json& attributes(const std::string& doc) { return graph.nodes.at(node_key(doc)).metadata; }

  kova::test_support::TempFolder dir;
  Graph graph;
};

// Rows without a usable last component, such as "notes/..", a bare drive, a root or an empty path,
// all get "Unknown" as their slug; the hash still tells them apart.
TEST(ZephDocNodeName, SlugOfLastComponentAndHashOfPath) {
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"zeph://r1/notes/Plan A.md", "doc_Plan_A_md_" + short_hash("zeph://r1/notes/Plan A.md")},
      {"C:\\docs\\a.md", "doc_a_md_" + short_hash("C:\\docs\\a.md")},
      {"notes/sub/./", "doc_sub_" + short_hash("notes/sub/./")},
      {"notes/..", "doc_Unknown_" + short_hash("notes/..")},
      {"C:\\", "doc_Unknown_" + short_hash("C:\\")},
      {"/", "doc_Unknown_" + short_hash("/")},
      {"", "doc_Unknown_" + short_hash("")},
  };
  for (const auto& c : cases) EXPECT_EQ(doc_node_name(c.path), c.expected) << c.path;
  // The hash part is always compared through short_hash above; this line pins its length to 8
  // characters.
  EXPECT_EQ(doc_node_name("zeph://r1/notes/Plan A.md").size(), std::string("doc_Plan_A_md_").size() + 8);
}

// The title holds each character sequence that the notation would misread: double quotes become
// single ones, square brackets become round ones and "->" becomes "-". Of the three tags, "#" has
// nothing left to slug and ends as tag_Unknown.
TEST_F(ZephIngestDocument, AttributesAndEdges) {
  const std::string doc = ingest("notes/Plan A.md",
                                 "---\ntitle: The \"big\" [plan] -> now\ntags: Garden, garden, #\ncategory: Work\n"
                                 "kova_id: 01hzy3k6m8q9r2s4t5v7w0x1yz\n---\n# First heading\n## Second heading\n"
                                 "[[Other]] [x](b.md)\n");
  const Json& node = attributes(doc);
  EXPECT_EQ(node.at("path"), "zeph://r1/notes/Plan A.md");
  EXPECT_EQ(node.at("title"), "The 'big' (plan) - now");
  EXPECT_EQ(node.at("tags"), "Garden, garden, #");
  EXPECT_EQ(node.at("category"), "Work");
  EXPECT_EQ(node.at("kova_id"), "01HZY3K6M8Q9R2S4T5V7W0X1YZ");
  EXPECT_EQ(node.at("headings"), "# First heading | ## Second heading");
  EXPECT_EQ(node.at("links"), "Other | b.md");
  // These two modifiers direct the head statement and must not end up among the node's attributes.
  EXPECT_FALSE(node.contains("action") || node.contains("rule"));

  EXPECT_EQ(targets(graph, doc, "located_in"), Items{"folder_zeph_r1_notes"});
  EXPECT_EQ(targets(graph, doc, "tagged"), (Items{"tag_Garden", "tag_Unknown"}));  // garden meets tag_Garden
  EXPECT_EQ(targets(graph, doc, "categorized"), Items{"cat_Work"});
  // The key is in lower case while the name keeps the spelling that came first, which is how two
  // spellings share one node.
  EXPECT_EQ(graph.nodes.at("tag_garden").name, "tag_Garden");
  // Ingesting records links as an attribute only; it creates no edges for them.
  EXPECT_TRUE(targets(graph, doc, "links_to").empty());
}

TEST_F(ZephIngestDocument, FolderNodes) {
  EXPECT_EQ(targets(graph, ingest("Plan A.md", ""), "located_in"), Items{"folder_zeph_r1"});
  // No such file is written, and ingesting still succeeds. A path without a folder part leaves
  // nothing to slug, so the folder is "Unknown".
  ingest_document(graph, "loose.md", std::nullopt);
  EXPECT_EQ(targets(graph, doc_node_name("loose.md"), "located_in"), Items{"folder_Unknown"});
}

TEST_F(ZephIngestDocument, PathKeptVerbatim) {
  const std::string doc = ingest("odd [name] \"q\"  x.md", "");
  EXPECT_EQ(attributes(doc).at("path"), "zeph://r1/odd [name] \"q\"  x.md");
  // The title shows what sanitizing does to the same text, down to the double space becoming one.
  // The path escapes this because it is set directly on the node.
  EXPECT_EQ(attributes(doc).at("title"), "odd (name) 'q' x");
}

TEST_F(ZephIngestDocument, EmptyDocumentGetsPathTitleAndFolder) {
  const std::string doc = ingest("empty.md", "");
  // Comparing the whole object proves that absent facts leave no empty keys behind.
  EXPECT_EQ(attributes(doc), Json::parse(R"({"path":"zeph://r1/empty.md","title":"empty"})"));
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].modifiers.at("action"), "located_in");
}

// "old" stays in the tags attribute but loses its edge, while the blank entry in "x, , y" adds
// nothing. The category edge follows the document's "A" and not the user's "Mine".
TEST_F(ZephIngestDocument, UserOverrides) {
  const Json overrides = Json::parse(R"({"user_untags":"old","user_tags":"x, , y","user_category":"Mine",
                                        "user_confidence":"0.7","user_aliases":"P | Q","other":"ignored"})");
  const std::string doc = ingest("o.md", "---\ntags: old, idea\ncategory: A\n---\n", overrides);
  const Json& node = attributes(doc);
  EXPECT_EQ(node.at("tags"), "old, idea");
  EXPECT_EQ(node.at("user_untags"), "old");
  EXPECT_EQ(node.at("user_category"), "Mine");
  EXPECT_EQ(node.at("user_confidence"), 0.7);  // the notation reads it back as a number
  EXPECT_EQ(node.at("user_aliases"), "P | Q");
  EXPECT_FALSE(node.contains("other"));
  EXPECT_EQ(targets(graph, doc, "tagged"), (Items{"tag_idea", "tag_x", "tag_y"}));
  EXPECT_EQ(targets(graph, doc, "categorized"), Items{"cat_A"});
  for (const Edge& edge : graph.edges) {
    const bool user_tag = edge.target == "tag_x" || edge.target == "tag_y";
    // Only tags given by the user carry a source; edges drawn from the document have none, so the
    // default is empty.
    EXPECT_EQ(edge.modifiers.value("source", ""), user_tag ? "user" : "") << edge.target;
  }
}

TEST_F(ZephIngestDocument, UserCategoryAloneWritesNoEdge) {
  const std::string doc = ingest("c.md", "", Json::parse(R"({"user_category":"Mine"})"));
  EXPECT_TRUE(targets(graph, doc, "categorized").empty());
}

TEST_F(ZephIngestDocument, ReingestCarriesOverridesIncludingANumericConfidence) {
  const std::string doc =
      ingest("r.md", "---\ntags: a\n---\n", Json::parse(R"({"user_confidence":"0.7","user_tags":"a"})"));
  // This copy is taken before remove_node destroys the attributes it comes from. The confidence
  // went in as text and comes back as a number, so the second ingest has to accept that form as
  // well.
  const Json overrides = user_overrides(attributes(doc));
  EXPECT_EQ(overrides, Json::parse(R"({"user_confidence":0.7,"user_tags":"a"})"));
  remove_node(graph, doc);
  ingest_document(graph, "zeph://r1/r.md", overrides);
  EXPECT_EQ(attributes(doc).at("user_confidence"), 0.7);
  // The tag statement and the user tag statement meet one edge, left marked as the user's.
  ASSERT_EQ(targets(graph, doc, "tagged"), Items{"tag_a"});
  for (const Edge& edge : graph.edges) {
    if (edge.target == "tag_a") {
      EXPECT_EQ(edge.modifiers.at("source"), "user");
    }
  }
}

TEST(ZephDocLinkSources, DocumentsWithPathsInKeyOrder) {
  Graph graph;
  // doc_b is added before doc_a but must be listed after it. A path of any JSON type is enough to
  // be listed, as with the 3 of doc_a, whereas its links value 7 is not text and is reported as
  // absent. doc_c has no path and tag_a has the wrong prefix, so two sources remain.
  set_node_properties(graph, "doc_b", std::nullopt, Json::parse(R"({"path":"b","links":"x | y"})"));
  set_node_properties(graph, "doc_a", std::nullopt, Json::parse(R"({"path":3,"links":7})"));
  set_node_properties(graph, "doc_c", std::nullopt, Json::parse(R"({"title":"no path"})"));
  set_node_properties(graph, "tag_a", std::nullopt, Json::parse(R"({"path":"p"})"));
  const auto sources = doc_link_sources(graph);
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].node_key, "doc_a");
  EXPECT_EQ(sources[0].links, std::nullopt);
  EXPECT_EQ(sources[1].links, "x | y");
  // The filter is passed by address, so it needs a variable that outlives the call.
  const std::set<std::string> only = {"doc_b"};
  ASSERT_EQ(doc_link_sources(graph, &only).size(), 1u);
}

}  // namespace
}  // namespace zeph
