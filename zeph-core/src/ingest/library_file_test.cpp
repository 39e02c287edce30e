/*
 * Drives save_graph and load_graph over real SQLite files, each test in a temporary folder of its
 * own. Most tests write a graph, often the one from sample_graph, and then either load it back or
 * ask SQLite about the file through count, which opens its own connection and so does not lean on
 * the loader under test. Rows and tables that a save would not produce are planted with execute
 * between a save and a load. The later tests block the steps of a save, the temporary file and the
 * rename, and check what is left on disk.
 */
#include "ingest/library_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/file_io.h"
#include "ingest/sqlite_db.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

// Runs SQL on a library file outside the engine, as another program would.
void execute(const std::string& file, const std::string& sql) {
  // Creating is allowed here because some tests build a database from nothing. A failed ASSERT
  // returns from this helper only: the calling test is marked as failed but runs on.
  auto db = SqliteDatabase::open(file, SqliteDatabase::Mode::ReadWriteCreate);
  ASSERT_TRUE(db.ok()) << db.error();
  const Status status = db.value().execute_batch(sql);
  ASSERT_TRUE(status.ok()) << status.error();
}

// Gives the first column of the first row, or -1 when there is no row. SQL that does not prepare
// also ends in -1, since stepping a null statement returns an error code and not SQLITE_ROW. The
// expected counts are zero or more, so a broken query cannot match one by accident.
long long count(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Read-only, so that looking at a file neither creates it nor changes it.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  long long value = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Two nodes and four edges picked for their edge cases. The created_at values run 3, 1, 2, 4, so
// an order taken from time would differ from the list order. Edges 1 and 3 differ only in the
// spelling of their endpoints and share the index key (doc_a, b). The endpoints e2, e3 and x have
// no node, so edges must survive without one.
Graph sample_graph() {
  Graph graph;
  Node doc = new_node("Doc-A");
  // Empty but set, while node B leaves its namespace unset; the round trip has to keep the two
  // apart.
  doc.namespace_name = "";
  doc.anchor_type = "anchor";
  doc.metadata = Json::parse(R"({"_private":1,"path":"zeph://r/a.md","score":0.5,"tags":["x"]})");
  doc.tension = 0.25;
  insert_node(graph, node_key(doc.name), doc);
  insert_node(graph, "b", new_node("B"));
  const auto edge = [](const char* source, const char* target, const char* modifiers, double created_at) {
    Edge e;
    e.source = source;
    e.target = target;
    e.modifiers = Json::parse(modifiers);
    e.created_at = created_at;
    return e;
  };
  // The _scratch key must not reach the file: edges lose such keys on saving, whereas _private in
  // the node metadata above stays.
  graph.edges.push_back(edge("e3", "x", R"({"action":"third","_scratch":true})", 3.0));
  graph.edges.push_back(edge("Doc-A", "B", R"({"action":"first"})", 1.0));
  graph.edges.push_back(edge("e2", "x", "{}", 2.0));
  graph.edges.push_back(edge("doc-a", "b", R"({"action":"again"})", 4.0));
  // Only this edge gets its optional fields filled in, so the comparison after loading covers both
  // set and untouched values. The negative delay_k shows that the sign survives.
  graph.edges[1].rule = "empirical";
  graph.edges[1].time = "t";
  graph.edges[1].session_id = "s";
  graph.edges[1].event_id = "ev";
  graph.edges[1].last_used = 12.5;
  graph.edges[1].preference = 0.1;
  graph.edges[1].salience = 0.9;
  graph.edges[1].edge_class = "structural";
  graph.edges[1].delay_k = -3;
  // The edges were pushed straight into the vector, so the index has to be built from their final
  // positions.
  rebuild_edge_index(graph);
  return graph;
}

TEST(ZephLibraryFile, SaveThenLoadKeepsTheGraph) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("memory.orrery");
  const Graph graph = sample_graph();
  ASSERT_TRUE(save_graph(graph, file).ok());
  // The temporary file has been renamed away, and no SQLite journal may stay beside the library.
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_FALSE(fs::exists(file + "-journal"));

  auto loaded = load_graph(file);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const Graph& back = loaded.value();
  ASSERT_EQ(back.nodes.size(), 2u);
  // Nodes are looked up by their normalised key, while the name keeps its original spelling.
  const Node& doc = back.nodes.at("doc_a");
  EXPECT_EQ(doc.name, "Doc-A");
  EXPECT_EQ(doc.namespace_name, "");
  EXPECT_EQ(doc.anchor_type, "anchor");
  EXPECT_EQ(doc.metadata, graph.nodes.at("doc_a").metadata);  // '_' attributes survive on nodes
  EXPECT_EQ(doc.tension, 0.25);
  EXPECT_FALSE(back.nodes.at("b").namespace_name);

  ASSERT_EQ(back.edges.size(), 4u);
  // Compared position by position, so this also proves that the list order is stored and read
  // back.
  for (std::size_t i = 0; i < back.edges.size(); ++i) {
    const Edge& original = graph.edges[i];
    const Edge& edge = back.edges[i];
    EXPECT_EQ(edge.source, original.source);
    EXPECT_EQ(edge.created_at, original.created_at);
    // Measured against stored_modifiers and not the raw modifiers, because edge 0 drops its
    // _scratch key on the way to the file.
    EXPECT_EQ(edge.modifiers, stored_modifiers(original));
    EXPECT_EQ(edge.rule, original.rule);
    EXPECT_EQ(edge.time, original.time);
    EXPECT_EQ(edge.session_id, original.session_id);
    EXPECT_EQ(edge.event_id, original.event_id);
    EXPECT_EQ(edge.last_used, original.last_used);
    EXPECT_EQ(edge.preference, original.preference);
    EXPECT_EQ(edge.salience, original.salience);
    EXPECT_EQ(edge.edge_class, original.edge_class);
    EXPECT_EQ(edge.delay_k, original.delay_k);
  }
  EXPECT_FALSE(back.edges[0].modifiers.contains("_scratch"));
  // Edges 1 and 3 have the same key, and the later position wins.
  EXPECT_EQ(back.edge_index.at({"doc_a", "b"}), 3u);
  EXPECT_EQ(count(file, "SELECT count(*) FROM schema_info WHERE key='version' AND value='10'"), 1);
  // Matches the exact stored text, so the JSON must be written compactly, without spaces. Edge 3
  // has the action "again" and does not count.
  EXPECT_EQ(count(file, "SELECT count(*) FROM edges WHERE modifiers_json='{\"action\":\"first\"}'"), 1);
}

TEST(ZephLibraryFile, TheSavedFileAndItsSideFilesAreTheUsersAlone) {
  kova::test_support::TempFolder dir;
  // With this mask a file created as 0666 would come out as 0644, readable by others, so a result
  // of 0600 cannot come from the environment. The mask belongs to the whole process, which is why
  // the outcomes are kept in bools and asserted only after it is restored: an ASSERT in between
  // would return with the mask still changed.
  const mode_t old = ::umask(022);
  const std::string file = dir.file("memory.orrery");
  // The first save creates the file and the second replaces it; both paths must end in the private
  // mode.
  const bool saved = save_graph(sample_graph(), file).ok() && save_graph(sample_graph(), file).ok();
  const bool side = replace_file(dir.file("memory.roots.json"), "[]").ok();
  ::umask(old);
  ASSERT_TRUE(saved && side);
  for (const std::string& path : {file, dir.file("memory.roots.json")}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask 07777 strips the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
  }
  // One the user opened to others stays so.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // The rename puts a new file in the old one's place, so the mode 0640 lasts only if the save
  // carries it over.
  ASSERT_TRUE(save_graph(sample_graph(), file).ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ZephLibraryFile, EmptyGraphWritesTheWholeSchema) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("empty.orrery");
  ASSERT_TRUE(save_graph(Graph{}, file).ok());
  // SQLite adds sqlite_sequence by itself for AUTOINCREMENT columns, so it is left out of the
  // schema's own 17 tables.
  EXPECT_EQ(count(file, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"), 17);
  // The name pattern leaves out the sqlite_autoindex entries that SQLite makes for key
  // constraints.
  EXPECT_EQ(count(file, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'"), 18);
  EXPECT_EQ(count(file, "SELECT count(*) FROM schema_info"), 1);
  auto loaded = load_graph(file);
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.value().nodes.empty() && loaded.value().edges.empty());
}

// Rows written between the two parts of the script: the schema is that of the whole script run
// at once, entry for entry and in the same order.
TEST(ZephLibraryFile, SavedSchemaIsTheWholeScriptsInItsOrder) {
  // The split must fall exactly before the edge indexes: joined, the parts equal the whole, and no
  // edge index is named in the first.
  const auto [before_rows, after_rows] = schema_script_around_rows();
  EXPECT_EQ(std::string(before_rows) + std::string(after_rows), schema_script());
  EXPECT_NE(after_rows.find("idx_edges_source"), std::string_view::npos);
  EXPECT_EQ(before_rows.find("idx_edges_"), std::string_view::npos);

  kova::test_support::TempFolder dir;
  const std::string saved = dir.file("saved.orrery");
  const std::string reference = dir.file("reference.orrery");
  ASSERT_TRUE(save_graph(sample_graph(), saved).ok());
  execute(reference, std::string(schema_script()));
  // Lists the schema entries by rowid, which here follows the order of creation. Automatic indexes
  // have a NULL sql column, and ifnull turns it into text because a std::string cannot be built
  // from a null pointer.
  const auto entries = [](const std::string& file) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master ORDER BY rowid", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < 4; ++column)
        row += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))) + "|";
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  };
  EXPECT_EQ(entries(saved), entries(reference));
  // The sum is 44: 17 tables, 18 named indexes, sqlite_sequence and 8 automatic indexes. It keeps
  // the comparison above from passing on two empty lists.
  EXPECT_EQ(entries(saved).size(), 17u + 18u + 1u + 8u);  // sqlite_sequence, the indexes of text primary keys
  // The edge indexes are built after the rows, so this checks that they agree with the table.
  EXPECT_EQ(count(saved, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"), 1);
  // INDEXED BY makes the statement fail to prepare if that index cannot be used, which would give
  // -1 here and not the 4 edges.
  EXPECT_EQ(count(saved, "SELECT count(*) FROM edges INDEXED BY idx_edges_target WHERE target <> ''"), 4);
}

TEST(ZephLibraryFile, OtherTablesDoNotSurviveASave) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("lib.orrery");
  ASSERT_TRUE(save_graph(sample_graph(), file).ok());
  // Both tables belong to the schema but have no place in Graph, so a load followed by a save
  // brings them back empty.
  execute(file,
          "INSERT INTO sessions (session_id) VALUES ('s1');"
          "INSERT INTO embeddings VALUES ('n','t',x'00','m','now');");
  auto loaded = load_graph(file);
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(save_graph(loaded.value(), file).ok());
  EXPECT_EQ(count(file, "SELECT count(*) FROM sessions"), 0);
  EXPECT_EQ(count(file, "SELECT count(*) FROM embeddings"), 0);
  EXPECT_EQ(count(file, "SELECT count(*) FROM nodes"), 2);
}

TEST(ZephLibraryFile, MissingFileLoadsEmptyAndStaysMissing) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("absent.orrery");
  auto loaded = load_graph(file);
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded.value().nodes.empty());
  // A load that created the file would leave one without tables, and the next load would fail with
  // "no such table: nodes", as the zero bytes case below shows.
  EXPECT_FALSE(fs::exists(file));
}

// load_graph opens this way after its metadata check, so a file removed in between stays absent.
TEST(ZephLibraryFile, ReadWriteOpenNeverCreatesTheFile) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("vanished.orrery");
  auto db = SqliteDatabase::open(file, SqliteDatabase::Mode::ReadWrite);
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error(), "unable to open database file: " + file);
  EXPECT_FALSE(fs::exists(file));
}

TEST(ZephLibraryFile, UnusableFilesFailWithSqliteMessages) {
  kova::test_support::TempFolder dir;
  // The file is made inside the loop, when its case is reached. The message is a function of the
  // path because some SQLite errors carry the path and others do not. Zero bytes count as a valid
  // empty database, so that case fails only at the first missing table.
  const struct {
    const char* label;
    std::function<std::string()> make;
    std::function<std::string(const std::string&)> message;
  } cases[] = {
      {"zero bytes", [&] { return dir.write("zero.orrery", ""); },
       [](const std::string&) { return std::string("no such table: nodes"); }},
      {"not a database", [&] { return dir.write("text.orrery", std::string(4096, 'x')); },
       [](const std::string&) { return std::string("file is not a database"); }},
      {"a folder",
       [&] {
         fs::create_directories(dir.file("folder.orrery"));
         return dir.file("folder.orrery");
       },
       [](const std::string& path) { return "unable to open database file: " + path; }},
      {"edges missing",
       [&] {
         const std::string file = dir.file("noedges.orrery");
         // The nodes table is complete enough for its own query, so the failure comes from the
         // edges.
         execute(file,
                 "CREATE TABLE nodes (name TEXT, namespace TEXT, anchor_type TEXT, metadata_json TEXT, "
                 "tension REAL, activation REAL, self_relevance REAL);");
         return file;
       },
       [](const std::string&) { return std::string("no such table: edges"); }},
  };
  for (const auto& c : cases) {
    const std::string file = c.make();
    auto loaded = load_graph(file);
    ASSERT_FALSE(loaded.ok()) << c.label;
    EXPECT_EQ(loaded.error(), c.message(file)) << c.label;
  }
  // The explicit length 3 keeps the embedded NUL in the string. A C interface would stop at it and
  // work on a file named "a", so both calls have to refuse the path.
  EXPECT_FALSE(load_graph(std::string("a\0b", 3)).ok());
  EXPECT_FALSE(save_graph(Graph{}, std::string("a\0b", 3)).ok());
}

// Each case adds one row to an empty library, leaving the columns it does not name to the schema's
// defaults. The index in a message is the zero-based position in the loader's query, so reordering
// the selected columns changes these texts. Wrong types are errors, while unparsable JSON in the
// metadata is tolerated.
TEST(ZephLibraryFile, RowDecodingErrors) {
  const struct {
    const char* label;
    const char* sql;
    const char* error;  // empty: the load succeeds
  } cases[] = {
      {"null metadata", "INSERT INTO nodes (name, metadata_json) VALUES ('n', NULL)",
       "Invalid column type Null at index: 3, name: metadata_json"},
      {"null name", "INSERT INTO nodes (name) VALUES (NULL)", "Invalid column type Null at index: 0, name: name"},
      {"text tension", "INSERT INTO nodes (name, tension) VALUES ('n', 'high')",
       "Invalid column type Text at index: 4, name: tension"},
      {"blob namespace", "INSERT INTO nodes (name, namespace) VALUES ('n', x'01')",
       "Invalid column type Blob at index: 1, name: namespace"},
      {"null confidence", "INSERT INTO edges (source, target, confidence) VALUES ('a', 'b', NULL)",
       "Invalid column type Null at index: 2, name: confidence"},
      // INTEGER affinity stores 2.0 as 2, so a real that stays real is needed here.
      {"real delay_k", "INSERT INTO edges (source, target, delay_k) VALUES ('a', 'b', 2.5)",
       "Invalid column type Real at index: 14, name: delay_k"},
      {"null edge_class", "INSERT INTO edges (source, target, edge_class) VALUES ('a', 'b', NULL)",
       "Invalid column type Null at index: 13, name: edge_class"},
      {"blob rule", "INSERT INTO edges (source, target, rule) VALUES ('a', 'b', x'01')",
       "Invalid column type Blob at index: 4, name: rule"},
      {"text last_used", "INSERT INTO edges (source, target, last_used) VALUES ('a', 'b', 'x')",
       "Invalid column type Text at index: 9, name: last_used"},
      {"invalid utf-8", "INSERT INTO nodes (name) VALUES (CAST(x'ff' AS TEXT))",
       "Conversion error from type Text at index: 0, name: name: invalid UTF-8"},
      {"integer tension", "INSERT INTO nodes (name, tension) VALUES ('n', 1)", ""},
      {"broken json", "INSERT INTO nodes (name, metadata_json) VALUES ('n', '{broken')", ""},
      {"null last_used and rule", "INSERT INTO edges (source, target, last_used, rule) VALUES ('a', 'b', NULL, NULL)",
       ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that one bad row cannot make the next case fail.
    kova::test_support::TempFolder dir;
    const std::string file = dir.file("lib.orrery");
    ASSERT_TRUE(save_graph(Graph{}, file).ok());
    execute(file, c.sql);
    auto loaded = load_graph(file);
    if (*c.error == '\0') {
      EXPECT_TRUE(loaded.ok()) << c.label << ": " << loaded.error();
    } else {
      ASSERT_FALSE(loaded.ok()) << c.label;
      EXPECT_EQ(loaded.error(), c.error) << c.label;
    }
  }
}

// Four node rows give three nodes, because Topic-A and topic_a normalise to the same key. The edge
// ids 5, 2 and 9 are inserted out of order to tell id order from insertion order.
TEST(ZephLibraryFile, RowValuesAsRead) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("lib.orrery");
  ASSERT_TRUE(save_graph(Graph{}, file).ok());
  execute(file,
          "INSERT INTO nodes (name, metadata_json, tension) VALUES ('Topic-A', '{\"v\":1}', 1);"
          "INSERT INTO nodes (name, metadata_json) VALUES ('topic_a', '[1,2]');"
          "INSERT INTO nodes (name, metadata_json) VALUES ('n_null', 'null');"
          "INSERT INTO nodes (name, metadata_json) VALUES ('n_empty', '');"
          "INSERT INTO edges (id, source, target, confidence) VALUES (5, 'late', 'x', 1);"
          "INSERT INTO edges (id, source, target, last_used) VALUES (2, 'A', 'B', 3);"
          "INSERT INTO edges (id, source, target) VALUES (9, 'a', 'b');");
  auto loaded = load_graph(file);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const Graph& graph = loaded.value();
  EXPECT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.nodes.at("topic_a").name, "topic_a");  // the later row wins
  // The later row replaces the earlier one whole, so "v" is gone too. An array is valid JSON but
  // not an object, and like null and empty text it becomes an empty object.
  EXPECT_EQ(graph.nodes.at("topic_a").metadata, Json::object());
  EXPECT_EQ(graph.nodes.at("n_null").metadata, Json::object());
  EXPECT_EQ(graph.nodes.at("n_empty").metadata, Json::object());
  ASSERT_EQ(graph.edges.size(), 3u);
  EXPECT_EQ(graph.edges[0].source, "A");  // id order, not insertion order
  EXPECT_EQ(graph.edges[0].last_used, 3.0);
  EXPECT_EQ(graph.edges[1].source, "late");
  EXPECT_EQ(graph.edges[1].confidence, 1.0);
  // Ids 2, 5 and 9 land at positions 0, 1 and 2. A to B and a to b share a key, so the index
  // points to the last of them.
  EXPECT_EQ(graph.edge_index.at({"a", "b"}), 2u);
}

TEST(ZephLibraryFile, StaleTemporaryFileIsReplaced) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("lib.orrery");
  // A leftover from a failed save, holding a row the new graph also has.
  Graph leftover;
  insert_node(leftover, "b", new_node("B"));
  ASSERT_TRUE(save_graph(leftover, file).ok());
  // The leftover is a valid library, so opening it would succeed. If the save reused it, its row
  // would clash with the new one or raise the count above 2.
  fs::rename(file, file + ".tmp");
  ASSERT_TRUE(save_graph(sample_graph(), file).ok());
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(count(file, "SELECT count(*) FROM nodes"), 2);
}

TEST(ZephLibraryFile, UndeletableTemporaryFileFailsTheSaveAndKeepsTheFile) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("lib.orrery");
  ASSERT_TRUE(save_graph(sample_graph(), file).ok());
  fs::create_directories(file + ".tmp/inside");  // cannot be unlinked, not even by root
  // An empty graph is saved over two nodes, so the count of 2 at the end can only come from the
  // old file.
  const Status status = save_graph(Graph{}, file);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find(file + ".tmp"), std::string::npos) << status.error();
  EXPECT_EQ(count(file, "SELECT count(*) FROM nodes"), 2);
}

TEST(ZephLibraryFile, WritableButUndeletableTemporaryFileIsNotWrittenInto) {
  // The test relies on folder permissions, which do not hold root back.
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only folder";
  kova::test_support::TempFolder dir;
  const std::string folder = dir.file("locked");
  fs::create_directories(folder);
  const std::string file = folder + "/lib.orrery";
  ASSERT_TRUE(save_graph(sample_graph(), file).ok());
  Graph stale;
  insert_node(stale, "stale", new_node("stale"));
  ASSERT_TRUE(save_graph(stale, folder + "/stale.orrery").ok());
  fs::rename(folder + "/stale.orrery", file + ".tmp");
  // Without write permission on the folder its files can still be opened and written, but not
  // deleted, created or renamed. That separates a failed delete from a failed open.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const Status status = save_graph(sample_graph(), file);
  // Restored before the assertions, so that an early return does not leave a folder that cannot be
  // cleaned up.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("stale temporary file"), std::string::npos) << status.error();
  // The stale file held one node and the graph being saved has two, so a count of 1 shows it
  // untouched.
  EXPECT_EQ(count(file + ".tmp", "SELECT count(*) FROM nodes"), 1);  // not written into
  EXPECT_EQ(count(file, "SELECT count(*) FROM nodes"), 2);
}

TEST(ZephLibraryFile, FailedRenameLeavesTheCompleteTemporaryFile) {
  kova::test_support::TempFolder dir;
  const std::string file = dir.file("lib.orrery");
  // A file cannot be renamed over a folder, so the save gets through all its writing and fails at
  // the last step. The finished data then stays readable under the temporary name.
  fs::create_directories(file + "/occupied");  // a non-empty folder in the library file's place
  const Status status = save_graph(sample_graph(), file);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("os error"), std::string::npos) << status.error();
  EXPECT_EQ(count(file + ".tmp", "SELECT count(*) FROM nodes"), 2);
}

TEST(ZephLibraryFile, MissingFolderFailsToOpen) {
  kova::test_support::TempFolder dir;
  const Status status = save_graph(Graph{}, dir.file("no/such/lib.orrery"));
  ASSERT_FALSE(status.ok());
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(status.error().rfind("unable to open database file: ", 0), 0u) << status.error();
}

}  // namespace
}  // namespace zeph
