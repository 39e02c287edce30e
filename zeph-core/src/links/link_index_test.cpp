/*
 * Builds small graphs in memory and checks two things: which node a link text leads to, and which
 * links_to edges remain after the links are resolved again. Expected targets are compared in edge
 * order, so a change in the order of application fails the tests too.
 */
#include "links/link_index.h"

#include <gtest/gtest.h>

#include "ingest/graph.h"

namespace zeph {
namespace {

void add_doc(Graph& graph, const std::string& name, Json metadata) {
  set_node_properties(graph, name, std::nullopt, metadata);
}

// Compares source with the name stored on the edge as it stands, and skips edges with any other
// action.
std::vector<std::string> link_targets(const Graph& graph, const std::string& source) {
  std::vector<std::string> targets;
  for (const Edge& edge : graph.edges) {
    if (edge.source == source && edge.modifiers.value("action", "") == "links_to") targets.push_back(edge.target);
  }
  return targets;
}

TEST(ZephLinkIndex, ResolvesByTitleFileNameStemAndAliasInThatPrecedence) {
  Graph graph;
  add_doc(graph, "doc_a", {{"path", "zeph://notes/work/plan.md"}, {"title", "Project Plan"}});
  add_doc(graph, "doc_b", {{"path", "zeph://notes/other/todo.md"}, {"user_aliases", "Plan | Errands"}});
  add_doc(graph, "doc_c", {{"path", "zeph://notes/more/todo.md"}});
  const LinkIndex index = build_link_index(graph);
  const struct {
    const char* text;
    const char* node;
    bool resolved;
  } cases[] = {
      {"project plan", "doc_a", true},
      {"PROJECT PLAN", "doc_a", true},
      {"Plan.MD", "doc_a", true},
      {"plan", "doc_a", true},
      {"other/plan.md", "doc_a", true},
      {"plan.markdown", "doc_a", true},
      {"todo", "doc_b", true},
      {"errands", "doc_b", true},
      {"notes\\plan.md", "linktarget_notes_plan_md", false},
      {"Some Idea?", "linktarget_Some_Idea", false},
      {"???", "linktarget_Unknown", false},
  };
  for (const auto& test : cases) {
    const auto target = resolve_link_target(index, test.text);
    ASSERT_TRUE(target) << test.text;
    EXPECT_EQ(target->node_name, test.node) << test.text;
    EXPECT_EQ(target->resolved, test.resolved) << test.text;
  }
  // Blank text gives no target at all, not even a placeholder.
  EXPECT_FALSE(resolve_link_target(index, "  \t "));
}

TEST(ZephLinkIndex, ResolveLinksRewritesOnlyTheScannedDocuments) {
  Graph graph;
  add_doc(graph, "doc_a", {{"path", "a.md"}, {"links", " b |  | b | nowhere | a "}});
  add_doc(graph, "doc_b", {{"path", "b.md"}, {"links", "ghost"}});
  resolve_links(graph);
  // The repeated b gives one edge, the empty piece gives none, and a document may link to itself.
  EXPECT_EQ(link_targets(graph, "doc_a"), (std::vector<std::string>{"doc_b", "linktarget_nowhere", "doc_a"}));
  EXPECT_EQ(link_targets(graph, "doc_b"), (std::vector<std::string>{"linktarget_ghost"}));

  // The new document could now satisfy doc_b's link, but a pass limited to doc_a must leave
  // doc_b's edge alone. The full pass after it replaces the placeholder with doc_ghost.
  add_doc(graph, "doc_ghost", {{"path", "ghost.md"}});
  const std::set<std::string> only = {"doc_a"};
  resolve_links(graph, &only);
  EXPECT_EQ(link_targets(graph, "doc_b"), (std::vector<std::string>{"linktarget_ghost"}));
  resolve_links(graph);
  EXPECT_EQ(link_targets(graph, "doc_b"), (std::vector<std::string>{"doc_ghost"}));
  EXPECT_EQ(current_edge(graph, "doc_a", "linktarget_nowhere")->modifiers.value("status", ""), "unresolved");
}

}  // namespace
}  // namespace zeph
