#pragma once
#include <string>

namespace shell {
// $XDG_DATA_HOME/<identifier>, XDG_DATA_HOME defaulting to ~/.local/share.
std::string app_local_data_dir_for(const std::string& identifier);
// $XDG_CACHE_HOME/<identifier>, XDG_CACHE_HOME defaulting to ~/.cache.
std::string app_cache_dir_for(const std::string& identifier);
// $HOME, or the password database's home folder when HOME is unset.
std::string home_dir();
}  // namespace shell
