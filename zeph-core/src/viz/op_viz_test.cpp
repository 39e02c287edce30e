/*
 * Runs the viz operation on small libraries in a temporary folder and checks both its reply and
 * the page it leaves there. Some tests go through native_dispatch, others call op_viz directly.
 * The page is checked as text for titles, colours and escaping, and its embedded graph data is
 * parsed back to compare stars and links in order.
 */
#include "viz/op_viz.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ingest/library_file.h"
#include "test_support/temp_folder.h"
#include "viz/embedded_assets.h"

namespace zeph {
namespace {

// A missing file reads as empty text, which is how a test can tell that no page was written.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t occurrences(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
  // "aaa".
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
  return count;
}

// The graph data as the page's script reads it.
Json page_data(const std::string& page) {
  const std::string start = "<script type=\"application/json\" id=\"graph-data\">";
  const std::size_t from = page.find(start) + start.size();
  // The first closing tag ends the data, which holds as long as titles inside the JSON have their
  // "<" escaped.
  return Json::parse(page.substr(from, page.find("</script>", from) - from));
}

// The page lands beside the library file, so both live in `dir`. That member has to be declared
// before `file`, whose initializer uses it.
class ZephOpViz : public ::testing::Test {
 protected:
  void save(const Graph& graph) { ASSERT_TRUE(save_graph(graph, file).ok()); }
  std::string page() const { return read(dir.file("starmap.html")); }

  kova::test_support::TempFolder dir;
  std::string file = dir.file("memory.orrery");
};

TEST_F(ZephOpViz, EmptyLibraryGetsAPage) {
  // Nothing was saved here: a library file that does not exist loads as an empty graph, and the
  // operation still writes a page.
  const OpResult result = native_dispatch("viz", file, Json::object());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.reply(), (Json{{"html", dir.file("starmap.html")}}));
  const std::string text = page();
  EXPECT_NE(text.find("<title>My Galaxy — 0 stars, 0 links</title>"), std::string::npos);
  EXPECT_NE(text.find("<script type=\"application/json\" id=\"graph-data\">{\"links\":[],\"nodes\":[]}</script>"),
            std::string::npos);
  EXPECT_NE(
      text.find("<div id=\"legend\"><h4>Node Types <span class=\"legend-hint\">(click to filter)</span></h4>\n</div>"),
      std::string::npos);
  EXPECT_NE(text.find("background: #000011;"), std::string::npos);
  EXPECT_NE(text.find("<div id=\"mode-label\">full mode</div>"), std::string::npos);
  // Every placeholder filled, no comment line left, the library in the page once and whole.
  EXPECT_EQ(occurrences(text, starmap_vendor_script()), 1u);
  const std::string vendor_element = std::string("<script>").append(starmap_vendor_script()).append("</script>");
  const std::size_t vendor_at = text.find(vendor_element);
  ASSERT_NE(vendor_at, std::string::npos);
  // The drawing library is cut out first because it may itself contain the marks searched for
  // below; only the template's own text has to be free of them.
  const std::string own = text.substr(0, vendor_at) + text.substr(vendor_at + vendor_element.size());
  EXPECT_EQ(own.find("@@"), std::string::npos);
  EXPECT_EQ(own.find("<!--"), std::string::npos);
  EXPECT_EQ(own.find("\n//"), std::string::npos);
}

TEST_F(ZephOpViz, DrawsDocumentsSkeletonAndTensions) {
  Graph graph;
  // Two documents lie under one root, at different depths. The tension node names both by their
  // paths in `a` and `b`, and the last two edges start at nodes that do not become stars.
  ensure_node(graph, "root_notes").metadata = {{"path", "zeph://notes"}};
  ensure_node(graph, "doc_c").metadata = {{"path", "zeph://notes/a/b/c.md"}, {"title", "Bad </script><img>"}};
  ensure_node(graph, "doc_d").metadata = {{"path", "zeph://notes/d.md"}};
  ensure_node(graph, "tension_1").metadata = {{"a", "zeph://notes/a/b/c.md"}, {"b", "zeph://notes/d.md"}};
  add_edge(graph, "doc_c", "doc_d", EdgeValues{});
  add_edge(graph, "root_notes", "doc_c", EdgeValues{});
  add_edge(graph, "tension_1", "doc_c", EdgeValues{});
  save(graph);

  const OpResult result = native_dispatch("viz", file, Json{{"mode", "all"}, {"bg", "#fff"}});
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string text = page();
  EXPECT_EQ(text.find("</script><img>"), std::string::npos);
  // Escaping "<" is enough to keep the title from closing the script element; ">" stays as it is.
  EXPECT_NE(text.find(R"j("label":"Bad \u003c/script>\u003cimg>")j"), std::string::npos);
  const Json data = page_data(text);
  std::vector<std::string> ids;
  for (const Json& node : data.at("nodes")) ids.push_back(node.at("id"));
  // Documents come first, then the folders of doc_c from the deepest up to the root. The folder of
  // doc_d is that root folder, so it adds no star. Neither root_notes nor tension_1 is drawn.
  EXPECT_EQ(ids, (std::vector<std::string>{"doc_c", "doc_d", "folder_zeph_notes_a_b", "folder_zeph_notes_a",
                                           "folder_zeph_notes"}));
  std::vector<std::pair<std::string, std::string>> links;
  for (const Json& link : data.at("links")) links.emplace_back(link.at("source"), link.at("target"));
  // Of the three saved edges only doc_c to doc_d keeps both its ends. Two links between folders
  // and one tension link bring the total to four, and the tension repeats the pair of the first
  // link.
  EXPECT_EQ(links, (std::vector<std::pair<std::string, std::string>>{{"doc_c", "doc_d"},
                                                                     {"folder_zeph_notes_a_b", "folder_zeph_notes_a"},
                                                                     {"folder_zeph_notes_a", "folder_zeph_notes"},
                                                                     {"doc_c", "doc_d"}}));
  EXPECT_EQ(data.at("links").back().at("tension"), true);
  EXPECT_NE(text.find("<title>My Galaxy — 5 stars, 4 links</title>"), std::string::npos);
  EXPECT_NE(text.find("background: #fff;"), std::string::npos);
  EXPECT_NE(text.find("const PAGE_BG = \"#fff\";"), std::string::npos);
  EXPECT_NE(text.find("<div id=\"mode-label\">all mode</div>"), std::string::npos);
  EXPECT_NE(text.find("data-kind=\"folder\"><span class=\"dot\" style=\"background:#C58212\"></span>folder (3)</div>\n"
                      "<div class=\"legend-item\" data-kind=\"document\">"),
            std::string::npos);
}

TEST_F(ZephOpViz, RequestDefaultsAndUnsafeTexts) {
  // The first three rows show that an array, empty strings and numbers all lead to the defaults.
  // "Ego" differs from "ego" in case, so it needs no centre and is merely displayed. In the last
  // row the mode is escaped and kept, while the background fails the colour check and is replaced.
  const struct {
    Json request;
    const char* background;
    const char* mode;
  } cases[] = {
      {Json::array({1}), "#000011", "full"},
      {Json{{"mode", ""}, {"bg", ""}}, "#000011", "full"},
      {Json{{"mode", 3}, {"bg", 3}}, "#000011", "full"},
      {Json{{"mode", "Ego"}, {"bg", "rgb(1,2,3)"}}, "rgb(1,2,3)", "Ego"},
      {Json{{"mode", "x\"</script><b>"}, {"bg", "red;}</style><script>alert(1)</script>"}}, "#000011",
       "x&#34;&#60;/script&#62;&#60;b&#62;"},
  };
  for (const auto& c : cases) {
    const OpResult result = op_viz(file, c.request);
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string text = page();
    EXPECT_NE(text.find(std::string("background: ") + c.background + ";"), std::string::npos) << c.request;
    EXPECT_NE(text.find(std::string("const PAGE_BG = \"") + c.background + "\";"), std::string::npos) << c.request;
    EXPECT_NE(text.find(std::string("<div id=\"mode-label\">") + c.mode + " mode</div>"), std::string::npos)
        << c.request;
    EXPECT_NE(text.find(std::string("const VIZ_MODE = \"") + c.mode + "\";"), std::string::npos) << c.request;
    // The page has three script elements of its own, so a fourth closing tag would mean that
    // request text got in unescaped.
    EXPECT_EQ(occurrences(text, "</script>"), 3u) << c.request;
  }
}

TEST_F(ZephOpViz, EgoWithUnknownCentreWritesNothing) {
  Graph graph;
  ensure_node(graph, "doc_a").metadata = {{"path", "zeph://n/a.md"}};
  save(graph);
  // The second request names no centre, so it is looked up as empty text and the message ends
  // right after the colon and space.
  for (const Json& request : {Json{{"mode", "ego"}, {"ego", "zeph://n/zz.md"}}, Json{{"mode", "ego"}}}) {
    const OpResult result = native_dispatch("viz", file, request);
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string centre = request.value("ego", "");
    EXPECT_EQ(result.reply(), (Json{{"error", "not in index: " + centre}, {"html", nullptr}}));
  }
  // Each test has its own folder, so empty text here means that neither request wrote a page.
  EXPECT_EQ(page(), "");

  // The same library with a known centre does get a page, which shows that the missing file above
  // was due to the centre.
  const OpResult found = native_dispatch("viz", file, Json{{"mode", "ego"}, {"ego", "zeph://n/a.md"}});
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_NE(page().find("My Galaxy — 1 stars, 0 links"), std::string::npos);
}

TEST_F(ZephOpViz, FailuresOfTheLibraryAndTheWrite) {
  // An existing but empty file opens as a database without tables, so loading fails, unlike a file
  // that is absent.
  const std::string broken = dir.write("broken.orrery", "");
  const OpResult unreadable = op_viz(broken, Json::object());
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "no such table: nodes");

  // Here loading succeeds with an empty graph, and the failure comes from writing: fopen does not
  // create the missing folder, and its errno text becomes the error.
  const OpResult unwritable = op_viz(dir.file("missing/memory.orrery"), Json::object());
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error(), "No such file or directory");
}

TEST(ZephStarmapPagePath, BesideTheLibraryFile) {
  EXPECT_EQ(starmap_page_path("/a/b/memory.orrery"), "/a/b/starmap.html");
  // The folder is cut at a backslash but joined with "/", so the result mixes both separators.
  EXPECT_EQ(starmap_page_path("C:\\lib\\memory.orrery"), "C:\\lib/starmap.html");
  EXPECT_EQ(starmap_page_path("memory.orrery"), "starmap.html");
}

}  // namespace
}  // namespace zeph
