#pragma once
// The one road from a library command to the engine: resolves the library file, keeps the
// default library's stored paths portable, and answers the engine's reply as compact JSON.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <zeph/engine.h>
#include <nlohmann/json.hpp>

#include "commands/library/fallible.h"
#include "commands/library/portable_env.h"

namespace kova::library {

// The engine's entry point; tests stand a recorder in for it.
using Engine =
    std::function<zeph::OpResult(std::string_view op, const std::string& library_file, const nlohmann::json& request)>;
const Engine& builtin_engine();

// Library id, operation, optional request text -> reply text or error text.
Fallible<std::string> zeph_bridge(std::string_view library_id, std::string_view op,
                                  const std::optional<std::string>& request, const Engine& engine = builtin_engine());

// Replaces every zeph:// reference inside a written star-map page by its file path, written
// so that no folder name can leave the page's data; read and write failures leave the page.
void expand_page_references(const std::string& page_path, const PortableEnv& env);

}  // namespace kova::library
