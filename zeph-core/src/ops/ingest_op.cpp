// ingest: named documents into the library, with move detection by kova_id and progress reports.
#include <fmt/format.h>
#include <algorithm>
#include <future>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/file_io.h"
#include "doc/analysis.h"
#include "doc/doc_statements.h"
#include "doc/doc_text.h"
#include "doc/document_reads.h"
#include "ingest/batch_removal.h"
#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ingest/prune.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/docs_list.h"
#include "ops/fingerprints.h"
#include "ops/library_cache.h"
#include "ops/operations.h"
#include "ops/progress.h"
#include "ops/roots.h"
#include "portable/parallel_work.h"
#include "portable/portable_path.h"

namespace zeph {

namespace {

constexpr std::uint64_t kProgressStep = 50;
// Paths read ahead at a time: enough to keep the threads busy, few enough for steady progress.
constexpr std::size_t kReadAhead = 512;

constexpr std::size_t kNotRead = static_cast<std::size_t>(-1);

// Paths [start, end) of the request, and the reads of those that the run will read.
struct ReadStretch {
  std::size_t start;
  std::size_t end;
  std::vector<std::size_t> slot;  // per path: its place in the reads, or kNotRead
  std::future<std::vector<DocumentRead>> reads;
};

struct DocRef {
  std::string name;
  std::string path;
};

// What decides the links of a document and of the links to it; nothing when there is no node.
std::optional<std::string> link_key(const Graph& graph, const std::string& name) {
  const auto node = graph.nodes.find(node_key(name));
  if (node == graph.nodes.end()) return std::nullopt;
  const Json& metadata = node->second.metadata;
  return fmt::format("{}\x01{}\x01{}\x01{}", node_attr_str(metadata, "path"), node_attr_str(metadata, "title"),
                     node_attr_str(metadata, "user_aliases"), node_attr_str(metadata, "links"));
}

std::optional<Json> overrides_of(const Graph& graph, const std::string& name) {
  const auto node = graph.nodes.find(node_key(name));
  if (node == graph.nodes.end()) return std::nullopt;
  return user_overrides(node->second.metadata);
}

bool is_links_to(const Edge& edge) {
  if (!edge.modifiers.is_object()) return false;
  const auto action = edge.modifiers.find("action");
  return action != edge.modifiers.end() && action->is_string() && action->get_ref<const std::string&>() == "links_to";
}

class IngestRun {
 public:
  IngestRun(Graph& graph, bool force) : graph_(graph), force_(force), removal_(graph) {
    for (const auto& [key, node] : graph.nodes) {
      const std::string* path = doc_path(key, node);
      if (path == nullptr) continue;
      known_.insert(*path);
      by_path_[*path] = node.name;
      const auto id = node.metadata.find("kova_id");
      if (id != node.metadata.end() && id->is_string()) by_id_[id->get<std::string>()] = DocRef{node.name, *path};
    }
  }

  // The forced documents lose their incoming links with their nodes; their linkers are redone.
  void touch_backlinks_of_forced(const Json& paths) {
    std::unordered_set<std::string> forced;
    for (const Json& path : paths) {
      if (!path.is_string()) continue;
      if (const auto found = by_path_.find(path.get_ref<const std::string&>()); found != by_path_.end())
        forced.insert(node_key(found->second));
    }
    if (forced.empty()) return;
    std::string buffer;
    for (const Edge& edge : graph_.edges) {
      if (is_links_to(edge) && forced.contains(std::string(node_key_view(edge.target, buffer))))
        touched_.insert(node_key(edge.source));
    }
  }

  // Whether take() would read the path now; only such paths are read ahead.
  bool will_read(const std::string& path) const { return force_ || !known_.contains(path); }

  // `read` holds the path's metadata and facts when they were read ahead.
  void take(const std::string& path, DocumentRead* read) {
    if (known_.contains(path) && !force_) {
      ++skipped_;
      return;
    }
    DocumentRead own = read != nullptr ? DocumentRead{} : std::move(read_documents({&path}).front());
    DocumentRead& document = read != nullptr ? *read : own;
    metadata_.push_back(document.metadata);
    if (known_.contains(path)) {
      if (const auto found = by_path_.find(path); found != by_path_.end()) {
        const std::string name = found->second;
        const auto key_before = link_key(graph_, name);
        const auto overrides = overrides_of(graph_, name);
        removal_.remove_node(name);
        ingest(path, document, overrides);
        if (link_key(graph_, name) != key_before) full_links_ = true;
        touched_.insert(node_key(name));
        node_removed_ = true;
      } else {
        ingest(path, document, std::nullopt);
        touched_.insert(node_key(doc_node_name(path)));
        full_links_ = true;
      }
      changed_ = true;
      ingested_.push_back(path);
      return;
    }
    const std::optional<Json> carried = carried_by_move(path);
    ingest(path, document, carried);
    known_.insert(path);
    ingested_.push_back(path);
    touched_.insert(node_key(doc_node_name(path)));
    ++added_;
    full_links_ = true;
    changed_ = true;
  }

  void note_changed() { changed_ = true; }
  bool changed() const { return changed_; }

  // Links, orphans; the graph is then ready to save.
  void settle() {
    removal_.finish();
    if (full_links_) {
      resolve_links(graph_);
    } else {
      const std::set<std::string> only(touched_.begin(), touched_.end());
      resolve_links(graph_, &only);
    }
    if (node_removed_) prune_orphans(graph_);
  }

  const std::vector<std::string>& ingested() const { return ingested_; }
  // Each read document's file metadata, taken before it was read; none when it had none.
  const std::vector<std::optional<struct stat>>& metadata() const { return metadata_; }
  std::uint64_t added() const { return added_; }
  std::uint64_t skipped() const { return skipped_; }

 private:
  // The statements made ahead serve unless user overrides change them.
  void ingest(const std::string& path, DocumentRead& document, const std::optional<Json>& overrides) {
    if (changes_statements(overrides)) {
      ingest_document(graph_, path, document.facts, overrides);
    } else {
      apply_document(graph_, path, std::move(document.statements));
    }
  }

  // The overrides of a library document with the same kova_id whose file is gone.
  std::optional<Json> carried_by_move(const std::string& path) {
    if (by_id_.empty()) return std::nullopt;
    const auto id = front_matter_id(read_doc_text(path));
    if (!id) return std::nullopt;
    const auto found = by_id_.find(*id);
    if (found == by_id_.end()) return std::nullopt;
    const DocRef old = found->second;
    if (old.path == path || file_status(resolve_stored_path(old.path))) return std::nullopt;
    std::optional<Json> carried = overrides_of(graph_, old.name);
    if (carried) removal_.remove_node(old.name);
    by_id_.erase(found);
    node_removed_ = true;
    return carried;
  }

  Graph& graph_;
  bool force_;
  BatchRemoval removal_;
  std::unordered_set<std::string> known_;
  std::unordered_map<std::string, std::string> by_path_;
  std::unordered_map<std::string, DocRef> by_id_;
  std::unordered_set<std::string> touched_;  // node keys
  std::vector<std::string> ingested_;
  std::vector<std::optional<struct stat>> metadata_;  // beside ingested_
  std::uint64_t added_ = 0;
  std::uint64_t skipped_ = 0;
  bool changed_ = false;
  bool node_removed_ = false;
  bool full_links_ = false;
};

// The side file's text with the read documents' fingerprints; nothing when it stays as it is.
std::optional<std::string> updated_fingerprints(const std::string& library_file, const std::vector<std::string>& paths,
                                                const std::vector<std::optional<struct stat>>& metadata) {
  FingerprintMap fingerprints = read_fingerprints(library_file);
  bool changed = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const auto& info = metadata[i];
    if (!info) continue;
    const std::string fingerprint = file_fingerprint(*info);
    if (fingerprint.empty()) continue;
    std::string& stored = fingerprints[path];
    if (without_ingest_prefix(stored) == fingerprint && !stored.empty()) continue;
    stored = "i:" + fingerprint;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return fingerprints_text(fingerprints);
}

}  // namespace

OpResult op_ingest(const std::string& library_file, const Json& request) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();

  bool root_added = false;
  if (const Json* root = member(request, "root"); root != nullptr && root->is_string()) {
    const std::string& text = root->get_ref<const std::string&>();
    const std::vector<std::string> existing = root_paths(graph);
    if (std::find(existing.begin(), existing.end(), text) == existing.end()) {
      add_root_node(graph, text);
      root_added = true;
    }
    std::vector<std::string> roots = list_roots(graph, library_file);
    roots.push_back(text);
    if (auto written = write_roots_json(library_file, std::move(roots)); !written.ok())
      return OpResult::failure(written.error());
  }

  IngestRun run(graph, true_member(request, "force"));
  if (root_added) run.note_changed();
  if (const Json* paths = member(request, "paths"); paths != nullptr && paths->is_array()) {
    if (true_member(request, "force")) run.touch_backlinks_of_forced(*paths);
    const std::uint64_t total = paths->size();
    const bool report = total >= kProgressStep;
    if (report) report_progress("ingest", 0, total);
    const Json::array_t& list = paths->get_ref<const Json::array_t&>();
    // Each stretch is read on other threads while the one before it is taken into the graph.
    // Its paths are chosen before that one is taken: one that the earlier stretch makes known
    // is read for nothing, as a repeated path within a stretch is, and take() skips it.
    const auto read_stretch = [&](std::size_t start) {
      ReadStretch stretch{start, std::min(list.size(), start + kReadAhead), {}, {}};
      std::vector<const std::string*> wanted;
      stretch.slot.assign(stretch.end - start, kNotRead);
      for (std::size_t i = start; i < stretch.end; ++i) {
        if (!list[i].is_string() || !run.will_read(list[i].get_ref<const std::string&>())) continue;
        stretch.slot[i - start] = wanted.size();
        wanted.push_back(&list[i].get_ref<const std::string&>());
      }
      stretch.reads = run_beside([wanted = std::move(wanted)] { return read_documents(wanted); });
      return stretch;
    };
    std::uint64_t position = 0;
    std::optional<ReadStretch> next;
    if (!list.empty()) next = read_stretch(0);
    while (next) {
      ReadStretch stretch = std::move(*next);
      std::vector<DocumentRead> reads = stretch.reads.get();
      next.reset();
      if (stretch.end < list.size()) next = read_stretch(stretch.end);
      for (std::size_t i = stretch.start; i < stretch.end; ++i) {
        if (report && position != 0 && position % kProgressStep == 0) report_progress("ingest", position, total);
        ++position;
        if (!list[i].is_string()) continue;
        const std::size_t slot = stretch.slot[i - stretch.start];
        run.take(list[i].get_ref<const std::string&>(), slot != kNotRead ? &reads[slot] : nullptr);
      }
    }
    if (report) report_progress("ingest", total, total);
  }

  Json docs = Json::array();                // only a run that read documents has changed the graph
  std::shared_ptr<const Json> every_doc;    // when the run read the whole library: the load's list
  std::optional<std::string> fingerprints;  // the side file's next text
  if (run.changed()) {
    run.settle();
    // Written on a second thread while the document list of the same graph is made; the next
    // operation, often the reindex that follows a charting, finds both ready.
    const auto written = std::make_shared<const Graph>(std::move(graph));
    std::future<Status> saving = std::async(std::launch::async, [&] { return save_graph(*written, library_file); });
    const std::shared_ptr<const Json> listed = load_reply(written);
    // The reply's list and the fingerprints are worked out while the library is written too;
    // the side file is replaced only after it.
    if (!run.ingested().empty()) fingerprints = updated_fingerprints(library_file, run.ingested(), run.metadata());
    const std::unordered_set<std::string> ingested(run.ingested().begin(), run.ingested().end());
    const auto was_read = [&](const Json& entry) {
      return ingested.contains(entry.at("path").get_ref<const std::string&>());
    };
    const Json& listed_docs = listed->at("docs");
    if (std::all_of(listed_docs.begin(), listed_docs.end(), was_read)) {
      every_doc = shared_docs(listed);
    } else {
      for (const Json& entry : listed_docs) {
        if (was_read(entry)) docs.push_back(entry);
      }
    }
    if (auto saved = saving.get(); !saved.ok()) return OpResult::failure(saved.error());
    keep_written_graph(library_file, written);
  }
  if (fingerprints) write_fingerprints_text(library_file, *fingerprints);

  Json reply = Json::object();
  reply["added"] = run.added();
  reply["skipped"] = run.skipped();
  if (every_doc) return OpResult::success_sharing(std::move(reply), "docs", std::move(every_doc));
  reply["docs"] = std::move(docs);
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
