// The library file: an SQLite database in the orrery store schema, written whole on every save.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "ingest/graph.h"

namespace zeph {

// Creates every table and index of the schema that is missing.
std::string_view schema_script();

inline constexpr std::string_view kSchemaVersion = "10";

// Writes the graph into "<file>.tmp" in one transaction, then renames it over the file.
Status save_graph(const Graph& graph, const std::string& library_file);

// Reads every node and edge; a file that does not exist gives an empty graph and stays absent.
Result<Graph> load_graph(const std::string& library_file);

}  // namespace zeph
