// merge: another copy of a library folded into this one; newer single-valued relations win.
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/file_io.h"
#include "ingest/batch_removal.h"
#include "ingest/library_file.h"
#include "ingest/sqlite_db.h"
#include "ops/operations.h"

namespace zeph {

namespace {

// Length-prefixed, so no text can make two different keys equal.
std::string edge_identity_key(const Edge& edge) {
  std::string key;
  // Source "a" and target "bc" give "1:a;2:bc;", while "ab" and "c" give "2:ab;1:c;", though the
  // plain texts joined would be equal.
  const auto put = [&](std::string_view text) { key += fmt::format("{}:{};", text.size(), text); };
  put(edge.source);
  put(edge.target);
  // Confidence, strength, rule, time and created_at are not put into the key. An incoming edge
  // that differs from a local one only in these counts as already present.
  for (const auto& [name, value] : relation_modifiers(edge.modifiers)) {
    put(name);
    put(value);
  }
  return key;
}

// "located_in" and "categorized" keep one target per source.
std::optional<std::string> single_valued_action(const Edge& edge) {
  if (!edge.modifiers.is_object()) return std::nullopt;
  const auto action = edge.modifiers.find("action");
  if (action == edge.modifiers.end() || !action->is_string()) return std::nullopt;
  const std::string& text = action->get_ref<const std::string&>();
  // Edges with another action get nothing here, so merge_edges adds them without looking for
  // rivals.
  if (text != "located_in" && text != "categorized") return std::nullopt;
  return text;
}

// Gives nothing when the database passes, otherwise the text of the problem. It opens the file
// read-only, so checking does not alter the incoming copy.
std::optional<std::string> integrity_problem(const std::string& path) {
  auto db = SqliteDatabase::open(path, SqliteDatabase::Mode::ReadOnly);
  if (!db.ok()) return fmt::format("incoming unreadable: {}", db.error());
  auto check = db.value().prepare("PRAGMA quick_check");
  if (!check.ok()) return fmt::format("integrity check failed to run: {}", check.error());
  // SQLite answers a quick_check with rows of text. No row, or another type, means the check
  // itself did not run, which is reported apart from damage it found.
  if (check.value().step() != SqliteStatement::Step::Row || sqlite3_column_type(check.value().raw(), 0) != SQLITE_TEXT)
    return fmt::format("integrity check failed to run: {}", db.value().error_message());
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.value().raw(), 0));
  // SQLite can return null when memory runs out. The empty text then differs from "ok" and the
  // merge is refused.
  const std::string result = text != nullptr ? text : "";
  if (result != "ok") return fmt::format("integrity check failed: {}", result);
  return std::nullopt;
}

// Local edges by (source key, single-valued action), kept up to date as edges are appended.
class ConflictIndex {
 public:
  // Keeps a reference, so the graph must outlive the index. Positions are stored as well, so edges
  // may be appended but must not be moved or erased while the index is in use.
  explicit ConflictIndex(const Graph& graph) : graph_(graph) {}

  // Catching up first lets edges added earlier in the same merge count as local ones. The result
  // may include removed edges, which the caller has to filter out.
  const std::vector<std::size_t>& candidates(const std::string& source_key, const std::string& action) {
    catch_up();
    // A lasting empty list, so that a miss can also return a reference.
    static const std::vector<std::size_t> kNone;
    const auto found = positions_.find(source_key + '\0' + action);
    return found == positions_.end() ? kNone : found->second;
  }

 private:
  void catch_up() {
    // Resumes where the last call stopped, so an edge is examined once over the whole merge. The
    // key is put together just as in candidates; the two must stay alike.
    for (; seen_ < graph_.edges.size(); ++seen_) {
      const Edge& edge = graph_.edges[seen_];
      if (const auto action = single_valued_action(edge))
        positions_[node_key(edge.source) + '\0' + *action].push_back(seen_);
    }
  }

  const Graph& graph_;
  std::size_t seen_ = 0;
  std::unordered_map<std::string, std::vector<std::size_t>> positions_;
};

struct MergeCounts {
  std::uint64_t added_edges = 0;
  std::uint64_t added_nodes = 0;
  std::uint64_t enriched_nodes = 0;
  std::uint64_t stale_skipped = 0;
  std::uint64_t superseded_edges = 0;
};

// Adds the incoming edges that local lacks. For a single-valued action the newest edge wins: it
// either replaces the local edges to other targets or is skipped.
void merge_edges(Graph& local, const Graph& incoming, MergeCounts& counts) {
  std::unordered_set<std::string> present;
  present.reserve(local.edges.size());
  for (const Edge& edge : local.edges) present.insert(edge_identity_key(edge));

  BatchRemoval removal(local);
  ConflictIndex conflicts(local);
  for (const Edge& edge : incoming.edges) {
    if (present.contains(edge_identity_key(edge))) continue;
    if (const auto action = single_valued_action(edge)) {
      const std::string target_key = node_key(edge.target);
      std::vector<std::pair<std::string, std::string>> rivals;
      double newest = std::numeric_limits<double>::lowest();
      for (std::size_t position : conflicts.candidates(node_key(edge.source), *action)) {
        // An edge displaced earlier in this merge still has its position in the index but no
        // longer competes.
        if (removal.removed(position)) continue;
        const Edge& rival = local.edges[position];
        // An edge to the same target is no rival, even if its other modifiers differ; both can
        // stay.
        if (node_key(rival.target) == target_key) continue;
        newest = std::max(newest, rival.created_at);
        // Rivals are collected before anything is removed, because an incoming edge that turns out
        // stale must leave them in place.
        rivals.emplace_back(rival.source, rival.target);
      }
      if (!rivals.empty()) {
        // Only a strictly newer edge wins. With rivals from 100 and 200, an incoming edge from 150
        // or 200 is skipped, and one from 201 replaces both. Written with the negation, the test
        // also turns away a time that is not a number.
        if (!(edge.created_at > newest)) {
          ++counts.stale_skipped;
          continue;
        }
        for (const auto& [source, target] : rivals) {
          if (removal.remove_edge(source, target)) ++counts.superseded_edges;
        }
      }
    }
    EdgeValues values;
    values.confidence = edge.confidence;
    values.strength = edge.strength;
    values.rule = edge.rule;
    values.time = edge.time;
    // The original time is carried over, so a later merge compares the edge by its real age and
    // not by when it was merged.
    values.created_at = edge.created_at;
    values.modifiers = edge.modifiers;
    add_edge(local, edge.source, edge.target, std::move(values));
    ++counts.added_edges;
  }
  // Completes the batch once the last edge is added; until then the loop relies on positions in
  // local.edges staying put.
  removal.finish();
}

// Local values win here whatever their age: an existing node only has its gaps filled. Local
// "color" = "red" stays against an incoming "blue", while an attribute it lacks is copied.
void merge_nodes(Graph& local, const Graph& incoming, MergeCounts& counts) {
  for (const auto& [key, node] : incoming.nodes) {
    const auto found = local.nodes.find(key);
    if (found == local.nodes.end()) {
      set_node_properties(local, node.name, node.namespace_name,
                          node.metadata.is_object() ? node.metadata : Json::object());
      local.nodes.at(key).anchor_type = node.anchor_type;
      ++counts.added_nodes;
      continue;
    }
    Node& mine = found->second;
    bool changed = false;
    if (!mine.metadata.is_object()) mine.metadata = Json::object();
    if (node.metadata.is_object()) {
      for (const auto& [attribute, value] : node.metadata.items()) {
        // The test is for presence, so a local value that is null or empty is kept too.
        if (mine.metadata.contains(attribute)) continue;
        mine.metadata[attribute] = value;
        changed = true;
      }
    }
    if (!mine.anchor_type && node.anchor_type) {
      mine.anchor_type = node.anchor_type;
      changed = true;
    }
    if (!mine.namespace_name && node.namespace_name) {
      mine.namespace_name = node.namespace_name;
      changed = true;
    }
    // Counts the node once, however many of its values were filled in.
    if (changed) ++counts.enriched_nodes;
  }
}

}  // namespace

OpResult op_merge(const std::string& library_file, const Json& request) {
  const std::string incoming_path = text_member(request, "incoming");
  // When the file has no status the check is skipped, and load_graph below decides what a missing
  // incoming library means.
  if (file_status(incoming_path)) {
    if (auto problem = integrity_problem(incoming_path))
      return OpResult::failure(fmt::format("merge refused incoming: {}", *problem));
  }
  auto local = load_graph(library_file);
  if (!local.ok()) return OpResult::failure(local.error());
  auto incoming = load_graph(incoming_path);
  if (!incoming.ok()) return OpResult::failure(incoming.error());

  MergeCounts counts;
  merge_edges(local.value(), incoming.value(), counts);
  merge_nodes(local.value(), incoming.value(), counts);
  // The merges change only the graph in memory. A failure before this point therefore leaves the
  // library file as it was.
  if (auto saved = save_graph(local.value(), library_file); !saved.ok()) return OpResult::failure(saved.error());

  Json reply = Json::object();
  reply["added_edges"] = counts.added_edges;
  reply["added_nodes"] = counts.added_nodes;
  reply["enriched_nodes"] = counts.enriched_nodes;
  reply["stale_skipped"] = counts.stale_skipped;
  reply["superseded_edges"] = counts.superseded_edges;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
