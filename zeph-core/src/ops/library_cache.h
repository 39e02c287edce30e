// The graph of the library file read last, reused while its path, mtime and size are unchanged.
#pragma once

#include <memory>
#include <mutex>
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

// A value worked out from a shared graph, kept while the same graph is asked about (graphs
// that are shared never change). Any thread may call.
template <class Value>
class GraphMemo {
 public:
  template <class Make>
  std::shared_ptr<const Value> get(const SharedGraph& graph, Make make) {
    std::lock_guard guard(lock_);
    if (!value_ || made_from_.lock() != graph) {
      value_ = std::make_shared<const Value>(make(*graph));
      made_from_ = graph;
    }
    return value_;
  }

 private:
  std::mutex lock_;
  std::weak_ptr<const Graph> made_from_;
  std::shared_ptr<const Value> value_;
};

}  // namespace zeph
