#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The policy with the given sources appended to its script-src directive
// (a script-src directive is added when the policy has none).
std::string policy_with_script_sources(std::string_view policy, const std::vector<std::string>& sources);

}  // namespace shell
