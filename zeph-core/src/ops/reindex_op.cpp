// reindex: the library brought into line with the files of its roots in one pass.
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/file_io.h"
#include "doc/doc_statements.h"
#include "doc/document_reads.h"
#include "ingest/library_file.h"
#include "ingest/prune.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/docs_list.h"
#include "ops/fingerprints.h"
#include "ops/library_cache.h"
#include "ops/operations.h"
#include "ops/progress.h"
#include "ops/root_files.h"
#include "ops/roots.h"
#include "portable/portable_path.h"

namespace zeph {

namespace {

constexpr std::uint64_t kProgressStep = 50;
// Documents read ahead at a time, as an ingest does.
constexpr std::size_t kReadAhead = 512;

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

std::vector<std::string> pathless_docs(const Graph& graph) {
  std::vector<std::string> pathless;
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    if (!it->second.metadata.is_object() || !it->second.metadata.contains("path")) pathless.push_back(it->second.name);
  }
  return pathless;
}

// What one run will do, worked out on the graph as the library file holds it.
struct Plan {
  std::vector<std::string> roots;
  bool root_node_missing = false;    // a root that only the legacy side file names
  std::vector<std::string> removal;  // node names
  std::vector<QueuedDoc> reading;
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  FingerprintMap stored;
  FingerprintMap fresh;
  bool pathless = false;

  bool changes_graph() const { return root_node_missing || !removal.empty() || !reading.empty() || pathless; }
};

Plan plan_run(const Graph& graph, const std::string& library_file) {
  Plan plan;
  plan.roots = list_roots(graph, library_file);
  const std::vector<std::string> existing = root_paths(graph);
  plan.root_node_missing = std::any_of(plan.roots.begin(), plan.roots.end(), [&](const std::string& root) {
    return std::find(existing.begin(), existing.end(), root) == existing.end();
  });

  const DiskView disk = look_at_disk(plan.roots);
  std::unordered_map<std::string, KnownDoc> known;
  for (const auto& [key, node] : graph.nodes) {
    if (const std::string* path = doc_path(key, node))
      known.insert_or_assign(*path, KnownDoc{node.name, &node.metadata});
  }
  plan.stored = read_fingerprints(library_file);
  const FingerprintMap& stored = plan.stored;

  // Metadata copies outlive the removals the run makes.
  std::unordered_map<std::string, std::vector<Json>> vanished_by_fingerprint;
  for (auto it = known.begin(); it != known.end();) {
    if (!disk.vanished(it->first)) {
      ++it;
      continue;
    }
    plan.removal.push_back(it->second.name);
    ++plan.removed;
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
      const bool unchanged =
          !fingerprint.empty() && previous != stored.end() && without_ingest_prefix(previous->second) == fingerprint;
      if (unchanged) {
        kept = &previous->second;
      } else {
        plan.removal.push_back(doc->second.name);
        plan.reading.push_back({path, user_overrides(*doc->second.metadata)});
      }
    } else {
      ++plan.added;
      std::optional<Json> overrides;
      if (const auto match = vanished_by_fingerprint.find(fingerprint);
          !fingerprint.empty() && match != vanished_by_fingerprint.end() && match->second.size() == 1)
        overrides = user_overrides(match->second.front());
      plan.reading.push_back({path, std::move(overrides)});
    }
    if (!fingerprint.empty()) plan.fresh.emplace(path, kept ? *kept : fingerprint);
  }
  plan.pathless = !pathless_docs(graph).empty();
  return plan;
}

// The run's changes, made on the caller's own copy of the graph.
void carry_out(const Plan& plan, Graph& graph) {
  for (const std::string& root : plan.roots) {
    const std::vector<std::string> existing = root_paths(graph);  // afresh: a new node may name the next root
    if (std::find(existing.begin(), existing.end(), root) == existing.end()) add_root_node(graph, root);
  }
  const bool changed = plan.root_node_missing || !plan.removal.empty() || !plan.reading.empty();
  remove_docs(graph, plan.removal);
  const std::uint64_t total = plan.reading.size();
  report_progress("reindex", 0, total);
  std::uint64_t done = 0;
  for (std::size_t start = 0; start < plan.reading.size(); start += kReadAhead) {
    const std::size_t end = std::min(plan.reading.size(), start + kReadAhead);
    std::vector<const std::string*> paths;
    for (std::size_t i = start; i < end; ++i) paths.push_back(&plan.reading[i].path);
    std::vector<DocumentRead> reads = read_documents(paths);  // on several threads, then applied in order
    for (std::size_t i = start; i < end; ++i) {
      const QueuedDoc& doc = plan.reading[i];
      DocumentRead& read = reads[i - start];
      if (changes_statements(doc.overrides)) {
        ingest_document(graph, doc.path, read.facts, doc.overrides);
      } else {
        apply_document(graph, doc.path, std::move(read.statements));
      }
      ++done;
      if (done == total || done % kProgressStep == 0) report_progress("reindex", done, total);
    }
  }
  if (changed) {
    resolve_links(graph);
    prune_orphans(graph);
  }
  const std::vector<std::string> pathless = pathless_docs(graph);
  if (!pathless.empty()) {
    remove_docs(graph, pathless);
    prune_orphans(graph);
  }
}

// The reply of a reindex: its document list is the one a load of the same graph answers,
// shared with it rather than copied.
OpResult reply_of(const Plan& plan, const std::shared_ptr<const Json>& listed) {
  Json others = Json::object();
  others["added"] = plan.added;
  others["removed"] = plan.removed;
  others["roots"] = plan.roots;
  return OpResult::success_sharing(std::move(others), "docs", shared_docs(listed));
}

// The reply of a reindex that found nothing to do, kept while the library and its roots stay:
// a repeated one then answers the same reply.
struct QuietReply {
  std::mutex lock;
  std::weak_ptr<const Json> listed;  // the load reply whose documents it holds
  std::vector<std::string> roots;
  std::optional<OpResult> reply;
};

QuietReply& quiet_reply() {
  static QuietReply kept;
  return kept;
}

OpResult quiet_reply_of(const Plan& plan, const std::shared_ptr<const Json>& listed) {
  QuietReply& kept = quiet_reply();
  std::lock_guard guard(kept.lock);
  if (kept.reply && kept.listed.lock() == listed && kept.roots == plan.roots) return *kept.reply;
  kept.reply = reply_of(plan, listed);
  kept.listed = listed;
  kept.roots = plan.roots;
  return *kept.reply;
}

}  // namespace

// The dispatcher leaves the library cache to this operation: a run that finds nothing to do
// works on the cached graph and keeps it; one that changes the library empties it first.
OpResult op_reindex(const std::string& library_file) {
  auto current = cached_graph(library_file);
  if (!current.ok()) return OpResult::failure(current.error());
  const Plan plan = plan_run(*current.value(), library_file);
  if (!plan.changes_graph()) {
    report_progress("reindex", 0, 0);
    if (plan.fresh != plan.stored) write_fingerprints(library_file, plan.fresh);
    // The same list a load of this graph gives; made here, the next load finds it ready.
    return quiet_reply_of(plan, load_reply(current.value()));
  }

  Graph graph = *current.value();
  current.value().reset();
  carry_out(plan, graph);
  const auto written = save_and_keep(std::move(graph), library_file);
  if (!written.ok()) return OpResult::failure(written.error());
  if (plan.fresh != plan.stored) write_fingerprints(library_file, plan.fresh);
  // The list a load of the written graph gives; the next load finds it ready.
  return reply_of(plan, load_reply(written.value()));
}

}  // namespace zeph
