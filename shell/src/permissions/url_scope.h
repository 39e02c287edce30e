#pragma once
// URL patterns of the scopes, matched against a parsed URL (never its text):
//   "https://**"         any host, port and path of the scheme
//   "http://localhost:*" that host on any port, any path
//   "http://*"           any host, any path
//   "mailto:*"           any address of a scheme without a host
// A host pattern may hold "*" ("*.example.com"); a pattern without a port admits only the
// scheme's default port; a pattern without a path admits any path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for a scheme without an authority
  int port = -1;       // -1 when the URL names none
  bool has_authority = false;
  std::string rest;  // the path (hierarchical URLs) or everything after "scheme:"
};

// Parses with GLib's URI parser; nullopt for text that is not an absolute URI.
std::optional<UrlParts> parse_url(std::string_view text);

class UrlScope {
 public:
  UrlScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny);
  // The "url" members of scope entries such as {"url": "https://**"}.
  static UrlScope from_entries(const std::vector<nlohmann::json>& allow, const std::vector<nlohmann::json>& deny);

  bool allows(const UrlParts& url) const;

 private:
  struct Pattern {
    std::string scheme;
    bool hierarchical = false;
    std::string host;                 // glob; "*" or "**" for any host
    std::optional<std::string> port;  // "*" or digits; nullopt: the default port
    std::optional<std::string> rest;  // glob; nullopt: anything
  };
  static Pattern compile(std::string_view text);
  static bool matches(const Pattern& pattern, const UrlParts& url);

  std::vector<Pattern> allow_;
  std::vector<Pattern> deny_;
};

int default_port(std::string_view scheme);

}  // namespace shell
