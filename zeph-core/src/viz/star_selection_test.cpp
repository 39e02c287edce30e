/*
 * Checks the choice of stars and links against small graphs built by hand, where the expected
 * names, links and labels can be worked out on paper. The helpers fill a graph with nodes,
 * metadata and edges, a test then makes its call and compares the outcome, and no state passes
 * from one test to the next. Order is part of most expectations: folders, links and root paths are
 * compared as exact sequences, and the tension test compares the whole JSON text. Only the
 * neighbourhood's names are sorted first, so their order is left open.
 */
#include "viz/star_selection.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace zeph {
namespace {

void doc(Graph& graph, const std::string& name, const char* metadata) {
  ensure_node(graph, name).metadata = Json::parse(metadata);
}

// Both ends are made before the edge. An end that already has metadata keeps it: the root test
// links root_a after giving it a path and still expects that path back.
void link(Graph& graph, const std::string& source, const std::string& target) {
  ensure_node(graph, source);
  ensure_node(graph, target);
  add_edge(graph, source, target, EdgeValues{});
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZephRootFolders, TakesRootsOutAndKeepsTheirEdges) {
  Graph graph;
  doc(graph, "root_b", R"j({"path":"zeph://b"})j");
  doc(graph, "root_a", R"j({"path":"zeph://a"})j");
  // A path that is not a string adds nothing to the result, yet its root node still goes. Of the
  // four nodes only doc_x stays, and the edge from root_a is left with a missing end.
  doc(graph, "root_c", R"j({"path":3})j");
  link(graph, "root_a", "doc_x");
  EXPECT_EQ(root_folders(graph), (std::vector<std::string>{"zeph://a", "zeph://b"}));
  EXPECT_EQ(graph.nodes.size(), 1u);
  EXPECT_EQ(graph.edges.size(), 1u);
}

TEST(ZephStarLabels, DocumentsFoldersTagsCategoriesAndLinkTargets) {
  Graph graph;
  // The tag y is listed but also untagged by the user, so it gets no star. The category's key is
  // the slug cat_big_ideas, while its label keeps the spelling Big Ideas.
  doc(graph, "doc_c", R"j({"path":"zeph://notes/a/b/c.md","tags":"x, y","user_untags":"y","category":"Big Ideas"})j");
  // A title wins over the file name as the label. With no folder in its path, the document falls
  // under folder_unknown.
  doc(graph, "doc_t", R"j({"path":"top.md","title":"Top"})j");
  doc(graph, "linktarget_Some_Page", "{}");
  const StarLabels labels = star_labels(graph);
  const std::tuple<const char*, const char*, const char*> expected[] = {
      {"doc_c", "c.md", "document"},
      {"folder_zeph_notes_a_b", "b", "folder"},
      {"tag_x", "x", "tag"},
      {"cat_big_ideas", "Big Ideas", "category"},
      {"doc_t", "Top", "document"},
      {"folder_unknown", "", "folder"},
      {"linktarget_some_page", "Some_Page", "unresolved"},
  };
  for (const auto& [key, label, kind] : expected) {
    // The assertion ends the test on a missing key, before at() could throw.
    ASSERT_TRUE(labels.contains(key)) << key;
    EXPECT_EQ(labels.at(key).label, label) << key;
    EXPECT_EQ(labels.at(key).kind, kind) << key;
  }
  EXPECT_FALSE(labels.contains("tag_y"));
}

TEST(ZephEgoNeighbourhood, TwoHopsEitherWay) {
  Graph graph;
  doc(graph, "doc_a", R"j({"path":"zeph://n/a.md"})j");
  doc(graph, "doc_b", R"j({"path":"zeph://n/b.md"})j");
  doc(graph, "doc_far", R"j({"path":"zeph://n/far.md"})j");
  link(graph, "doc_a", "tag_shared");
  link(graph, "doc_b", "tag_shared");
  // From doc_a the tag is one step away and doc_b two, the second step running against its edge.
  // doc_far would be the third, so it stays out and its link to doc_b with it.
  link(graph, "doc_far", "doc_b");
  link(graph, "doc_lonely", "doc_lonely2");
  const auto near = ego_neighbourhood(graph, "zeph://n/a.md");
  ASSERT_TRUE(near);
  EXPECT_EQ(sorted(near->names), (std::vector<std::string>{"doc_a", "doc_b", "tag_shared"}));
  EXPECT_EQ(near->links, (LinkPairs{{"doc_a", "tag_shared"}, {"doc_b", "tag_shared"}}));

  EXPECT_FALSE(ego_neighbourhood(graph, "zeph://n/none.md"));
  EXPECT_FALSE(ego_neighbourhood(graph, ""));
  doc(graph, "doc_alone", R"j({"path":"zeph://n/alone.md"})j");
  EXPECT_EQ(ego_neighbourhood(graph, "zeph://n/alone.md")->names, (std::vector<std::string>{"doc_alone"}));
}

TEST(ZephFolderSkeleton, ChainsFoldersUpToTheDeepestRoot) {
  Graph graph;
  doc(graph, "doc_c", R"j({"path":"zeph://notes/a/b/c.md"})j");
  doc(graph, "doc_d", R"j({"path":"zeph://notes/a/b/d.md"})j");
  doc(graph, "doc_top", R"j({"path":"zeph://notes/top.md"})j");
  doc(graph, "doc_z", R"j({"path":"zeph://x/y/z/e.md"})j");
  doc(graph, "doc_xy", R"j({"path":"zeph://xy/d/f.md"})j");
  const std::vector<std::string> roots = {"zeph://notes", "zeph://x", "zeph://x/y", ""};
  StarLabels labels;
  StarSelection selection{{"doc_c", "doc_d", "doc_top", "doc_z", "doc_xy", "Folder-Zeph_Notes_A"}, {}};
  folder_skeleton(graph, roots, selection, labels);
  // New folders follow the given names, innermost first: doc_c adds b and then the root folder,
  // since a is already there. doc_d and doc_top add nothing new.
  EXPECT_EQ(selection.names, (std::vector<std::string>{"doc_c", "doc_d", "doc_top", "doc_z", "doc_xy",
                                                       "Folder-Zeph_Notes_A", "folder_zeph_notes_a_b",
                                                       "folder_zeph_notes", "folder_zeph_x_y_z", "folder_zeph_x_y"}));
  // Links run from a folder to its parent and use the slug form even for the star spelled
  // differently.
  EXPECT_EQ(selection.links, (LinkPairs{{"folder_zeph_notes_a_b", "folder_zeph_notes_a"},
                                        {"folder_zeph_notes_a", "folder_zeph_notes"},
                                        {"folder_zeph_x_y_z", "folder_zeph_x_y"}}));
  EXPECT_EQ(labels.at("folder_zeph_notes").label, "notes");
  EXPECT_EQ(labels.at("folder_zeph_notes_a_b").label, "b");
  EXPECT_FALSE(labels.contains("folder_zeph_notes_a"));  // already shown under another spelling
}

TEST(ZephDropLinksWithoutStars, KeepsOnlyLinksBetweenStars) {
  // A missing star at either end removes the link. The two directions between a and b count as
  // separate links, and both stay.
  StarSelection selection{{"a", "b"}, {{"a", "b"}, {"root_x", "a"}, {"b", "gone"}, {"b", "a"}}};
  drop_links_without_stars(selection);
  EXPECT_EQ(selection.links, (LinkPairs{{"a", "b"}, {"b", "a"}}));
}

TEST(ZephTensionLinks, OpenTensionsBetweenDrawnDocuments) {
  Graph graph;
  doc(graph, "doc_a", R"j({"path":"p/a.md"})j");
  doc(graph, "doc_b", R"j({"path":"p/b.md"})j");
  doc(graph, "doc_hidden", R"j({"path":"p/h.md"})j");
  doc(graph, "tension_1", R"j({"a":"p/a.md","b":"p/b.md","kind":"supports"})j");
  // Without a kind the tension counts as contradicts. Its link runs from a to b as stored, here
  // from doc_b to doc_a.
  doc(graph, "tension_2", R"j({"a":"p/b.md","b":"p/a.md","status":"unresolved"})j");
  doc(graph, "tension_3", R"j({"a":"p/a.md","b":"p/b.md","status":"resolved"})j");
  // doc_hidden is in the graph but not among the drawn nodes, so this tension gives no link.
  doc(graph, "tension_4", R"j({"a":"p/a.md","b":"p/h.md"})j");
  // A status that is not a string leaves the tension open, as a missing one does for tension_1.
  doc(graph, "tension_5", R"j({"a":"p/a.md","b":"p/b.md","status":7,"kind":"questions"})j");
  // Only tension_1 is drawn as a node, yet tension_2 and tension_5 also give links: what counts is
  // that both documents are drawn. The ordinary link between them stays beside the new ones.
  Json data = Json::parse(R"j({"links":[{"source":"doc_a","target":"doc_b"},{"source":"tension_1","target":"doc_a"}],
      "nodes":[{"id":"doc_a"},{"id":"doc_b"},{"id":"tension_1"}]})j");
  tension_links(graph, data);
  EXPECT_EQ(
      data.dump(),
      R"j({"links":[{"source":"doc_a","target":"doc_b"},)j"
      R"j({"color":"rgba(108,190,120,0.9)","kind":"supports","source":"doc_a","target":"doc_b","tension":true},)j"
      R"j({"color":"rgba(228,90,90,0.9)","kind":"contradicts","source":"doc_b","target":"doc_a","tension":true},)j"
      R"j({"color":"rgba(176,138,232,0.9)","kind":"questions","source":"doc_a","target":"doc_b","tension":true}],)j"
      R"j("nodes":[{"id":"doc_a"},{"id":"doc_b"}]})j");
}

}  // namespace
}  // namespace zeph
