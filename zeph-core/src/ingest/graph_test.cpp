/*
 * Pins down the graph's rules on small hand-built graphs: how names fold into keys, when an edge
 * counts as a repetition, which version is current after a removal and which modifiers are kept.
 * Most tests read the graph's containers directly, so they check positions and stored spellings as
 * well as return values.
 */
#include "ingest/graph.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

Json object(const char* text) { return Json::parse(text); }

// Strength keeps its default of 0.5, so in the repetition tests just the confidence and modifiers
// vary.
EdgeValues values(double confidence, const char* modifiers = "{}", double created_at = 1.0) {
  EdgeValues v;
  v.confidence = confidence;
  v.created_at = created_at;
  v.modifiers = object(modifiers);
  return v;
}

TEST(ZephNodeKey, LowerCasesThenUnifiesHyphens) {
  EXPECT_EQ(node_key("Tag-Machine-Learning"), "tag_machine_learning");
  EXPECT_EQ(node_key("tag_machine_learning"), "tag_machine_learning");
  // The sigma that ends the word lowers to its final form, which a letter-by-letter mapping
  // without context would miss.
  EXPECT_EQ(node_key("ΝΟΜΟΣ-X"), "νομος_x");
}

TEST(ZephEnsureNode, KeepsFirstSpellingAndAppliesGivenNamespace) {
  Graph graph;
  ensure_node(graph, "Foo-Bar");
  // Folds to the same key as "Foo-Bar", so it finds the first node and adds the namespace without
  // changing the name.
  ensure_node(graph, "foo_bar", std::string("ns"));
  ASSERT_EQ(graph.nodes.size(), 1u);
  const Node& node = graph.nodes.at("foo_bar");
  EXPECT_EQ(node.name, "Foo-Bar");
  EXPECT_EQ(node.namespace_name, "ns");

  ensure_node(graph, "FOO-BAR");
  EXPECT_EQ(graph.nodes.at("foo_bar").namespace_name, "ns");
  // An empty text counts as a given namespace, whereas the call before it gave none and changed
  // nothing.
  ensure_node(graph, "foo-bar", std::string());
  EXPECT_EQ(graph.nodes.at("foo_bar").namespace_name, "");
}

TEST(ZephSetNodeProperties, MergesWithoutRemoving) {
  Graph graph;
  set_node_properties(graph, "N", std::nullopt, object(R"({"a":1,"b":2})"));
  // Overwrites b, adds c and leaves a alone, on the node first named "N".
  set_node_properties(graph, "n", std::nullopt, object(R"({"b":3,"c":4})"));
  EXPECT_EQ(graph.nodes.at("n").metadata, object(R"({"a":1,"b":3,"c":4})"));
}

TEST(ZephAddEdge, RepetitionsChangeNothing) {
  // Each case adds a first edge and then a second between the same nodes; `appends` says whether
  // the second becomes a new version. A note or path is not compared, while a description is.
  // Empty text, false and zero count the same as a missing key.
  const struct {
    const char* label;
    double first_confidence;
    double second_confidence;
    const char* first_modifiers;
    const char* second_modifiers;
    bool appends;
  } cases[] = {
      {"same values", 1.0, 1.0, "{}", "{}", false},
      {"within 0.001", 0.9, 0.9004, R"({"action":"x"})", R"({"action":"x"})", false},
      {"confidence moved", 0.9, 0.95, "{}", "{}", true},
      {"note changed", 1.0, 1.0, R"({"note":"a"})", R"({"note":"b","path":"p"})", false},
      {"description changed", 1.0, 1.0, R"({"description":"a"})", R"({"description":"b"})", true},
      {"empty status equals none", 1.0, 1.0, R"({"status":""})", "{}", false},
      {"false and zero are unset", 1.0, 1.0, R"({"role":false,"kind":0})", "{}", false},
      {"relation key changed", 1.0, 1.0, R"({"action":"tagged"})", R"({"action":"linked"})", true},
  };
  for (const auto& c : cases) {
    Graph graph;
    const std::size_t first = add_edge(graph, "A", "B", values(c.first_confidence, c.first_modifiers, 1.0));
    // The lower-case names check that the pair is matched by key, and the later created_at makes
    // an unwanted overwrite visible.
    const std::size_t second = add_edge(graph, "a", "b", values(c.second_confidence, c.second_modifiers, 2.0));
    if (c.appends) {
      EXPECT_EQ(graph.edges.size(), 2u) << c.label;
      // The new version sits at position 1, and the index must have moved there from 0.
      EXPECT_EQ(second, 1u) << c.label;
      EXPECT_EQ(graph.edge_index.at({"a", "b"}), 1u) << c.label;
    } else {
      EXPECT_EQ(graph.edges.size(), 1u) << c.label;
      EXPECT_EQ(second, first) << c.label;
      // The first edge's time and modifiers survive, even where the repetition carried others.
      EXPECT_EQ(graph.edges[0].created_at, 1.0) << c.label;
      EXPECT_EQ(graph.edges[0].modifiers, object(c.first_modifiers)) << c.label;
    }
  }
}

TEST(ZephAddEdge, NaNConfidenceIsNeverARepetition) {
  Graph graph;
  add_edge(graph, "A", "B", values(std::nan("")));
  // NaN minus NaN is NaN, which is not below 0.001, so the second edge is appended.
  add_edge(graph, "A", "B", values(std::nan("")));
  EXPECT_EQ(graph.edges.size(), 2u);
}

TEST(ZephAddEdge, NewEdgeFields) {
  Graph graph;
  // Creates the node first, so that its spelling can be told apart from the one passed to
  // add_edge.
  ensure_node(graph, "Source-Node");
  EdgeValues v = values(0.8, R"({"edge_class":"structural","delay_k":3,"action":"x"})", 7.5);
  v.strength = 0.3;
  v.rule = "empirical";
  add_edge(graph, "source_node", "T", v);
  const Edge& edge = graph.edges.at(0);
  EXPECT_EQ(edge.source, "Source-Node");  // the stored spelling, not the one passed
  EXPECT_EQ(edge.target, "T");
  EXPECT_EQ(edge.salience, 0.8);
  EXPECT_EQ(edge.preference, 0.0);
  EXPECT_EQ(edge.created_at, 7.5);
  EXPECT_EQ(edge.edge_class, "structural");
  EXPECT_EQ(edge.delay_k, 3);
  // delay_k has moved to its own field, while edge_class stays in the modifiers too.
  EXPECT_EQ(edge.modifiers, object(R"({"action":"x","edge_class":"structural"})"));
  EXPECT_FALSE(edge.session_id || edge.event_id || edge.last_used);
  EXPECT_TRUE(graph.nodes.contains("t"));
}

TEST(ZephAddEdge, DelayKAndEdgeClassTyping) {
  // The float 3.0, the text "3" and 18446744073709551615, which exceeds the signed 64-bit range,
  // each give a delay_k of 0. A numeric edge_class leaves the default.
  const struct {
    const char* modifiers;
    std::int64_t delay_k;
    const char* edge_class;
  } cases[] = {
      {R"({"delay_k":-4})", -4, "knowledge"},  {R"({"delay_k":3.0})", 0, "knowledge"},
      {R"({"delay_k":"3"})", 0, "knowledge"},  {R"({"delay_k":18446744073709551615})", 0, "knowledge"},
      {R"({"edge_class":3})", 0, "knowledge"},
  };
  for (const auto& c : cases) {
    Graph graph;
    add_edge(graph, "A", "B", values(1.0, c.modifiers));
    EXPECT_EQ(graph.edges[0].delay_k, c.delay_k) << c.modifiers;
    EXPECT_EQ(graph.edges[0].edge_class, c.edge_class) << c.modifiers;
    // The key is removed even when its value was unusable.
    EXPECT_FALSE(graph.edges[0].modifiers.contains("delay_k")) << c.modifiers;
  }
}

// A to B sits at 0 and 2, with C to D at 1. The first removal drops 2 and the index returns to 0.
// The second drops 0, so C to D moves from 1 to 0. The third finds no edge.
TEST(ZephRemoveEdge, OlderVersionBecomesCurrent) {
  Graph graph;
  add_edge(graph, "A", "B", values(1.0));
  add_edge(graph, "C", "D", values(1.0));
  add_edge(graph, "A", "B", values(0.5));
  EXPECT_EQ(graph.edge_index.at({"a", "b"}), 2u);
  EXPECT_TRUE(remove_edge(graph, "a", "B"));
  EXPECT_EQ(graph.edge_index.at({"a", "b"}), 0u);
  EXPECT_EQ(graph.edges[0].confidence, 1.0);
  EXPECT_TRUE(remove_edge(graph, "A", "B"));
  EXPECT_FALSE(remove_edge(graph, "A", "B"));
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edge_index.at({"c", "d"}), 0u);
}

TEST(ZephRemoveNode, DropsEdgesInEverySpelling) {
  Graph graph;
  add_edge(graph, "doc", "Tag-X", values(1.0));
  const auto edge = [](const char* source, const char* target) {
    Edge e;
    e.source = source;
    e.target = target;
    return e;
  };
  // Pushed straight into the list, past add_edge, so the edges keep their odd spellings and the
  // index has to be rebuilt by hand.
  graph.edges.push_back(edge("TAG_X", "other"));
  graph.edges.push_back(edge("keep", "other"));
  graph.edges.push_back(edge("x", "tag-x"));
  rebuild_edge_index(graph);
  remove_node(graph, "Tag-X");
  // Three edges touch the node as target, source and target again, under the spellings Tag-X,
  // TAG_X and tag-x; the edge from keep to other is left.
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].source, "keep");
  EXPECT_EQ(graph.edge_index.size(), 1u);
  EXPECT_FALSE(graph.nodes.contains("tag_x"));
  // Removing an unknown name changes nothing.
  remove_node(graph, "absent");
  EXPECT_EQ(graph.edges.size(), 1u);
}

TEST(ZephRelationModifiers, KeyOrderAndEveryValueCounts) {
  const TextPairs pairs = relation_modifiers(object(R"({"status":"","action":"tagged","source":"user"})"));
  // The source key is not a relation key, and the empty status is still listed.
  EXPECT_EQ(pairs, (TextPairs{{"action", "tagged"}, {"status", ""}}));
  // Values that are not text appear as their JSON text.
  EXPECT_EQ(relation_modifiers(object(R"({"role":null,"is_a":0.5})")), (TextPairs{{"is_a", "0.5"}, {"role", "null"}}));
}

TEST(ZephStoredModifiers, DropsUnderscoreKeysOnly) {
  Edge edge;
  // Covers a leading underscore, an empty key and an underscore in the middle; the first is
  // dropped.
  edge.modifiers = object(R"({"_scratch":1,"":2,"action":"x","a_b":3})");
  EXPECT_EQ(stored_modifiers(edge), object(R"({"":2,"action":"x","a_b":3})"));
}

}  // namespace
}  // namespace zeph
