/*
 * Saves a graph as a new SQLite file and loads one back. A save writes all rows in one transaction
 * to a temporary file beside the library and then renames it over the old one, so a failed write
 * leaves the old library in place. JSON texts are prepared on several threads first, while the
 * rows themselves go in on one connection. A load checks the type of each column, puts nodes under
 * their keys, takes edges in id order and then builds the edge index. The first failure ends
 * either operation.
 */
#include "ingest/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <sqlite3.h>

#include "base/file_io.h"
#include "files/folders.h"
#include "ingest/sqlite_db.h"
#include "portable/parallel_work.h"
#include "text/utf8.h"

namespace zeph {

namespace {

constexpr std::string_view kInsertVersion = "INSERT OR REPLACE INTO schema_info (key, value) VALUES ('version', ?1)";
// Parameters count from 1 and must match the bind calls in write_rows. A new column needs a place
// here, in the select and in the decoder.
constexpr std::string_view kInsertNode =
    "INSERT INTO nodes (name, namespace, anchor_type, metadata_json, tension, activation, self_relevance) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kInsertEdge =
    "INSERT INTO edges (source, target, confidence, strength, rule, time, modifiers_json, session_id, event_id, "
    "last_used, preference, salience, created_at, edge_class, delay_k) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// The decoder reads these columns by position from 0, so their order must match decode_node.
constexpr std::string_view kSelectNodes =
    "SELECT name, namespace, anchor_type, metadata_json, tension, activation, self_relevance FROM nodes";
// The order matters: of several edges of one pair the last in the list is the current one, and
// list order has to survive a save and a load.
constexpr std::string_view kSelectEdges =
    "SELECT source, target, confidence, strength, rule, time, modifiers_json, session_id, event_id, last_used, "
    "preference, salience, created_at, edge_class, delay_k FROM edges ORDER BY id";

// Room for every page of a large library (some 30 MB for 10,000 documents) until the commit, and
// for the sorts that build the edge indexes: with the default 2 MB, pages were written, read back
// and written again. The pages written are the same.
constexpr std::string_view kSavePragmas = "PRAGMA journal_mode=DELETE; PRAGMA cache_size=-131072;";

// Tells whether the modifiers need filtering before they are written. A value that is not an
// object also answers true, because stored_modifiers then turns it into an empty object.
bool has_memory_only_keys(const Json& modifiers) {
  if (!modifiers.is_object()) return true;
  for (const auto& [key, value] : modifiers.items()) {
    if (!key.empty() && key.front() == '_') return true;
  }
  return false;
}

// The JSON texts of the rows, in row order.
struct RowTexts {
  std::vector<std::string> nodes;  // metadata, in key order
  std::vector<std::string> edges;  // stored modifiers
};

// Written on several threads, a block of rows each, before the rows go in one by one.
RowTexts row_texts(const Graph& graph) {
  constexpr std::size_t kBlock = 512;
  // Pointers give access by row number, which the map cannot. They stay valid because the graph is
  // not changed here.
  std::vector<const Node*> nodes;
  nodes.reserve(graph.nodes.size());
  for (const auto& [key, node] : graph.nodes) nodes.push_back(&node);
  RowTexts texts{std::vector<std::string>(nodes.size()), std::vector<std::string>(graph.edges.size())};
  const std::size_t rows = nodes.size() + graph.edges.size();
  // Nodes and edges form one row range, nodes first. With 300 nodes and 700 edges, (1000 + 511) /
  // 512 gives 2 blocks: rows 0 to 511 and 512 to 999. Row 512 is then edge 212. Each row writes
  // its own preallocated string, so no lock is needed.
  parallel_for((rows + kBlock - 1) / kBlock, [&](std::size_t block) {
    for (std::size_t row = block * kBlock; row < std::min(rows, (block + 1) * kBlock); ++row) {
      if (row < nodes.size()) {
        const Json& metadata = nodes[row]->metadata;
        texts.nodes[row] = compact_json(metadata.is_object() ? metadata : Json::object());
      } else {
        const Edge& edge = graph.edges[row - nodes.size()];
        // Builds a filtered copy just for edges that need it; the others are written directly from
        // the graph.
        texts.edges[row - nodes.size()] =
            compact_json(has_memory_only_keys(edge.modifiers) ? stored_modifiers(edge) : edge.modifiers);
      }
    }
  });
  return texts;
}

Status write_rows(SqliteDatabase& db, const Graph& graph) {
  // Comes before BEGIN, as SQLite does not change the journal mode inside a transaction. A
  // negative cache_size counts KiB, so 131072 stands for 128 MiB.
  if (auto status = db.execute_batch(kSavePragmas); !status.ok()) return status;
  // One transaction covers schema and rows. An early return below leaves it uncommitted, and
  // save_graph then never reaches its rename.
  if (auto status = db.execute_batch("BEGIN;"); !status.ok()) return status;
  // The schema comes in two parts: the first must run before the inserts, the second after the
  // last row.
  const auto [before_rows, after_rows] = schema_script_around_rows();
  if (auto status = db.execute_batch(before_rows); !status.ok()) return status;

  auto version = db.prepare(kInsertVersion);
  if (!version.ok()) return Failure{version.error()};
  version.value().bind_text(1, kSchemaVersion);
  if (auto status = version.value().run(); !status.ok()) return status;

  const RowTexts texts = row_texts(graph);
  auto insert_node = db.prepare(kInsertNode);
  if (!insert_node.ok()) return Failure{insert_node.error()};
  SqliteStatement& nodes = insert_node.value();
  std::size_t node_row = 0;
  for (const auto& [key, node] : graph.nodes) {
    // Both row_texts and this loop walk the map in key order, so a running counter pairs each node
    // with its text.
    const std::string& metadata = texts.nodes[node_row++];
    nodes.bind_text(1, node.name);
    nodes.bind_optional_text(2, node.namespace_name);
    nodes.bind_optional_text(3, node.anchor_type);
    nodes.bind_text(4, metadata);
    nodes.bind_double(5, node.tension);
    nodes.bind_double(6, node.activation);
    nodes.bind_double(7, node.self_relevance);
    if (auto status = nodes.run(); !status.ok()) return status;
  }

  auto insert_edge = db.prepare(kInsertEdge);
  if (!insert_edge.ok()) return Failure{insert_edge.error()};
  SqliteStatement& edges = insert_edge.value();
  // Rows go in by list position, which keeps older versions of a pair before newer ones.
  for (std::size_t row = 0; row < graph.edges.size(); ++row) {
    const Edge& edge = graph.edges[row];
    const std::string& modifiers = texts.edges[row];
    edges.bind_text(1, edge.source);
    edges.bind_text(2, edge.target);
    edges.bind_double(3, edge.confidence);
    edges.bind_double(4, edge.strength);
    edges.bind_optional_text(5, edge.rule);
    edges.bind_optional_text(6, edge.time);
    edges.bind_text(7, modifiers);
    edges.bind_optional_text(8, edge.session_id);
    edges.bind_optional_text(9, edge.event_id);
    edges.bind_optional_double(10, edge.last_used);
    edges.bind_double(11, edge.preference);
    edges.bind_double(12, edge.salience);
    edges.bind_double(13, edge.created_at);
    edges.bind_text(14, edge.edge_class);
    edges.bind_int64(15, edge.delay_k);
    if (auto status = edges.run(); !status.ok()) return status;
  }
  if (auto status = db.execute_batch(after_rows); !status.ok()) return status;
  return db.execute_batch("COMMIT;");
}

// Reads one result row by position; the first failure is kept and later reads are skipped.
class RowDecoder {
 public:
  explicit RowDecoder(sqlite3_stmt* statement) : statement_(statement) {}

  std::string text(int index) {
    std::string value;
    // After a failure the value stays empty. A decoder can therefore read all columns without a
    // check after each, as long as the caller asks failed() before using the record.
    if (!failed() && expect(index, SQLITE_TEXT)) value = utf8_text(index);
    return value;
  }

  std::optional<std::string> optional_text(int index) {
    // NULL is a normal absent value here, while in text() it is a type failure.
    if (failed() || sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    if (!expect(index, SQLITE_TEXT)) return std::nullopt;
    return utf8_text(index);
  }

  double real(int index) {
    if (failed()) return 0.0;
    const int kind = sqlite3_column_type(statement_, index);
    // A whole number may be stored as an integer, so both numeric types are accepted; text, blob
    // and NULL are failures.
    if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) {
      fail_type(index, kind);
      return 0.0;
    }
    return kind == SQLITE_INTEGER ? static_cast<double>(sqlite3_column_int64(statement_, index))
                                  : sqlite3_column_double(statement_, index);
  }

  std::optional<double> optional_real(int index) {
    // NULL is checked before real(), which would report it as a wrong type.
    if (failed() || sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    return real(index);
  }

  std::int64_t integer(int index) {
    if (failed() || !expect(index, SQLITE_INTEGER)) return 0;
    return sqlite3_column_int64(statement_, index);
  }

  // After a failed read this parses the empty text; read_rows drops the whole record, so the
  // result is not used.
  Json json_object(int index) { return parse_json_object(text(index)); }

  // The message doubles as the failure flag, so each failure must set a text that is not empty.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  static const char* kind_name(int kind) {
    switch (kind) {
      case SQLITE_NULL: return "Null";
      case SQLITE_INTEGER: return "Integer";
      case SQLITE_FLOAT: return "Real";
      case SQLITE_TEXT: return "Text";
      // SQLite has five storage types, so what remains is a blob.
      default: return "Blob";
    }
  }

  std::string_view column_name(int index) const {
    const char* name = sqlite3_column_name(statement_, index);
    return name != nullptr ? name : "";
  }

  bool expect(int index, int kind) {
    const int found = sqlite3_column_type(statement_, index);
    if (found == kind) return true;
    // Callers test failed() before coming here, so an earlier error is not overwritten.
    fail_type(index, found);
    return false;
  }

  void fail_type(int index, int kind) {
    error_ = fmt::format("Invalid column type {} at index: {}, name: {}", kind_name(kind), index, column_name(index));
  }

  std::string utf8_text(int index) {
    // The text is fetched before its length, because sqlite3_column_bytes reports the size of the
    // form last produced. Taking the length from SQLite also keeps text that holds a NUL byte
    // whole.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    const std::string_view value(bytes != nullptr ? bytes : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    if (!kova::text::is_valid_utf8(value)) {
      error_ = fmt::format("Conversion error from type Text at index: {}, name: {}: invalid UTF-8", index,
                           column_name(index));
      return {};
    }
    // Copied, since SQLite's buffer is valid just until the next step on the statement.
    return std::string(value);
  }

  sqlite3_stmt* statement_;
  std::string error_;
};

// Indexes follow kSelectNodes. The node may be half filled if a column failed, which the row
// decoder records.
Node decode_node(RowDecoder& row) {
  Node node;
  node.name = row.text(0);
  node.namespace_name = row.optional_text(1);
  node.anchor_type = row.optional_text(2);
  node.metadata = row.json_object(3);
  node.tension = row.real(4);
  node.activation = row.real(5);
  node.self_relevance = row.real(6);
  return node;
}

// Indexes follow kSelectEdges and are one lower than the insert's parameter numbers: delay_k is
// bound as 15 and read as 14.
Edge decode_edge(RowDecoder& row) {
  Edge edge;
  edge.source = row.text(0);
  edge.target = row.text(1);
  edge.confidence = row.real(2);
  edge.strength = row.real(3);
  edge.rule = row.optional_text(4);
  edge.time = row.optional_text(5);
  edge.modifiers = row.json_object(6);
  edge.session_id = row.optional_text(7);
  edge.event_id = row.optional_text(8);
  edge.last_used = row.optional_real(9);
  edge.preference = row.real(10);
  edge.salience = row.real(11);
  edge.created_at = row.real(12);
  edge.edge_class = row.text(13);
  edge.delay_k = row.integer(14);
  return edge;
}

// Steps through every row of `sql`, handing each decoded row to `keep`.
template <class Decode, class Keep>
Status read_rows(SqliteDatabase& db, std::string_view sql, Decode decode, Keep keep) {
  auto prepared = db.prepare(sql);
  if (!prepared.ok()) return Failure{prepared.error()};
  SqliteStatement& statement = prepared.value();
  while (true) {
    const auto step = statement.step();
    if (step == SqliteStatement::Step::Done) return ok_status();
    if (step == SqliteStatement::Step::Error) return Failure{statement.error_message()};
    RowDecoder row(statement.raw());
    auto record = decode(row);
    // Checked before `keep`, so a badly decoded row never enters the graph. Rows kept earlier stay
    // there, and load_graph discards the graph on failure.
    if (row.failed()) return Failure{row.error()};
    keep(std::move(record));
  }
}

}  // namespace

// Replaces the library as a whole; there is no partial update. The temporary name is fixed, so two
// saves of one library must not run at the same time.
Status save_graph(const Graph& graph, const std::string& library_file) {
  // The system calls below take C strings and would stop at the NUL, naming a different file.
  if (library_file.find('\0') != std::string::npos) return Failure{"library file path holds a NUL character"};
  const std::string temporary = fmt::format("{}.tmp", library_file);
  // A stale temporary file that stays would be written into: its old rows would mix with the graph.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return Failure{fmt::format("cannot remove the stale temporary file {}: {}", temporary, os_error_text(errno))};
  }
  // Made here rather than by SQLite, whose new files are readable by everyone: a new library is the
  // user's alone, one that exists keeps its mode. SQLite's journal takes this file's mode too.
  // When it cannot be made, SQLite's own open below names the failure.
  const int made = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kova::files::kPrivateFileMode);
  // O_EXCL makes the open succeed just for a file created by this call. The mode is then set with
  // fchmod, because the one given to open is reduced by the process's umask.
  if (made >= 0) {
    ::fchmod(made, kova::files::replacement_file_mode(library_file));
    ::close(made);
  }
  {
    // Declared in an inner block so that the connection's lifetime ends before the file is
    // renamed.
    auto db = SqliteDatabase::open(temporary, SqliteDatabase::Mode::ReadWriteCreate);
    if (!db.ok()) return Failure{db.error()};
    // Turning values into JSON can throw, for instance on text that is not valid UTF-8; the
    // exception becomes an ordinary failure.
    try {
      if (auto status = write_rows(db.value(), graph); !status.ok()) return status;
    } catch (const nlohmann::json::exception& error) {
      return Failure{error.what()};
    }
  }
  // Rename replaces the target in one step, so a reader opening the path finds the old library or
  // the new one, not a mixture. Both names share a folder and so normally a file system, which
  // rename needs.
  if (std::rename(temporary.c_str(), library_file.c_str()) != 0) return Failure{os_error_text(errno)};
  return ok_status();
}

Result<Graph> load_graph(const std::string& library_file) {
  if (library_file.find('\0') != std::string::npos) return Failure{"library file path holds a NUL character"};
  struct stat info {};
  // A library that does not exist yet loads as an empty graph and not as a failure.
  if (::stat(library_file.c_str(), &info) != 0) return Graph{};
  // Without creation: a file removed since the check must not come back empty.
  auto db = SqliteDatabase::open(library_file, SqliteDatabase::Mode::ReadWrite);
  if (!db.ok()) return Failure{db.error()};
  // Waits up to 5,000 milliseconds for another connection's lock before giving up.
  if (auto status = db.value().execute_batch("PRAGMA busy_timeout=5000;"); !status.ok()) return Failure{status.error()};

  Graph graph;
  auto nodes = read_rows(db.value(), kSelectNodes, decode_node, [&](Node node) {
    // The key is computed first, as `node` is moved in the next call. Of two rows whose names fold
    // to one key, the later read replaces the earlier.
    std::string key = node_key(node.name);
    insert_node(graph, std::move(key), std::move(node));
  });
  if (!nodes.ok()) return Failure{nodes.error()};
  auto edges =
      read_rows(db.value(), kSelectEdges, decode_edge, [&](Edge edge) { graph.edges.push_back(std::move(edge)); });
  if (!edges.ok()) return Failure{edges.error()};
  // Edges were appended without touching the index, so it is built once here, after the last of
  // them.
  rebuild_edge_index(graph);
  return graph;
}

}  // namespace zeph
