#pragma once
// The shell's base directories, by the numbers and names the front end uses
// (1 "Audio" ... 6 "Document" ... 15 "AppLocalData" ... 21 "Home" ... 23 "Template").

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::plugins {

// nullopt for an unknown code or a folder this system does not have.
std::optional<std::string> base_directory(const nlohmann::json& which, const std::string& identifier,
                                          const std::string& app_local_data);

}  // namespace shell::plugins
