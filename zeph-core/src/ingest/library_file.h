// The library file: an SQLite database in the orrery store schema, written whole on every save.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "ingest/graph.h"

namespace zeph {

// Creates every table and index of the schema that is missing.
std::string_view schema_script();

// The same script in two parts, whole when joined: the tables with the indexes that come before
// the edge indexes, and from the edge indexes on. A save writes the rows between the two, so
// that the edge indexes are built once over all rows instead of row by row; the schema comes out
// the same, its entries in the same order.
std::pair<std::string_view, std::string_view> schema_script_around_rows();

inline constexpr std::string_view kSchemaVersion = "10";

// Writes the graph into "<file>.tmp" in one transaction, then renames it over the file.
Status save_graph(const Graph& graph, const std::string& library_file);

// Reads every node and edge; a file that does not exist gives an empty graph and stays absent.
Result<Graph> load_graph(const std::string& library_file);

}  // namespace zeph
