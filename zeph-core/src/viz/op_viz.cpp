/*
 * Draws a library file as one HTML page: it loads the graph, selects stars by mode, adds folders,
 * turns the selection into JSON and fills the page template. Each step works on the result of the
 * one before, so their order matters. A library that cannot be loaded or a page that cannot be
 * written fails the operation, whereas an unknown ego centre is a successful reply with an error
 * text and no page.
 */
#include "viz/op_viz.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ingest/library_file.h"
#include "ingest/names.h"
#include "viz/embedded_assets.h"
#include "viz/page_text.h"
#include "viz/star_map_data.h"
#include "viz/star_selection.h"

namespace zeph {

namespace {

constexpr std::string_view kDefaultBackground = "#000011";

// A missing member, a value that is no string and an empty string all give the fallback, as does a
// request that is no object.
std::string text_or(const Json& request, const char* member, std::string_view fallback) {
  const auto found = request.is_object() ? request.find(member) : request.end();
  if (!request.is_object() || found == request.end() || !found->is_string()) return std::string(fallback);
  const std::string& text = found->get_ref<const std::string&>();
  return text.empty() ? std::string(fallback) : text;
}

std::size_t array_size(const Json& data, const char* member) {
  const auto found = data.find(member);
  return found != data.end() && found->is_array() ? found->size() : 0;
}

Status write_file(const std::string& path, std::string_view text) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return Failure{std::strerror(errno)};
  // Flushing here brings out errors of buffered writes, such as a full disk, while they can still
  // be reported; the result of the closing fclose is lost in the deleter.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
    return Failure{std::strerror(errno)};
  }
  return ok_status();
}

}  // namespace

std::string starmap_page_path(const std::string& library_file) {
  const std::string folder = path_folder(library_file);
  // A bare file name lies in the current folder, not in the file system's root.
  if (folder.empty() && library_file.find_first_of("/\\") == std::string::npos) return "starmap.html";
  return folder + "/starmap.html";
}

OpResult op_viz(const std::string& library_file, const Json& request) {
  Result<Graph> loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();
  const std::vector<std::string> roots = root_folders(graph);
  StarLabels labels = star_labels(graph);

  const std::string mode = text_or(request, "mode", "full");
  std::string background = text_or(request, "bg", kDefaultBackground);
  // The colour goes into the page without escaping, so text that is not recognised as a colour is
  // silently replaced by the default.
  if (!is_css_colour(background)) background = kDefaultBackground;

  StarSelection selection;
  // The comparison is exact: "Ego" or any other word draws the whole library, though the page
  // still shows that word as its mode.
  if (mode == "ego") {
    const auto ego = request.is_object() ? request.find("ego") : request.end();
    const std::string centre =
        request.is_object() && ego != request.end() && ego->is_string() ? ego->get<std::string>() : "";
    std::optional<StarSelection> neighbourhood = ego_neighbourhood(graph, centre);
    if (!neighbourhood) return OpResult::success(Json{{"error", "not in index: " + centre}, {"html", nullptr}});
    selection = std::move(*neighbourhood);
  } else {
    selection = whole_library(graph);
  }
  folder_skeleton(graph, roots, selection, labels);
  // Links are checked once the folder stars are in the selection, or links between folders would
  // be lost.
  drop_links_without_stars(selection);

  StarMapData data = star_map_data(graph, selection.names, selection.links, labels);
  // Added to the finished link list, so tension links come last and are counted in N_EDGES.
  tension_links(graph, data.graph_data);

  const std::map<std::string, std::string, std::less<>> values = {
      {"VENDOR", std::string(starmap_vendor_script())},
      {"GRAPH_DATA", script_safe_json(data.graph_data)},
      {"TITLE", "My Galaxy"},
      {"BG", background},
      {"MODE", escape_page_text(mode)},
      {"N_NODES", std::to_string(array_size(data.graph_data, "nodes"))},
      {"N_EDGES", std::to_string(array_size(data.graph_data, "links"))},
      {"LEGEND", legend_html(data.legend)},
  };
  // Comments are stripped before the values go in, so the stripping cannot touch lines of the
  // inserted drawing library.
  const std::string page = fill_placeholders(strip_template_comments(starmap_template()), values);

  const std::string path = starmap_page_path(library_file);
  if (Status written = write_file(path, page); !written.ok()) return OpResult::failure(written.error());
  return OpResult::success(Json{{"html", path}});
}

}  // namespace zeph
