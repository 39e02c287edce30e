// Dropping tag, category, folder, heading and link-target nodes that no edge reaches any more.
#pragma once

#include "ingest/graph.h"

namespace zeph {

void prune_orphans(Graph& graph);

}  // namespace zeph
