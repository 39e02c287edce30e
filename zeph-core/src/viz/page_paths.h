// The portable references inside a written star-map page turned back into file paths.
#pragma once

#include <string>
#include <string_view>

#include "portable/portable_path.h"

namespace zeph {

// Every "zeph://<root id>..." reference in the page's data becomes its file path, written as
// JSON string content with "<" as \u003c, so that no folder name can leave the data.
std::string expand_page_paths(std::string_view page, const RootMap& roots);

}  // namespace zeph
