#pragma once
// Source locations in logs and reports without the build machine's folders.

#include <string>
#include <string_view>

namespace kova {

// "/work/main/src/lib/dispatch.cpp" → "src/lib/dispatch.cpp"; an installed header keeps its
// path below the include folder; any other absolute path keeps its last two components;
// anything else only has "\" turned into "/".
std::string shorten_source_path(std::string_view path);

}  // namespace kova
