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
  const std::string* name;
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

// Live roots, their listings and the places whose listing failed.
struct DiskView {
  std::vector<std::string> live_roots;
  std::vector<RootListing> listings;  // files with the metadata the listing read
  std::vector<std::string> unlisted;

  bool unknown(std::string_view path) const {
    return std::any_of(unlisted.begin(), unlisted.end(),
                       [&](const std::string& place) { return path == place || lies_below(path, place); });
  }

  bool under_live_root(std::string_view path) const {
    return std::any_of(live_roots.begin(), live_roots.end(),
                       [&](const std::string& root) { return lies_below(path, root); });
  }
};

DiskView look_at_disk(const std::vector<std::string>& roots) {
  DiskView view;
  for (const std::string& root : roots) {
    if (!is_directory(resolve_stored_path(root))) continue;
    RootListing listing = list_root(root);
    for (std::string& place : listing.unlisted) view.unlisted.push_back(std::move(place));
    view.listings.push_back(std::move(listing));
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

// What the run knows of one stored path. The texts it points to belong to the graph, the
// listings and the stored fingerprints, which outlive the table.
struct PathFacts {
  const struct stat* listed = nullptr;  // the first listing's metadata of the file
  std::optional<KnownDoc> known;        // the document carrying the path; the last in name order
  const std::string* stored = nullptr;  // its stored fingerprint
  bool kept = false;                    // the stored fingerprint stays the fresh one
};

// One table over every path the run looks at, keyed by views of texts held elsewhere: a large
// library's paths are hashed once each and nothing is copied, where one table per role made
// the work grow faster than the library as the tables left the processor's caches.
using PathTable = std::unordered_map<std::string_view, PathFacts>;

// What one run will do, worked out on the graph as the library file holds it.
struct Plan {
  std::vector<std::string> roots;
  bool root_node_missing = false;    // a root that only the legacy side file names
  std::vector<std::string> removal;  // node names
  std::vector<QueuedDoc> reading;    // in ascending order of path
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  std::optional<FingerprintMap> fingerprints;  // the side file's next content, when it changes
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
  const FingerprintList stored = read_fingerprint_list(library_file);
  std::size_t listed_count = 0;
  for (const RootListing& listing : disk.listings) listed_count += listing.files.size();
  PathTable table;
  table.reserve(listed_count + listed_count / 8);
  for (const RootListing& listing : disk.listings) {
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
      PathFacts& facts = table[listing.files[i]];
      if (facts.listed == nullptr) facts.listed = &listing.metadata[i];
    }
  }
  // Document nodes are the "doc_" stretch of the node map, in name order.
  for (auto it = graph.nodes.lower_bound("doc_"); it != graph.nodes.end() && it->first.starts_with("doc_"); ++it) {
    const Node& node = it->second;
    const auto path = node.metadata.is_object() ? node.metadata.find("path") : node.metadata.end();
    if (!node.metadata.is_object() || path == node.metadata.end()) {
      plan.pathless = true;
      continue;
    }
    if (path->is_string()) table[path->get_ref<const std::string&>()].known = KnownDoc{&node.name, &node.metadata};
  }
  // A stored path the run does not look at leaves the side file, which then changes.
  bool stored_elsewhere = false;
  std::size_t stored_count = 0;
  for (const auto& [path, fingerprint] : stored) {
    const auto found = table.find(path);
    if (found == table.end()) {
      stored_elsewhere = true;
      continue;
    }
    if (found->second.stored == nullptr) ++stored_count;
    found->second.stored = &fingerprint;  // of a repeated path, the later entry
  }

  // Metadata copies outlive the removals the run makes.
  std::unordered_map<std::string, std::vector<Json>> vanished_by_fingerprint;
  for (auto& [path, facts] : table) {
    if (!facts.known || facts.listed != nullptr || !disk.under_live_root(path) || disk.unknown(path)) continue;
    plan.removal.push_back(*facts.known->name);
    ++plan.removed;
    if (facts.stored != nullptr) {
      const std::string_view text = without_ingest_prefix(*facts.stored);
      if (!text.empty()) vanished_by_fingerprint[std::string(text)].push_back(*facts.known->metadata);
    }
    facts.known.reset();  // out of the run: neither listed nor known
  }

  // The side file's next content is the fresh fingerprints; it changes unless each of them
  // equals a stored one and there are as many.
  std::size_t fresh_count = 0;
  bool fresh_differs = false;
  std::vector<std::pair<std::string_view, std::string>> computed;  // fresh values not taken from the side file
  std::string fingerprint;
  for (auto& [path, facts] : table) {
    if (facts.listed == nullptr && !facts.known) continue;
    const auto info = facts.listed != nullptr ? std::optional(*facts.listed) : file_status(resolve_stored_path(path));
    if (!info || !S_ISREG(info->st_mode)) continue;
    file_fingerprint_into(*info, fingerprint);
    // An ingest's "i:" value was taken before it read the file, so it vouches for the content
    // as much as one of ours; kept as stored, it leaves the side file as it is.
    if (facts.known) {
      facts.kept =
          !fingerprint.empty() && facts.stored != nullptr && without_ingest_prefix(*facts.stored) == fingerprint;
      if (!facts.kept) {
        plan.removal.push_back(*facts.known->name);
        plan.reading.push_back({std::string(path), user_overrides(*facts.known->metadata)});
      }
    } else {
      ++plan.added;
      std::optional<Json> overrides;
      if (const auto match = vanished_by_fingerprint.find(fingerprint);
          !fingerprint.empty() && match != vanished_by_fingerprint.end() && match->second.size() == 1)
        overrides = user_overrides(match->second.front());
      plan.reading.push_back({std::string(path), std::move(overrides)});
    }
    if (fingerprint.empty()) continue;
    ++fresh_count;
    if (!facts.kept) {
      if (facts.stored == nullptr || *facts.stored != fingerprint) fresh_differs = true;
      computed.emplace_back(path, fingerprint);
    }
  }
  std::sort(plan.reading.begin(), plan.reading.end(),
            [](const QueuedDoc& a, const QueuedDoc& b) { return a.path < b.path; });

  if (fresh_differs || stored_elsewhere || fresh_count != stored_count) {
    FingerprintMap fresh;
    fresh.reserve(fresh_count);
    for (auto& [path, fingerprint] : computed) fresh.emplace(path, std::move(fingerprint));
    for (const auto& [path, facts] : table) {
      if (facts.kept) fresh.emplace(path, *facts.stored);
    }
    plan.fingerprints = std::move(fresh);
  }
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
    if (plan.fingerprints) write_fingerprints(library_file, *plan.fingerprints);
    // The same list a load of this graph gives; made here, the next load finds it ready.
    return quiet_reply_of(plan, load_reply(current.value()));
  }

  Graph graph = *current.value();
  current.value().reset();
  carry_out(plan, graph);
  const auto written = save_and_keep(std::move(graph), library_file);
  if (!written.ok()) return OpResult::failure(written.error());
  if (plan.fingerprints) write_fingerprints(library_file, *plan.fingerprints);
  // The list a load of the written graph gives; the next load finds it ready.
  return reply_of(plan, load_reply(written.value()));
}

}  // namespace zeph
