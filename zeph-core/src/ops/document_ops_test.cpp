// remove, unchart, meta and the document lookups through native_dispatch.
#include <filesystem>

#include <gtest/gtest.h>

#include "ingest/graph.h"
#include "ingest/library_file.h"
#include "testing/engine_fixture.h"

namespace zeph {
namespace {

// Adds shortcuts for what the tests look at: the listed paths in their sorted order, the nodes in
// the library file, and the document entry that `meta` returns.
class ZephDocumentOps : public testing::EngineTest {
 protected:
  std::vector<std::string> paths() {
    std::vector<std::string> listed;
    const Json reply = call("load");
    for (const Json& entry : reply.at("docs")) listed.push_back(entry.at("path"));
    return listed;
  }
  // Loads the graph from the library file, so it checks what an operation wrote and not just what
  // it replied. The key must be given in normalised form, such as "tag_shared".
  bool has_node(const std::string& key) { return load_graph(library).value().nodes.contains(key); }
  Json meta(Json request) { return call("meta", std::move(request)).at("doc"); }
};

TEST_F(ZephDocumentOps, RemoveCountsEveryNamingEntry) {
  const std::string a = doc("a.md", "---\ntags: only_a, shared\n---\nSee [[b]].\n");
  const std::string b = doc("b.md", "---\ntags: shared\n---\n# B\n");
  ingest({a, b});
  // Requests that remove nothing: no paths member (null stands for that here), a text instead of
  // an array, an empty array, and an array with an unknown path and a number.
  const struct {
    Json paths;
    int removed;
  } no_ops[] = {{nullptr, 0}, {"zeph://r/a.md", 0}, {Json::array(), 0}, {Json::array({"zeph://r/none.md", 3}), 0}};
  // An unchanged write time shows that a request which removes nothing does not write the library.
  const auto written = std::filesystem::last_write_time(library);
  for (const auto& test : no_ops) {
    Json request = Json::object();
    if (!test.paths.is_null()) request["paths"] = test.paths;
    EXPECT_EQ(call("remove", request).at("removed"), test.removed) << test.paths;
  }
  EXPECT_EQ(std::filesystem::last_write_time(library), written);

  // The count is of entries that name a document, not of documents removed: b is named twice and
  // counts 2, while the unknown path and the number 7 count nothing.
  EXPECT_EQ(call("remove", Json{{"paths", {b, b, "zeph://r/none.md", 7}}}).at("removed"), 2);
  EXPECT_EQ(paths(), std::vector<std::string>{a});
  EXPECT_TRUE(has_node("linktarget_b"));  // a's link now leads nowhere
  EXPECT_TRUE(has_node("tag_shared"));
  EXPECT_TRUE(has_node("tag_only_a"));
  // With a gone, nothing uses the shared tag or the dangling link target any more, so both nodes
  // go with it.
  call("remove", Json{{"paths", {a}}});
  EXPECT_FALSE(has_node("tag_shared"));
  EXPECT_FALSE(has_node("linktarget_b"));
}

TEST_F(ZephDocumentOps, UnchartKeepsDocumentsOfNestedRoots) {
  const std::string top = doc("top.md", "# Top\n");
  const std::string inner = doc("inner/in.md", "# In\n");
  dir.write("rootx/x.md", "# X\n");
  ingest({top, inner});
  call("ingest", Json{{"root", "zeph://r/inner"}});
  // A sibling whose name extends the root's name is not under it.
  call("ingest", Json{{"paths", {"zeph://rx/x.md"}}});

  Json reply = call("unchart", Json{{"root", "zeph://r/"}});
  EXPECT_EQ(reply,
            Json({{"removed", 1}, {"removed_paths", {top}}, {"root", "zeph://r"}, {"roots", {"zeph://r/inner"}}}));
  EXPECT_EQ(paths(), (std::vector<std::string>{inner, "zeph://rx/x.md"}));
  // The inner root has no other root inside it, so its document goes now, and its root node goes
  // as well.
  reply = call("unchart", Json{{"root", "zeph://r/inner"}});
  EXPECT_EQ(reply.at("removed_paths"), Json::array({inner}));
  EXPECT_EQ(reply.at("roots"), Json::array());
  EXPECT_FALSE(has_node("root_zeph_r_inner"));
}

TEST_F(ZephDocumentOps, UnchartWithoutAMatchChangesNothing) {
  ingest({doc("a.md", "# A\n")});
  const std::string before = bytes_of(library);
  // A missing root, a number, nothing but slashes and an unknown root get the same reply: nothing
  // removed, a null root and the list of roots as it stands.
  for (const Json& root : {Json(nullptr), Json(5), Json("///"), Json("zeph://other")}) {
    Json request = Json::object();
    if (!root.is_null()) request["root"] = root;
    EXPECT_EQ(call("unchart", request),
              Json({{"removed", 0}, {"removed_paths", Json::array()}, {"root", nullptr}, {"roots", {"zeph://r"}}}));
  }
  // Comparing bytes also catches a rewrite that would leave the replies the same.
  EXPECT_EQ(bytes_of(library), before);
}

TEST_F(ZephDocumentOps, UnchartOfALegacyRootRemovesItsDocuments) {
  const std::string a = doc("a.md", "# A\n");
  // The document is ingested by path and not through a root, so the root comes from the file
  // written next.
  call("ingest", Json{{"paths", {a}}});
  dir.write("lib.orrery.roots.json", R"(["zeph://r"])");
  EXPECT_EQ(call("unchart", Json{{"root", "zeph://r"}}).at("removed"), 1);
  // The uncharted root is taken out of this file too, which leaves an empty array.
  EXPECT_EQ(bytes_of(library + ".roots.json"), "[]");
}

TEST_F(ZephDocumentOps, MetaTagsCategoryAndConfidence) {
  const std::string a = doc("a.md", "---\ntags: own, work\ncategory: Mine\n---\n# A\n");
  ingest({a});
  // " x " is trimmed to "x", while the empty text and the number are skipped. Removal wins over
  // adding, so "x" does not stay, and the document's own tag "work" is hidden. Only "own" is left.
  Json entry = meta({{"path", a}, {"add_tags", {" x ", "", 5, "x", "own"}}, {"remove_tags", {"x", "work"}}});
  EXPECT_EQ(entry.at("tags"), Json::array({"own"}));
  // Adding "work" brings the hidden own tag back. "Work" differs in case, so it is a separate tag
  // and is listed after the document's own ones.
  entry = meta({{"path", a}, {"add_tags", {"Work", "work"}}});
  EXPECT_EQ(entry.at("tags"), Json::array({"own", "work", "Work"}));
  entry = meta({{"path", a}, {"category", "  Research "}});
  EXPECT_EQ(entry.at("category"), "Research");
  // Null clears the category set by the user, and the one from the front matter shows again.
  entry = meta({{"path", a}, {"category", nullptr}});
  EXPECT_EQ(entry.at("category"), "Mine");

  const struct {
    Json confidence;
    Json listed;
  } confidences[] = {{0.8, 0.8},         {1, 1},       {"high", nullptr}, {true, nullptr}, {"0.25", 0.25},
                     {nullptr, nullptr}, {"", nullptr}};
  for (const auto& test : confidences)
    EXPECT_EQ(meta({{"path", a}, {"confidence", test.confidence}}).at("confidence"), test.listed) << test.confidence;
  meta({{"path", a}, {"confidence", 0.5}});
  // A request without a confidence member leaves the stored value alone, unlike an explicit null,
  // which clears it.
  EXPECT_EQ(meta({{"path", a}}).at("confidence"), 0.5);
  // A path with no document gives a null entry and not an error, even when there are tags to add.
  EXPECT_EQ(call("meta", Json{{"path", "zeph://r/none.md"}, {"add_tags", {"t"}}}).at("doc"), nullptr);
}

TEST_F(ZephDocumentOps, TagBothAddedAndRemovedEndsRemoved) {
  const std::string a = doc("a.md", "---\ntags: own\n---\n# A\n");
  ingest({a});
  EXPECT_EQ(meta({{"path", a}, {"add_tags", {"own", "new"}}, {"remove_tags", {"own", "new"}}}).at("tags"),
            Json::array());
  const Graph graph = load_graph(library).value();
  for (const auto& [key, node] : graph.nodes) {
    if (!key.starts_with("doc_")) continue;
    // "own" comes from the document itself, so hiding it needs a lasting entry in user_untags.
    // "new" was only ever a user tag, so dropping it leaves nothing to record.
    EXPECT_EQ(node.metadata.at("user_tags"), "");
    EXPECT_EQ(node.metadata.at("user_untags"), "own");
    // The edges to the tag nodes must follow the metadata, or the graph would still tie the
    // document to tags that are no longer listed.
    EXPECT_EQ(current_edge(graph, node.name, "tag_own"), nullptr);
    EXPECT_EQ(current_edge(graph, node.name, "tag_new"), nullptr);
  }
  // Adding the own tag back takes it out of the untags.
  EXPECT_EQ(meta({{"path", a}, {"add_tags", {"own"}}}).at("tags"), Json::array({"own"}));
}

TEST_F(ZephDocumentOps, AliasesFollowAsciiCaseAndRedirectLinks) {
  const std::string a = doc("a.md", "See [[Nickname]].\n");
  const std::string b = doc("b.md", "# B\n");
  ingest({a, b});
  EXPECT_EQ(call("load").at("docs")[0].at("links"), Json::array());
  // "nickname" equals "Nickname" when ASCII case is ignored, so only the first spelling is kept.
  meta({{"path", b}, {"add_aliases", {"Nickname", "nickname", "Élan"}}});
  EXPECT_EQ(call("aliases", Json{{"path", b}}).at("aliases"), Json::array({"Nickname", "Élan"}));
  // The link in a.md now leads to b.md although a.md was not ingested again.
  EXPECT_EQ(call("load").at("docs")[0].at("links"), Json::array({b}));
  // "NICKNAME" removes the alias, but "élan" does not match "Élan": only ASCII letters are folded,
  // and É is not one of them.
  meta({{"path", b}, {"remove_aliases", {"NICKNAME", "élan"}}});
  EXPECT_EQ(call("aliases", Json{{"path", b}}).at("aliases"), Json::array({"Élan"}));
  meta({{"path", b}, {"remove_aliases", {"Élan"}}});
  EXPECT_EQ(call("aliases", Json{{"path", b}}).at("aliases"), Json::array());
  EXPECT_EQ(call("load").at("docs")[0].at("links"), Json::array());
  EXPECT_EQ(call("aliases", Json{{"path", root_folder + "/b.md"}}).at("aliases"), Json::array());
}

TEST_F(ZephDocumentOps, AliasNeverTakesATitleOrFileName) {
  const std::string plan = doc("plan.md", "# Plan\n");
  const std::string other = doc("other.md", "# Other\n");
  ingest({plan, other});
  // The alias competes with the title and the file name of plan.md. Both rank above it, so the
  // target "plan" must still lead there.
  meta({{"path", other}, {"add_aliases", {"Plan"}}});
  Json resolved = call("resolve", Json{{"targets", {"plan"}}}).at("resolved");
  EXPECT_EQ(resolved.at("plan"), plan);
}

TEST_F(ZephDocumentOps, ResolveKeepsTargetsAsSentAndIgnoresBackslashes) {
  const std::string plan = doc("work/plan.md", "---\ntitle: Project Plan\n---\n");
  ingest({plan});
  // Matching ignores outer spaces and case, and looks at the last part after a slash, so "
  // PLAN.MD  " and "other/plan.md" both find the document. The reply keeps each target as sent,
  // spaces included, and leaves out 7 and null. A backslash does not separate folders, so
  // "notes\plan.md" finds nothing.
  const Json reply = call("resolve", Json{{"targets",
                                           {"Project Plan", 7, nullptr, "  PLAN.MD  ", "other/plan.md", "plan.markdown",
                                            "notes\\plan.md", "   ", "nothing"}}});
  EXPECT_EQ(reply, Json({{"resolved",
                          {{"  PLAN.MD  ", plan},
                           {"Project Plan", plan},
                           {"nothing", nullptr},
                           {"notes\\plan.md", nullptr},
                           {"other/plan.md", plan},
                           {"plan.markdown", plan},
                           {"   ", nullptr}}}}));
  // Missing targets, or targets that are not an array, give an empty object and not an error.
  EXPECT_EQ(call("resolve", Json::object()), Json({{"resolved", Json::object()}}));
  EXPECT_EQ(call("resolve", Json{{"targets", "Plan"}}), Json({{"resolved", Json::object()}}));
}

TEST_F(ZephDocumentOps, ConceptsGroupUnresolvedLinksBySlug) {
  // The link to b resolves, so it is not a concept. Quantum Foam is named twice here but counts
  // this document once.
  const std::string a = doc("a.md", "[[Quantum Foam]] and [[Quantum Foam]] and [[Beta]] and [[b]]\n");
  // The double space and the exclamation mark vanish in the slug, so this joins "Quantum_Foam" and
  // brings its count to 2. Case is kept, so "quantum foam" forms a group of its own.
  const std::string b = doc("b.md", "[[Quantum  Foam!]] and [[quantum foam]] and [[Beta]]\n");
  const std::string c = doc("c.md", "[[Beta]] and [[Alpha]] and [[alpha]]\n");
  ingest({a, b, c});
  const Json concepts = call("concepts").at("concepts");
  // Groups are ordered by falling count and then by key in byte order, which puts "Alpha" before
  // "alpha".
  EXPECT_EQ(concepts, Json::parse(R"([
    {"count":3,"key":"Beta","name":"Beta","refs":["zeph://r/a.md","zeph://r/b.md","zeph://r/c.md"]},
    {"count":2,"key":"Quantum_Foam","name":"Quantum Foam","refs":["zeph://r/a.md","zeph://r/b.md"]},
    {"count":1,"key":"Alpha","name":"Alpha","refs":["zeph://r/c.md"]},
    {"count":1,"key":"alpha","name":"alpha","refs":["zeph://r/c.md"]},
    {"count":1,"key":"quantum_foam","name":"quantum foam","refs":["zeph://r/b.md"]}])"));
}

TEST_F(ZephDocumentOps, DocByIdAndProtected) {
  const std::string id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  const std::string a = doc("a.md", "---\nkova_id: " + id + "\nkova-protect: readonly\n---\n");
  const std::string b = doc("b.md", "---\nkova-protect: write\n---\n");
  const std::string c = doc("c.md", "\xEF\xBB\xBF---\nkova-protect: read\n---\n");
  // The protect text stands in the body here, after the front matter has closed and 300 more
  // characters have passed, so it must not count.
  const std::string d = doc("d.md", "---\ntitle: x\n---\n" + std::string(300, 'x') + "kova-protect: read\n");
  ingest({a, b, c, d});
  EXPECT_EQ(call("protected"), Json({{"docs", {a}}}));
  // The file is deleted without another ingest, and the document still leaves the list: the answer
  // depends on the file on disk and not on the graph alone.
  std::filesystem::remove(root_folder + "/a.md");
  EXPECT_EQ(call("protected"), Json({{"docs", Json::array()}}));

  // An id in lowercase must find the same document as the uppercase one in the front matter.
  Json lower = id;
  for (char& ch : lower.get_ref<std::string&>()) ch = static_cast<char>(std::tolower(ch));
  const Json found = call("doc_by_id", Json{{"id", lower}});
  EXPECT_EQ(found.at("found"), true);
  EXPECT_EQ(found.at("path"), a);
  // An id that is well formed but unknown is a normal reply with found set to false, not an error.
  EXPECT_EQ(call("doc_by_id", Json{{"id", "01ARZ3NDEKTSV4RRFFQ69G5FAA"}}), Json({{"found", false}}));
  // Refused are a missing id, a number, an id with the letter I, and ids of 25 and 27 characters
  // where 26 are needed.
  for (const Json& bad : {Json(nullptr), Json(5), Json("01ARZ3NDEKTSV4RRFFQ69G5FAI"), Json("01ARZ3NDEKTSV4RRFFQ69G5FA"),
                          Json("01ARZ3NDEKTSV4RRFFQ69G5FAVV")}) {
    const OpResult result = attempt("doc_by_id", bad.is_null() ? Json::object() : Json{{"id", bad}});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "doc_by_id: bad id");
  }
}

}  // namespace
}  // namespace zeph
