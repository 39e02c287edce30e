// The engine operation `viz`: the library drawn as a self-contained star-map page.
#pragma once

#include <string>

#include "base/json_text.h"
#include "zeph/engine.h"

namespace zeph {

// Reads `mode`, `bg` and `ego`; writes "starmap.html" beside the library file and replies
// {"html": path}, or {"html": null, "error": "not in index: {ego}"} without writing.
OpResult op_viz(const std::string& library_file, const Json& request);

// Where the page of a library file goes.
std::string starmap_page_path(const std::string& library_file);

}  // namespace zeph
