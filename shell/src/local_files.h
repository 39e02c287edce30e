#pragma once
#include <webkit2/webkit2.h>

#include "asset_scope.h"

namespace shell {
// Answers an asset://localhost/<percent-encoded absolute path> request from the disk,
// inside the scope only, with single byte ranges.
void serve_local_file(WebKitURISchemeRequest* request, const AssetScope& scope);
}  // namespace shell
