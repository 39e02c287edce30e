#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "permissions/path_scope.h"

namespace shell {

// The files that the local-file scheme may serve: path patterns such as "<folder>/**" with
// $HOME and $APPLOCALDATA expanded; a request is in scope only when its real path
// (symlinks resolved) matches one of them.
class AssetScope {
 public:
  AssetScope(const std::vector<std::string>& patterns, std::string_view home, std::string_view app_local_data);

  // The real path of the requested absolute path when it is an existing file in scope.
  std::optional<std::string> resolve(std::string_view requested) const;

  bool empty() const { return paths_.empty(); }

 private:
  PathScope paths_;
};

// Decodes %XX escapes; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace shell
