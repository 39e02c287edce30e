#pragma once
#include <string_view>

namespace shell {
// The MIME type for a file name's extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);
}  // namespace shell
