/*
 * Turns an update server's endpoint template and reply into values the updater can use. An
 * endpoint has its placeholders filled, and a reply body is parsed, checked and reduced to one
 * platform's package in a Release. Both the reply check and the version comparison go through the
 * same version parser, so a version accepted in a reply can also be compared. Nothing here keeps
 * state between calls; a bad reply ends in an exception, while an unreadable version in a
 * comparison just counts as not newer.
 */
#include "plugins/update_release.h"

#include <regex>
#include <stdexcept>
#include <tuple>

#include "json/limited_json.h"

namespace shell::plugins {
namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // Stepping past the inserted text keeps a value that contains the placeholder from being
  // replaced again without end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

struct Version {
  unsigned long major, minor, patch;
  bool prerelease;
};

std::optional<Version> parse_version(const std::string& text) {
  static const std::regex semver(R"(^v?(\d+)\.(\d+)\.(\d+)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, semver)) return std::nullopt;
  // Only the presence of a pre-release suffix is kept. Build metadata after "+" is accepted but
  // dropped.
  return Version{std::stoul(m[1]), std::stoul(m[2]), std::stoul(m[3]), m[4].matched};
}

}  // namespace

std::string fill_endpoint(std::string endpoint, const EndpointValues& v) {
  const std::pair<const char*, const std::string*> names[] = {{"target", &v.target},
                                                              {"arch", &v.arch},
                                                              {"current_version", &v.current_version},
                                                              {"bundle_type", &v.bundle_type}};
  for (const auto& [name, value] : names) {
    replace_all(endpoint, std::string("{{") + name + "}}", *value);
    replace_all(endpoint, std::string("%7B%7B") + name + "%7D%7D", *value);
    replace_all(endpoint, std::string("%7b%7b") + name + "%7d%7d", *value);
  }
  return endpoint;
}

Release parse_release(const std::string& body, const std::string& platform) {
  // A body that does not parse becomes JSON null, so the object check below rejects it too.
  nlohmann::json reply = kova::parse_json_limited(body).value_or(nullptr);
  if (!reply.is_object()) throw std::runtime_error("the update server's reply is not a release description");
  auto text = [&](const nlohmann::json& from, const char* key) -> std::string {
    auto it = from.find(key);
    return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  Release release;
  release.raw = reply;
  release.version = text(reply, "version");
  // A missing or non-string version arrives as an empty string and fails here, which also makes
  // reading version[0] below valid.
  if (!parse_version(release.version))
    throw std::runtime_error("the update server's version is not a version: " + release.version);
  if (release.version[0] == 'v') release.version.erase(0, 1);
  release.notes = text(reply, "notes");
  release.date = text(reply, "pub_date");
  const nlohmann::json* source = &reply;
  if (auto platforms = reply.find("platforms"); platforms != reply.end() && platforms->is_object()) {
    auto it = platforms->find(platform);
    if (it == platforms->end() || !it->is_object())
      throw std::runtime_error("the release has no package for " + platform);
    // Once "platforms" is an object, only its entry counts; a top-level url is then not consulted.
    source = &*it;
  }
  release.url = text(*source, "url");
  release.signature = text(*source, "signature");
  if (release.url.empty() || release.signature.empty())
    throw std::runtime_error("the release lacks its package address or signature");
  return release;
}

bool is_newer_version(const std::string& a, const std::string& b) {
  auto va = parse_version(a), vb = parse_version(b);
  if (!va || !vb) return false;
  // The negated flag sorts a release above its pre-release: 1.5.0 gives (1, 5, 0, true),
  // 1.5.0-beta.1 gives (1, 5, 0, false).
  auto key = [](const Version& v) { return std::make_tuple(v.major, v.minor, v.patch, !v.prerelease); };
  return key(*va) > key(*vb);
}

}  // namespace shell::plugins
