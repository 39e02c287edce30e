// Writes a sample library of N documents and draws its star map; prints the time of the draw.
// The browser test and the figures use it:  zeph_starmap_sample <documents> <folder>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "ingest/graph.h"
#include "ingest/library_file.h"
#include "ingest/names.h"
#include "zeph/engine.h"

namespace {

using zeph::Json;

// Documents in nested folders of one root, each linked to two others, tagged and categorised,
// with a few open tensions, as ingesting a real library gives.
zeph::Graph sample_library(int documents) {
  zeph::Graph graph;
  zeph::ensure_node(graph, "root_notes").metadata = {{"path", "zeph://notes"}};
  for (int i = 0; i < documents; ++i) {
    // Because 12 divides 60, the topic number fixes the area: documents 15 and 75 both land in
    // area3/topic15. There are never more than 60 different folders, however many documents are
    // asked for.
    const std::string folder = fmt::format("zeph://notes/area{}/topic{}", i % 12, i % 60);
    const std::string name = fmt::format("doc_note_{}", i);
    // The title carries angle brackets, so the page gets text that HTML could read as a tag. The
    // tag common stands only in the metadata, while the numbered tag also gets an edge below.
    zeph::ensure_node(graph, name).metadata = {{"path", fmt::format("{}/note-{}.md", folder, i)},
                                               {"title", fmt::format("Note {} <b>", i)},
                                               {"tags", fmt::format("t{}, common", i % 40)},
                                               {"category", fmt::format("c{}", i % 7)},
                                               {"headings", "# Title | ## Part | plain"}};
    // Captures the graph and the current name by reference, so it is valid only within this pass
    // of the loop.
    const auto link = [&](const std::string& target, const char* action) {
      zeph::EdgeValues values;
      values.modifiers = {{"action", action}};
      zeph::ensure_node(graph, target);
      zeph::add_edge(graph, name, target, values);
    };
    if (i > 0) link(fmt::format("doc_note_{}", (i * 7) % i), "links_to");
    if (i > 1) link(fmt::format("doc_note_{}", (i * 13) % i), "links_to");
    link("folder_" + zeph::slugify(folder), "located_in");
    link(fmt::format("tag_t{}", i % 40), "tagged");
    link(fmt::format("cat_c{}", i % 7), "categorized");
    // Documents 0, 50, 100 and so on point to a page that has no document, each to its own.
    if (i % 50 == 0) link(fmt::format("linktarget_Missing_{}", i), "links_to");
  }
  // The bound on i + 1 makes sure the second document exists. Steps of 20 below 200 give at most
  // ten tensions, and a library of one document has none.
  for (int i = 0; i + 1 < documents && i < 200; i += 20) {
    zeph::ensure_node(graph, fmt::format("tension_{}", i)).metadata = {
        {"a", fmt::format("zeph://notes/area{}/topic{}/note-{}.md", i % 12, i % 60, i)},
        {"b", fmt::format("zeph://notes/area{}/topic{}/note-{}.md", (i + 1) % 12, (i + 1) % 60, i + 1)},
        {"kind", i % 40 == 0 ? "supports" : "contradicts"}};
  }
  return graph;
}

}  // namespace

// Returns 2 for a wrong number of arguments and 1 when saving or drawing fails, with the reason on
// stderr.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zeph_starmap_sample <documents> <folder>\n");
    return 2;
  }
  // Text that is not a number becomes 0, which gives a library holding only the root node.
  const int documents = std::atoi(argv[1]);
  const std::string library = std::string(argv[2]) + "/memory.orrery";
  // The draw receives only the library's path, so the file has to be written first.
  if (auto saved = zeph::save_graph(sample_library(documents), library); !saved.ok()) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  // The clock starts after building and saving, so the time covers the dispatch call alone. A
  // steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  const zeph::OpResult result = zeph::native_dispatch("viz", library, Json::object());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!result.ok()) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  // One line with tabs between its three fields, so a calling script can split it.
  std::printf("%s\t%d documents\t%.1f ms\n", result.reply().at("html").get<std::string>().c_str(), documents, ms);
  return 0;
}
