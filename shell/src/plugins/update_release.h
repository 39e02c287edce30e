#pragma once
// The update server's side of the updater: the endpoint filled for this build, and the
// release description it answers with:
//   {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}
// (or "url" and "signature" at the top), or status 204 for no update.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::plugins {

struct EndpointValues {
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string current_version;
  std::string bundle_type = "unknown";
};

// Fills {{target}}, {{arch}}, {{current_version}} and {{bundle_type}}, also where they stand
// percent-encoded.
std::string fill_endpoint(std::string endpoint, const EndpointValues& values);

struct Release {
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
  nlohmann::json raw;
};

// Throws std::runtime_error for a reply that is not a valid release description for `platform`.
Release parse_release(const std::string& body, const std::string& platform);

// a newer than b, by major.minor.patch; a pre-release is older than its release.
bool is_newer_version(const std::string& a, const std::string& b);

}  // namespace shell::plugins
