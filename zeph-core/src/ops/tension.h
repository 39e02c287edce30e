// Tension node names, shared by the tension and migrate operations.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

// "tension_" + short hash of "<smaller side>|<larger side>|<kind>": the same for either side order.
std::string tension_id(std::string_view a, std::string_view b, std::string_view kind);

}  // namespace zeph
