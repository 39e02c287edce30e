/*
 * Settles the two cloud addresses one after the other: environment first, configuration second,
 * then the origin check. Each result is both written back into the given JSON and returned,
 * baseUrl before authUrl.
 */
#include "lib/cloud_addresses.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace kova {
namespace {

std::string checked_origin(std::string value, const std::string& what) {
  // Drops one slash only: a value ending in two slashes keeps one and is refused.
  if (!value.empty() && value.back() == '/') value.pop_back();
  static const std::regex origin(R"(^https?://[A-Za-z0-9.-]+(:\d{1,5})?$)", std::regex::icase);
  if (!std::regex_match(value, origin)) throw std::runtime_error(what + " is not an http(s) origin: " + value);
  return value;
}

}  // namespace

std::vector<std::string> resolve_cloud_addresses(nlohmann::ordered_json& cloud, const EnvironmentLookup& env) {
  struct Address {
    const char* member;
    const char* variable;
  };
  std::vector<std::string> origins;
  for (const Address& address : {Address{"baseUrl", "KOVA_CLOUD_URL"}, Address{"authUrl", "KOVA_CLOUD_AUTH_URL"}}) {
    std::optional<std::string> value = env(address.variable);
    std::string what = address.variable;
    // An empty variable counts as unset.
    if (!value || value->empty()) {
      auto it = cloud.find(address.member);
      if (it == cloud.end() || !it->is_string())
        throw std::runtime_error(std::string("configuration lacks \"cloud\" \"") + address.member + "\"");
      value = it->get<std::string>();
      what = std::string("the configured cloud ") + address.member;
    }
    // If the second address is refused, the first has already been written to the JSON.
    cloud[address.member] = checked_origin(*value, what);
    origins.push_back(cloud[address.member].get<std::string>());
  }
  return origins;
}

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace kova
