/*
 * Runs the same steps on two equal graphs, one through the single-removal functions and one
 * through a batch, then compares the results. The single functions serve as the reference, so a
 * change to their behaviour has to be matched by the batch.
 */
#include "ingest/batch_removal.h"

#include <gtest/gtest.h>

#include "runel/statement.h"

namespace zeph {
namespace {

struct Step {
  enum Kind { RemoveNode, RemoveEdge, AddEdge } kind;
  std::string a;
  std::string b;
};

// The first and last statements name the same pair in different case with different actions, which
// gives a and b two versions. There is also a self-edge on c.
Graph sample() {
  Graph graph;
  apply_statements(graph,
                   "[A] -> [b] ::mod(action=\"x\")\n[b] -> [c] ::mod(action=\"x\")\n[a] -> [C] ::mod(action=\"y\")\n"
                   "[c] -> [c] ::mod(action=\"x\")\n[d] -> [a] ::mod(action=\"x\")\n[a] -> [b] ::mod(action=\"z\")",
                   1.0);
  return graph;
}

// The action "new" differs from the sample's actions, so the first such edge on a pair is appended
// and not taken for a repetition.
void add(Graph& graph, const Step& step) {
  EdgeValues values;
  values.modifiers = Json{{"action", "new"}};
  add_edge(graph, step.a, step.b, values);
}

std::vector<std::tuple<std::string, std::string, std::string>> edges_of(const Graph& graph) {
  std::vector<std::tuple<std::string, std::string, std::string>> edges;
  for (const Edge& edge : graph.edges) edges.emplace_back(edge.source, edge.target, edge.modifiers.value("action", ""));
  return edges;
}

// The batch gives the graph that one removal at a time gives.
TEST(ZephBatchRemoval, MatchesSingleRemovals) {
  using K = Step::Kind;
  // In the fourth case the first removal takes the newer a to b edge, the second takes the older
  // one and the third finds none and returns false. The last two cases append while a batch is
  // open, which exercises catch_up.
  const std::vector<std::vector<Step>> cases = {
      {{K::RemoveNode, "a", ""}},
      {{K::RemoveNode, "C", ""}, {K::RemoveNode, "missing", ""}},
      {{K::RemoveEdge, "a", "b"}},  // the pair's current version goes, the older one comes back
      {{K::RemoveEdge, "a", "b"}, {K::RemoveEdge, "A", "B"}, {K::RemoveEdge, "a", "b"}},
      {{K::RemoveNode, "a", ""}, {K::AddEdge, "a", "b"}, {K::RemoveEdge, "a", "b"}, {K::AddEdge, "a", "c"}},
      {{K::AddEdge, "b", "c"}, {K::RemoveNode, "b", ""}, {K::AddEdge, "e", "b"}},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    Graph single = sample();
    Graph batched = sample();
    BatchRemoval batch(batched);
    for (const Step& step : cases[index]) {
      switch (step.kind) {
        case K::RemoveNode:
          remove_node(single, step.a);
          batch.remove_node(step.a);
          break;
        case K::RemoveEdge:
          EXPECT_EQ(remove_edge(single, step.a, step.b), batch.remove_edge(step.a, step.b)) << index;
          break;
        case K::AddEdge:
          add(single, step);
          // Goes to the graph directly; the batch learns of the edge at its next removal.
          add(batched, step);
          break;
      }
    }
    // Needed before comparing, since dead edges are still in the list until then.
    batch.finish();
    EXPECT_EQ(edges_of(batched), edges_of(single)) << index;
    // The index holds positions, so this also checks that compaction kept the edge order.
    EXPECT_EQ(batched.edge_index, single.edge_index) << index;
    EXPECT_EQ(batched.nodes.size(), single.nodes.size()) << index;
  }
}

}  // namespace
}  // namespace zeph
