#pragma once
// The outside engine script that stands in for the built-in engine when
// KOVA_ZEPH_PYTHON is "1": one child process per request.

#include <optional>
#include <string>
#include <string_view>

#include "commands/library/fallible.h"

namespace kova::library {

bool python_engine_selected();

// The script's standard output, or the failure text.
Fallible<std::string> run_python_engine(const std::string& library_file, std::string_view op,
                                        const std::optional<std::string>& request);

}  // namespace kova::library
