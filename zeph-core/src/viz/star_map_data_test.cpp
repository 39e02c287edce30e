/*
 * Checks the looks of stars and links on small graphs made in each test. Some tests leave the
 * graph empty and rely on labels alone, which shows what is drawn for names the graph lacks.
 * Others fill in nodes and edges and compare the whole JSON dump, so an extra, missing or renamed
 * member fails as well. Expected sizes and widths follow from the ranges and formulas in the code
 * under test, so a change there means working these numbers out again.
 */
#include "viz/star_map_data.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "viz/star_colors.h"

namespace zeph {
namespace {

// Gives a JSON null when no star has the id; calling at("size") on that throws, so a missing star
// fails the test.
Json node_named(const StarMapData& data, const std::string& id) {
  for (const Json& node : data.graph_data.at("nodes")) {
    if (node.at("id") == id) return node;
  }
  return nullptr;
}

// Sets the values handed to add_edge. Salience is not among them here; the tests set it on the
// stored edge afterwards.
EdgeValues edge(double confidence, const char* modifiers, std::optional<std::string> rule = {}) {
  EdgeValues values;
  values.confidence = confidence;
  values.rule = std::move(rule);
  values.modifiers = Json::parse(modifiers);
  return values;
}

TEST(ZephStarColors, LegendSkipsNotesAndFallsBack) {
  // Tied to the built-in legend: adding or removing a coloured kind there changes this count.
  EXPECT_EQ(star_colors().size(), 7u);
  EXPECT_FALSE(star_colors().contains("_doc"));
  EXPECT_EQ(star_colour("document"), "#3498DB");
  EXPECT_EQ(star_colour("unresolved"), "rgba(120,125,135,0.55)");
  EXPECT_EQ(star_colour("planet"), "#85C1E9");
}

TEST(ZephStarMapData, SizesFollowKindAndDegree) {
  Graph graph;
  const StarLabels labels = {{"doc_a", {"A", "document"}},
                             {"doc_b", {"B", "document"}},
                             {"folder_f", {"f", "folder"}},
                             {"tag_t", {"t", "tag"}},
                             {"linktarget_x", {"x", "unresolved"}}};
  const std::vector<std::string> names = {"doc_a", "doc_b", "folder_f", "tag_t", "linktarget_x", "loose"};
  // Without links every star takes the top of its kind's range.
  const StarMapData alone = star_map_data(graph, names, {}, labels);
  // "loose" has no label, so its top is that of the default range, 8.
  const std::pair<const char*, double> tops[] = {
      {"doc_a", 8}, {"folder_f", 6}, {"tag_t", 0.3}, {"linktarget_x", 0.38}, {"loose", 8}};
  for (const auto& [id, size] : tops) EXPECT_EQ(node_named(alone, id).at("size"), size) << id;

  // doc_a has degree 4 (the greatest), doc_b 1, folder_f 2, tag_t 1, loose none (counts as 1).
  const LinkPairs links = {{"doc_a", "doc_b"}, {"doc_a", "folder_f"}, {"doc_a", "tag_t"}, {"doc_a", "folder_f"}};
  const StarMapData linked = star_map_data(graph, names, links, labels);
  // With 4 as the greatest degree, doc_b has share 1/4 and size 2 + 6 * 0.25 = 3.5, and folder_f
  // has 2/4 and 3 + 3 * 0.5 = 4.5. The unlabelled star gets 1 + 7 * 0.25 = 2.75. For tag_t the sum
  // is 0.165 on paper, but the binary value rounds down to 0.16.
  const std::pair<const char*, double> sizes[] = {{"doc_a", 8},    {"doc_b", 3.5},         {"folder_f", 4.5},
                                                  {"tag_t", 0.16}, {"linktarget_x", 0.21}, {"loose", 2.75}};
  for (const auto& [id, size] : sizes) EXPECT_DOUBLE_EQ(node_named(linked, id).at("size").get<double>(), size) << id;
}

TEST(ZephStarMapData, NodeMembersDependOnGraphAndLabels) {
  Graph graph;
  Node& doc = ensure_node(graph, "Doc-Big", std::string("notes"));
  // One member of each JSON type, to show that all but strings are turned into text, and a "_"
  // member that must not reach the page.
  doc.metadata = Json::parse(R"j({"_hidden":1,"count":3,"flag":true,"list":[1,"a"],"none":null,"path":"p.md"})j");
  doc.anchor_type = "note";
  doc.tension = 0.123456;
  // JSON has no NaN, so the dump writes null for it.
  doc.activation = std::numeric_limits<double>::quiet_NaN();
  // Has nothing but a "_" member, so the star must come out without "props" rather than with an
  // empty object.
  ensure_node(graph, "secret").metadata = Json::parse(R"j({"_a":1})j");
  const StarLabels labels = {{"doc_big", {"Big", "document"}}, {"folder_only", {"only", "folder"}}};
  // The four names cover the combinations: node and label, label only, node only, and neither.
  // "Doc-Big" also finds its label under the key "doc_big".
  const StarMapData data = star_map_data(graph, {"Doc-Big", "folder_only", "secret", "nowhere"}, {}, labels);
  EXPECT_EQ(
      data.graph_data.at("nodes").dump(),
      R"j([{"activation":null,"color":"#3498DB","id":"Doc-Big","kind":"document","label":"Big","name":"Doc-Big",)j"
      R"j("namespace":"notes","props":{"count":"3","flag":"true","list":"[1,\"a\"]","none":"null","path":"p.md"},)j"
      R"j("size":8.0,"tension":0.1235,"type":"note"},)j"
      R"j({"color":"#C58212","id":"folder_only","kind":"folder","label":"only","name":"folder_only","namespace":"","size":6.0},)j"
      R"j({"activation":0.0,"color":"#85C1E9","id":"secret","name":"secret","namespace":"","size":8.0,"tension":0.0,"type":""},)j"
      R"j({"color":"#85C1E9","id":"nowhere","name":"nowhere","namespace":"","size":8.0}])j");
}

TEST(ZephStarMapData, LinkColoursAndWidths) {
  Graph graph;
  // Low confidence and salience would give a width near 0.32, so the expected 1.2 shows that
  // "links_to" has a fixed width.
  graph.edges[add_edge(graph, "doc_a", "doc_b", edge(0.1, R"j({"action":"links_to"})j"))].salience = 0.1;
  graph
      .edges[add_edge(graph, "doc_a", "Doc-C",
                      edge(1, R"j({"_tmp":1,"action":"tagged","edge_class":"knowledge"})j", "causal"))]
      .salience = 0.5;
  // "temporal" has no colour of its own, so the link is grey but still names its rule. The empty
  // modifiers are left out.
  graph.edges[add_edge(graph, "doc_b", "doc_c", edge(0.4, "{}", "temporal"))].salience = 0.5;
  const StarLabels labels = {
      {"folder_x", {"x", "folder"}}, {"folder_y", {"y", "folder"}}, {"doc_a", {"a", "document"}}};
  // The last two pairs have no edge: folder to folder takes the skeleton look, folder to document
  // the plain one. "doc_c" reaches the edge stored for "Doc-C" through its key.
  const LinkPairs links = {
      {"doc_a", "doc_b"}, {"doc_a", "doc_c"}, {"doc_b", "doc_c"}, {"folder_x", "folder_y"}, {"folder_x", "doc_a"}};
  // No names are passed, yet all links come out: links are not filtered by the stars.
  const StarMapData data = star_map_data(graph, {}, links, labels);
  EXPECT_EQ(
      data.graph_data.at("links").dump(),
      R"j([{"color":"#C586E0","confidence":0.1,"modifiers":{"action":"links_to"},"salience":0.1,"source":"doc_a","target":"doc_b","width":1.2},)j"
      R"j({"color":"#E74C3C","confidence":1.0,"modifiers":{"action":"tagged"},"rule":"causal","salience":0.5,"source":"doc_a","target":"doc_c","width":1.15},)j"
      R"j({"color":"#444444","confidence":0.4,"rule":"temporal","salience":0.5,"source":"doc_b","target":"doc_c","width":0.64},)j"
      R"j({"color":"#8A6D1F","source":"folder_x","target":"folder_y","width":1.0},)j"
      R"j({"color":"#444444","source":"folder_x","target":"doc_a","width":0.5}])j");
}

TEST(ZephStarMapData, LegendCountsKindsMostFirst) {
  Graph graph;
  StarLabels labels;
  // Has no entry in the labels and so must not be counted in the legend.
  std::vector<std::string> names{"unlabelled"};
  const auto add = [&](const std::string& kind, int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = kind + std::to_string(i);
      labels[name] = {name, kind};
      names.push_back(name);
    }
  };
  // Tags are added before folders with the same count, so the expected order can come only from
  // the sort by kind.
  add("tag", 3);
  add("document", 5);
  add("folder", 3);
  const StarMapData data = star_map_data(graph, names, {}, labels);
  const std::vector<std::pair<std::string, std::size_t>> expected = {{"document", 5}, {"folder", 3}, {"tag", 3}};
  EXPECT_EQ(data.legend, expected);
}

TEST(ZephRound, HalfAwayFromZero) {
  // 0.125 has an exact binary form, so this is a true tie and not a value slightly to one side.
  EXPECT_EQ(round_to(0.125, 2), 0.13);
  EXPECT_EQ(round_to(-0.125, 2), -0.13);
  EXPECT_EQ(round_to(0.123456, 4), 0.1235);
  EXPECT_TRUE(std::isinf(round_to(std::numeric_limits<double>::infinity(), 2)));
}

}  // namespace
}  // namespace zeph
