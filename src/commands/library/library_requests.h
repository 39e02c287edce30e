#pragma once
// The request texts the library commands hand to the engine bridge, built from the
// commands' decoded arguments.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "command_api/command_args.h"
#include "commands/library/fallible.h"

namespace kova::library {

inline constexpr std::string_view kPlatformName = "linux";
inline constexpr std::string_view kAppVersion = "1.4.11";

// `paths` always, `root` when given, `force` only when true.
std::string ingest_request(const Args& args);
// {"paths": [...]} from the `paths` argument, or from one path.
std::string paths_request(const Args& args);
std::string single_path_list_request(const std::string& path);
// {"root": ...}
std::string unchart_request(const Args& args);
// {"path": ...}
std::string aliases_request(const Args& args);
// {"targets": [...]}
std::string resolve_request(const Args& args);
// `path`, `add_tags`, `remove_tags` always; the optional members only when given;
// `confidence` as a floating-point number.
std::string meta_request(const Args& args);
// `root` and `candidate` (null when not given).
std::string locate_root_request(const Args& args);
// The fixed template {"incoming": "<path>"}, with a blank after the colon.
std::string merge_request(const Args& args);
// `device` stamped, `ensure` as given.
std::string library_request(const Args& args);
// The front end's request with its `device` stamped, or the refusal text.
Fallible<std::string> library_touch_request(const std::string& req);

// An object input keeps its members; `platform` and `app_version` are added when missing.
nlohmann::json stamp_device(const nlohmann::json& device);

}  // namespace kova::library
