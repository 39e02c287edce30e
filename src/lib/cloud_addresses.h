#pragma once
// The cloud service's addresses and keys: values of the installation's configuration
// ("plugins" -> "cloud"), the two addresses overridable from the environment for tests and
// self-hosted services. Called once while the application context is built, on any thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova {

using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

// Applies KOVA_CLOUD_URL and KOVA_CLOUD_AUTH_URL to the "baseUrl" and "authUrl" members of
// `cloud`, checks that both are http(s) origins (one trailing "/" is dropped) and returns them.
// Throws std::runtime_error naming the value that is not an origin.
std::vector<std::string> resolve_cloud_addresses(nlohmann::ordered_json& cloud, const EnvironmentLookup& env);

// The process environment.
std::optional<std::string> process_environment(const char* name);

}  // namespace kova
