// The document list: one DocEntry per document of the graph, sorted by path.
#pragma once

#include <memory>
#include <string>

#include "base/json_text.h"
#include "ingest/graph.h"
#include "zeph/engine.h"

namespace zeph {

Json docs_list(const Graph& graph);

// The `load` reply {"docs": docs_list} of a cached graph, made once per graph and shared.
std::shared_ptr<const Json> load_reply(const std::shared_ptr<const Graph>& graph);

// The document list of a `load` reply, shared with it.
std::shared_ptr<const Json> shared_docs(const std::shared_ptr<const Json>& listed);

// The operation `load`: {"docs": docs_list of the cached graph}.
OpResult op_load(const std::string& library_file, const Json& request);

}  // namespace zeph
