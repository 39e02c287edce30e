// The graph of the library file read last, reused while its path, mtime and size are unchanged.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "ingest/graph.h"

namespace zeph {

using SharedGraph = std::shared_ptr<const Graph>;

Result<SharedGraph> cached_graph(const std::string& library_file);

void invalidate_library_cache();

// After an operation wrote the library file: its graph, as written, serves the next reads.
void keep_written_graph(const std::string& library_file, SharedGraph graph);

// Writes a changed copy of the cached graph as the library file and keeps it for the next
// reads; the cache is emptied first, so a failed write leaves nothing stale behind.
Result<SharedGraph> save_and_keep(Graph graph, const std::string& library_file);

}  // namespace zeph
