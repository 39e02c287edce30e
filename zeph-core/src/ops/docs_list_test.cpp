/*
 * Checks docs_list on graphs built in memory, without a library file or a cache. The helpers write
 * metadata and edges straight into the graph, so a test controls exactly what each node stores.
 * Entries are picked by position, which follows the byte order of the paths and not the order of
 * insertion; uppercase letters come before lowercase ones.
 */
#include "ops/docs_list.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

void add_document(Graph& graph, const std::string& name, const char* metadata) {
  set_node_properties(graph, name, std::nullopt, Json::parse(metadata));
}

void link(Graph& graph, const char* source, const char* target, const char* action = "links_to") {
  EdgeValues values;
  values.modifiers = Json{{"action", action}};
  add_edge(graph, source, target, values);
}

TEST(ZephDocsList, EmptyOrWithoutDocuments) {
  EXPECT_EQ(docs_list(Graph{}), Json::array());
  Graph graph;
  // The node has a text path, but its key does not start with "doc_", so it is not a document.
  add_document(graph, "tag_x", R"({"path":"p"})");
  EXPECT_EQ(docs_list(graph), Json::array());
}

TEST(ZephDocsList, EntryFields) {
  Graph graph;
  add_document(graph, "doc_plan", R"({"path":"zeph://r1/notes/plan.md","title":""})");
  // The tags "a, b, a" lose "b" through user_untags and gain "c" from user_tags, giving a, a, c;
  // the repeated "a" is kept. The empty user_category does not override "Work".
  add_document(graph, "doc_win", R"({"path":"C:\\docs\\a.md","title":"Win","tags":"a, b, a",
                                    "user_tags":"c","user_untags":"b","category":"Work","user_category":""})");
  add_document(graph, "doc_bare", R"({"path":"bare.md"})");
  const Json docs = docs_list(graph);
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0], Json::parse(R"({"path":"C:\\docs\\a.md","title":"Win","folder":"C:\\docs","tags":["a","a","c"],
                                    "category":"Work","links":[],"confidence":null})"));
  EXPECT_EQ(docs[1], Json::parse(R"({"path":"bare.md","title":"bare.md","folder":"","tags":[],"category":null,
                                    "links":[],"confidence":null})"));
  EXPECT_EQ(docs[2].at("title"), "plan.md");
  EXPECT_EQ(docs[2].at("folder"), "zeph://r1/notes");
  EXPECT_EQ(docs[0].dump().substr(0, 12), R"({"category":)");  // keys in ascending byte order
}

TEST(ZephDocsList, NodesWithoutATextPathAreNotDocuments) {
  Graph graph;
  add_document(graph, "doc_a", R"({"path":"zeph://r/a.md"})");
  add_document(graph, "doc_num", R"({"path":3})");
  add_document(graph, "doc_none", R"({"title":"x"})");
  // Both targets exist as nodes but have no text path, so neither link may be listed.
  link(graph, "doc_a", "doc_num");
  link(graph, "doc_a", "doc_none");
  const Json docs = docs_list(graph);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].at("links"), Json::array());
}

TEST(ZephDocsList, OutgoingDocumentLinksSortedAndDistinct) {
  Graph graph;
  add_document(graph, "doc_a", R"({"path":"zeph://r1/a.md"})");
  add_document(graph, "doc_zeta", R"({"path":"zeph://r1/Zeta.md"})");
  add_document(graph, "doc_alpha", R"({"path":"zeph://r1/alpha.md"})");
  // Names are normalised before they are matched: "Doc-A" means doc_a, and "DOC_ZETA" below means
  // doc_zeta.
  link(graph, "Doc-A", "doc_alpha");
  link(graph, "doc_a", "DOC_ZETA");
  link(graph, "doc_a", "linktarget_missing");
  link(graph, "doc_a", "doc_alpha", "tagged");
  // The copied edge makes alpha.md a target twice, yet it must be listed once.
  graph.edges.push_back(graph.edges[0]);  // an older version of the same pair
  const Json docs = docs_list(graph);     // Zeta.md, a.md, alpha.md
  EXPECT_EQ(docs[1].at("links"), Json::parse(R"(["zeph://r1/Zeta.md","zeph://r1/alpha.md"])"));
  EXPECT_EQ(docs[0].at("links"), Json::array());
}

// Each value is pasted into the metadata as raw JSON, so the quotes in the table decide between
// text and number. Text has to be a number from its first character on, which is why " 0.5" with
// its leading space gives null.
TEST(ZephDocsList, Confidence) {
  const struct {
    const char* value;
    Json expected;
  } cases[] = {
      {R"("0.75")", 0.75},    {"1", 1.0},         {R"("high")", nullptr},
      {R"(" 0.5")", nullptr}, {R"("")", nullptr}, {R"("inf")", nullptr},
      {R"("NaN")", nullptr},  {"true", nullptr},
  };
  for (const auto& c : cases) {
    Graph graph;
    add_document(graph, "doc_a", (std::string(R"({"path":"a","user_confidence":)") + c.value + "}").c_str());
    EXPECT_EQ(docs_list(graph)[0].at("confidence"), c.expected) << c.value;
  }
  Graph missing;
  add_document(missing, "doc_a", R"({"path":"a"})");
  EXPECT_EQ(docs_list(missing)[0].at("confidence"), nullptr);
}

// Key order is the reverse of path order here, so a list left in node order would fail.
TEST(ZephDocsList, SortedByPathNotByName) {
  Graph graph;
  add_document(graph, "doc_b", R"({"path":"zeph://r1/a.md"})");
  add_document(graph, "doc_a", R"({"path":"zeph://r1/b.md"})");
  const Json docs = docs_list(graph);
  EXPECT_EQ(docs[0].at("path"), "zeph://r1/a.md");
  EXPECT_EQ(docs[1].at("path"), "zeph://r1/b.md");
}

}  // namespace
}  // namespace zeph
