/*
 * Holds the SQL that creates the library's tables and indexes, and hands it out either whole or
 * cut in two at one of its own comment lines. Nothing is executed here: both functions return
 * views of the same constant text, and the caller runs it on a connection. The cut falls between
 * two statements, so running the first part and then the second has the same effect as running the
 * whole script. The second part builds on tables from the first, so the order matters.
 */
#include "ingest/library_file.h"

namespace zeph {

// The view points at static storage and stays valid for the whole program. The script can be run
// on a library that already has these tables, because each statement says IF NOT EXISTS and leaves
// existing rows alone. For the same reason, a column or default changed here does not reach a
// table that already exists; that needs an ALTER TABLE or a rebuild elsewhere. The script opens no
// transaction, so if a statement fails, the earlier ones stay in effect unless the caller has
// opened one.
std::string_view schema_script() {
  // No table declares a foreign key, so SQLite does not stop an edge from naming an absent node,
  // and deleting a node leaves its edges. Nor is a source and target pair unique in edges.
  // Defaults such as '{}' and '[]' apply only when an insert omits the column; an explicit NULL is
  // stored as NULL. Check column types before comparing times: created_at is REAL in edges and
  // aliases but TEXT in embeddings. An index must come after the table it names. The sql delimiter
  // lets the text hold quotes and brackets without ending the literal.
  static constexpr std::string_view kScript = R"sql(
-- graph
CREATE TABLE IF NOT EXISTS schema_info (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS nodes (
  name TEXT PRIMARY KEY,
  namespace TEXT,
  anchor_type TEXT,
  metadata_json TEXT DEFAULT '{}',
  tension REAL DEFAULT 0.0,
  activation REAL DEFAULT 0.0,
  self_relevance REAL DEFAULT 0.0
);
CREATE TABLE IF NOT EXISTS edges (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source TEXT NOT NULL,
  target TEXT NOT NULL,
  confidence REAL DEFAULT 0.5,
  strength REAL DEFAULT 0.5,
  rule TEXT,
  time TEXT,
  modifiers_json TEXT DEFAULT '{}',
  session_id TEXT,
  event_id TEXT,
  last_used REAL,
  preference REAL DEFAULT 0.0,
  salience REAL DEFAULT 0.5,
  created_at REAL DEFAULT 0.0,
  edge_class TEXT DEFAULT 'knowledge',
  delay_k INTEGER DEFAULT 0
);
-- sessions and events
CREATE TABLE IF NOT EXISTS sessions (
  session_id TEXT PRIMARY KEY,
  date TEXT,
  title TEXT,
  avg_importance REAL,
  event_count INTEGER DEFAULT 0,
  status TEXT DEFAULT 'complete',
  summary TEXT
);
CREATE TABLE IF NOT EXISTS events (
  event_id TEXT PRIMARY KEY,
  session_id TEXT,
  timestamp TEXT,
  event_type TEXT,
  memory_type TEXT,
  title TEXT,
  importance_score REAL DEFAULT 0.5,
  description TEXT,
  tags_json TEXT DEFAULT '[]',
  artifacts_json TEXT DEFAULT '[]',
  runel_block TEXT
);
-- tensions and belief history
CREATE TABLE IF NOT EXISTS tensions (
  name TEXT PRIMARY KEY,
  initial_value REAL DEFAULT 0.0,
  current_value REAL DEFAULT 0.0,
  status TEXT DEFAULT 'active',
  created_session TEXT,
  resolved_session TEXT,
  description TEXT
);
CREATE TABLE IF NOT EXISTS tension_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tension_name TEXT NOT NULL,
  session_id TEXT,
  value REAL,
  context TEXT,
  timestamp TEXT
);
CREATE TABLE IF NOT EXISTS belief_evolutions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  old_anchor TEXT NOT NULL,
  new_anchor TEXT NOT NULL,
  event_id TEXT,
  session_id TEXT,
  level INTEGER DEFAULT 1,
  description TEXT
);
CREATE TABLE IF NOT EXISTS system_snapshots (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT,
  timestamp TEXT,
  zeph_value REAL DEFAULT 0.0,
  max_tension REAL DEFAULT 0.0,
  structural_coherence REAL DEFAULT 0.0,
  epistemic_confidence REAL DEFAULT 0.0,
  total_reward REAL DEFAULT 0.0,
  node_count INTEGER DEFAULT 0,
  edge_count INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS embeddings (
  node_name TEXT PRIMARY KEY,
  embed_text TEXT NOT NULL,
  vector BLOB NOT NULL,
  model_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
-- pruning and telemetry
CREATE TABLE IF NOT EXISTS pruned_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  pruned_at REAL NOT NULL,
  item_type TEXT NOT NULL,
  source TEXT NOT NULL,
  target TEXT DEFAULT '',
  confidence REAL DEFAULT 0.0,
  salience REAL DEFAULT 0.0,
  last_used REAL,
  modifiers_json TEXT DEFAULT '{}',
  reason TEXT DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_pruned_log_time ON pruned_log(pruned_at);
CREATE INDEX IF NOT EXISTS idx_pruned_log_type ON pruned_log(item_type);
CREATE TABLE IF NOT EXISTS telemetry_propagations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  timestamp REAL NOT NULL,
  input_text TEXT,
  seed_count INTEGER DEFAULT 0,
  activated_count INTEGER DEFAULT 0,
  qe REAL DEFAULT 0.0,
  rs REAL DEFAULT 0.0,
  coverage REAL DEFAULT 0.0,
  strengthen_count INTEGER DEFAULT 0,
  weaken_count INTEGER DEFAULT 0,
  top5_nodes TEXT DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS idx_telemetry_prop_time ON telemetry_propagations(timestamp);
CREATE TABLE IF NOT EXISTS telemetry_node_freq (
  node_name TEXT PRIMARY KEY,
  activation_count INTEGER DEFAULT 0,
  seed_count INTEGER DEFAULT 0,
  total_activation REAL DEFAULT 0.0,
  first_activated REAL,
  last_activated REAL
);
CREATE TABLE IF NOT EXISTS telemetry_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  timestamp REAL NOT NULL,
  propagation_count INTEGER DEFAULT 0,
  total_strengthen INTEGER DEFAULT 0,
  total_weaken INTEGER DEFAULT 0,
  salience_p25 REAL DEFAULT 0.0,
  salience_p50 REAL DEFAULT 0.0,
  salience_p75 REAL DEFAULT 0.0,
  salience_mean REAL DEFAULT 0.0,
  node_count INTEGER DEFAULT 0,
  edge_count INTEGER DEFAULT 0,
  zeph REAL DEFAULT 0.0
);
CREATE INDEX IF NOT EXISTS idx_telemetry_sess_time ON telemetry_sessions(timestamp);
CREATE TABLE IF NOT EXISTS telemetry_edge_mutations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  timestamp REAL NOT NULL,
  source TEXT NOT NULL,
  target TEXT NOT NULL,
  event_type TEXT NOT NULL,
  old_salience REAL DEFAULT 0.0,
  new_salience REAL DEFAULT 0.0,
  delta REAL DEFAULT 0.0
);
CREATE INDEX IF NOT EXISTS idx_telemetry_mut_time ON telemetry_edge_mutations(timestamp);
-- lookups on the graph and the journals
CREATE INDEX IF NOT EXISTS idx_edges_created_at ON edges(created_at);
CREATE INDEX IF NOT EXISTS idx_edges_class ON edges(edge_class);
CREATE INDEX IF NOT EXISTS idx_edges_source ON edges(source);
CREATE INDEX IF NOT EXISTS idx_edges_target ON edges(target);
CREATE INDEX IF NOT EXISTS idx_edges_session ON edges(session_id);
CREATE INDEX IF NOT EXISTS idx_edges_confidence ON edges(confidence);
CREATE INDEX IF NOT EXISTS idx_events_session ON events(session_id);
CREATE INDEX IF NOT EXISTS idx_events_importance ON events(importance_score);
CREATE INDEX IF NOT EXISTS idx_events_type ON events(event_type);
CREATE INDEX IF NOT EXISTS idx_tensions_status ON tensions(status);
CREATE INDEX IF NOT EXISTS idx_tension_history_name ON tension_history(tension_name);
-- aliases and skills
CREATE TABLE IF NOT EXISTS aliases (
  alias TEXT PRIMARY KEY,
  canonical TEXT NOT NULL,
  created_at REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS skill_invocations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  invocation_id TEXT NOT NULL,
  timestamp REAL NOT NULL,
  skill_name TEXT NOT NULL,
  target TEXT,
  path TEXT,
  interpreter TEXT,
  args_hash TEXT,
  args_preview TEXT,
  exit_code INTEGER NOT NULL,
  elapsed_s REAL NOT NULL,
  bytes_out INTEGER DEFAULT 0,
  bytes_err INTEGER DEFAULT 0,
  truncated INTEGER DEFAULT 0,
  timed_out INTEGER DEFAULT 0,
  error_msg TEXT
);
CREATE INDEX IF NOT EXISTS idx_skill_inv_time ON skill_invocations(timestamp);
CREATE INDEX IF NOT EXISTS idx_skill_inv_name ON skill_invocations(skill_name);
)sql";
  return kScript;
}

// Rows inserted between the two parts do not have to update the lookup indexes on edges, events,
// tensions and tension_history one by one, since the second part builds each of those in one go.
// The indexes on pruned_log and the telemetry tables are already in the first part. In a new
// library, aliases and skill_invocations do not exist until the second part has run.
std::pair<std::string_view, std::string_view> schema_script_around_rows() {
  const std::string_view script = schema_script();
  // This text must match the comment line in the script letter for letter and must not occur
  // earlier there. Without a match, find gives npos and the second substr throws
  // std::out_of_range.
  const std::size_t lookups = script.find("-- lookups on the graph and the journals");
  // The first view has no terminating NUL at its end, so it must be passed on with its length or
  // copied to a string.
  return {script.substr(0, lookups), script.substr(lookups)};
}

}  // namespace zeph
