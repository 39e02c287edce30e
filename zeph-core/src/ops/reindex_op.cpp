// reindex: the library brought into line with the files of its roots in one pass.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/file_io.h"
#include "doc/doc_statements.h"
#include "ingest/library_file.h"
#include "ingest/prune.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/docs_list.h"
#include "ops/fingerprints.h"
#include "ops/operations.h"
#include "ops/progress.h"
#include "ops/root_files.h"
#include "ops/roots.h"
#include "portable/portable_path.h"

namespace zeph {

namespace {

constexpr std::uint64_t kProgressStep = 50;

struct KnownDoc {
  std::string name;
  const Json* metadata;
};

struct QueuedDoc {
  std::string path;
  std::optional<Json> overrides;
};

bool is_directory(const std::string& path) {
  const auto info = file_status(path);
  return info && S_ISDIR(info->st_mode);
}

// Live roots, their files and the places whose listing failed.
struct DiskView {
  std::vector<std::string> live_roots;
  std::unordered_map<std::string, struct stat> listed;  // with the metadata the listing read
  std::vector<std::string> unlisted;

  bool unknown(const std::string& path) const {
    return std::any_of(unlisted.begin(), unlisted.end(),
                       [&](const std::string& place) { return path == place || lies_below(path, place); });
  }

  bool vanished(const std::string& path) const {
    if (listed.contains(path)) return false;
    const bool under_live = std::any_of(live_roots.begin(), live_roots.end(),
                                        [&](const std::string& root) { return lies_below(path, root); });
    return under_live && !unknown(path);
  }
};

DiskView look_at_disk(const std::vector<std::string>& roots) {
  DiskView view;
  for (const std::string& root : roots) {
    if (!is_directory(resolve_stored_path(root))) continue;
    RootListing listing = list_root(root);
    for (std::size_t i = 0; i < listing.files.size(); ++i)
      view.listed.emplace(std::move(listing.files[i]), listing.metadata[i]);
    for (std::string& place : listing.unlisted) view.unlisted.push_back(std::move(place));
    view.live_roots.push_back(root);
  }
  return view;
}

void remove_pathless_docs(Graph& graph, bool& removed_any) {
  std::vector<std::string> pathless;
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    if (!it->second.metadata.is_object() || !it->second.metadata.contains("path")) pathless.push_back(it->second.name);
  }
  if (pathless.empty()) return;
  remove_docs(graph, pathless);
  prune_orphans(graph);
  removed_any = true;
}

}  // namespace

OpResult op_reindex(const std::string& library_file) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();
  bool changed = false;

  const std::vector<std::string> roots = list_roots(graph, library_file);
  for (const std::string& root : roots) {
    const std::vector<std::string> existing = root_paths(graph);
    if (std::find(existing.begin(), existing.end(), root) == existing.end()) {
      add_root_node(graph, root);
      changed = true;
    }
  }

  const DiskView disk = look_at_disk(roots);
  std::unordered_map<std::string, KnownDoc> known;
  for (const auto& [key, node] : graph.nodes) {
    if (const std::string* path = doc_path(key, node))
      known.insert_or_assign(*path, KnownDoc{node.name, &node.metadata});
  }
  const FingerprintMap stored = read_fingerprints(library_file);

  // Metadata copies outlive the removals below.
  std::vector<std::string> removal;
  std::uint64_t removed = 0;
  std::unordered_map<std::string, std::vector<Json>> vanished_by_fingerprint;
  for (auto it = known.begin(); it != known.end();) {
    if (!disk.vanished(it->first)) {
      ++it;
      continue;
    }
    removal.push_back(it->second.name);
    ++removed;
    if (const auto fingerprint = stored.find(it->first); fingerprint != stored.end()) {
      const std::string_view text = without_ingest_prefix(fingerprint->second);
      if (!text.empty()) vanished_by_fingerprint[std::string(text)].push_back(*it->second.metadata);
    }
    it = known.erase(it);
  }

  std::vector<std::string> order;
  order.reserve(disk.listed.size() + known.size());
  for (const auto& [path, info] : disk.listed) order.push_back(path);
  for (const auto& [path, doc] : known) {
    if (!disk.listed.contains(path)) order.push_back(path);
  }
  std::sort(order.begin(), order.end());

  FingerprintMap fresh;
  std::vector<QueuedDoc> reading;
  std::uint64_t added = 0;
  for (const std::string& path : order) {
    const auto listed = disk.listed.find(path);
    const auto info =
        listed != disk.listed.end() ? std::optional(listed->second) : file_status(resolve_stored_path(path));
    if (!info || !S_ISREG(info->st_mode)) continue;
    const std::string fingerprint = file_fingerprint(*info);
    // An ingest's "i:" value was taken before it read the file, so it vouches for the content
    // as much as one of ours; kept as stored, it leaves the side file as it is.
    const std::string* kept = nullptr;
    if (const auto doc = known.find(path); doc != known.end()) {
      const auto previous = stored.find(path);
      const bool unchanged = !fingerprint.empty() && previous != stored.end() &&
                             without_ingest_prefix(previous->second) == fingerprint;
      if (unchanged) {
        kept = &previous->second;
      } else {
        removal.push_back(doc->second.name);
        reading.push_back({path, user_overrides(*doc->second.metadata)});
      }
    } else {
      ++added;
      std::optional<Json> overrides;
      if (const auto match = vanished_by_fingerprint.find(fingerprint);
          !fingerprint.empty() && match != vanished_by_fingerprint.end() && match->second.size() == 1)
        overrides = user_overrides(match->second.front());
      reading.push_back({path, std::move(overrides)});
    }
    if (!fingerprint.empty()) fresh.emplace(path, kept ? *kept : fingerprint);
  }
  // The known documents point into the graph; drop them before it changes.
  known.clear();

  if (!removal.empty() || !reading.empty()) changed = true;
  remove_docs(graph, removal);
  const std::uint64_t total = reading.size();
  report_progress("reindex", 0, total);
  std::uint64_t done = 0;
  for (const QueuedDoc& doc : reading) {
    ingest_document(graph, doc.path, doc.overrides);
    ++done;
    if (done == total || done % kProgressStep == 0) report_progress("reindex", done, total);
  }
  if (changed) {
    resolve_links(graph);
    prune_orphans(graph);
  }
  bool pathless_removed = false;
  remove_pathless_docs(graph, pathless_removed);
  if (changed || pathless_removed) {
    if (auto saved = save_graph(graph, library_file); !saved.ok()) return OpResult::failure(saved.error());
  }
  if (fresh != stored) write_fingerprints(library_file, fresh);

  Json reply = Json::object();
  reply["added"] = added;
  reply["docs"] = docs_list(graph);
  reply["removed"] = removed;
  reply["roots"] = roots;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
