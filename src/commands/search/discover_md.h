#pragma once
// zeph_discover_md: every Markdown document under a folder, honouring ignore files,
// sorted byte-wise.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_api/command_api.h"

namespace kova::commands {

struct DiscoverOptions {
  // The user's global git excludes file; empty for none. Found from git's configuration
  // when not given.
  std::optional<std::string> global_excludes;
};

std::vector<std::string> discover_markdown(const std::string& root, const DiscoverOptions& options = {});

// Whether a file name has the extension md, kovamd or markdown (ASCII case ignored).
bool is_discoverable_markdown(std::string_view name);

// The global excludes file by git's rules: core.excludesFile, else $XDG_CONFIG_HOME/git/ignore.
std::string global_git_excludes_path();

shell::Answer zeph_discover_md(const Args&, const shell::Invocation&);

}  // namespace kova::commands
