/*
 * Copies a policy and adds sources to its first directive named exactly script-src, or appends
 * such a directive when the scan finds none. With no sources the policy comes back unchanged.
 */
#include "csp.h"

namespace shell {

std::string policy_with_script_sources(std::string_view policy, const std::vector<std::string>& sources) {
  std::string extra;
  for (const auto& s : sources) extra += " " + s;
  if (extra.empty()) return std::string(policy);

  // Directives are separated by ';'; find the one whose name is script-src.
  std::size_t start = 0;
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view directive = policy.substr(start, end - start);
    std::size_t name_at = directive.find_first_not_of(' ');
    if (name_at != std::string_view::npos) {
      std::string_view rest = directive.substr(name_at);
      // Without a space find gives npos, and substr then takes the whole rest as the name.
      std::string_view name = rest.substr(0, rest.find(' '));
      if (name == "script-src") {
        std::size_t last = directive.find_last_not_of(' ');
        // last counts from the start of the directive, so start is added to get a position in the
        // whole policy.
        std::size_t insert_at = start + last + 1;
        std::string out(policy);
        out.insert(insert_at, extra);
        return out;
      }
    }
    start = end + 1;
  }
  std::string out(policy);
  out += "; script-src" + extra;
  return out;
}

}  // namespace shell
