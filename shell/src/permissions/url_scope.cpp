/*
 * Matches URLs against allow and deny patterns by their parts: scheme, host, port and path.
 * Patterns are split once, when the scope is built, and a malformed one throws there. A URL is
 * first parsed by GLib, and the resulting parts are compared with each pattern, so user info,
 * query and fragment play no role in the match.
 */
#include "permissions/url_scope.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <glib.h>

namespace shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, so the bytes are passed as unsigned char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool glob(const std::string& pattern, const std::string& text) {
  return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

std::vector<std::string> url_members(const std::vector<nlohmann::json>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    auto it = entry.find("url");
    // Entries without a "url" string, such as those holding a path, are skipped.
    if (it != entry.end() && it->is_string()) out.push_back(it->get<std::string>());
  }
  return out;
}

}  // namespace

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

std::optional<UrlParts> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  GError* error = nullptr;
  // The encoded flag leaves percent escapes as written, so an escaped slash is not taken for a
  // path separator.
  GUri* uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  parts.has_authority = host != nullptr;
  parts.host = host ? lower(host) : "";
  parts.port = g_uri_get_port(uri);
  parts.rest = g_uri_get_path(uri);
  g_uri_unref(uri);
  return parts;
}

UrlScope::UrlScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny) {
  for (const auto& text : allow) allow_.push_back(compile(text));
  for (const auto& text : deny) deny_.push_back(compile(text));
}

UrlScope UrlScope::from_entries(const std::vector<nlohmann::json>& allow, const std::vector<nlohmann::json>& deny) {
  return UrlScope(url_members(allow), url_members(deny));
}

UrlScope::Pattern UrlScope::compile(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) throw std::invalid_argument("URL pattern without a scheme");
  Pattern pattern;
  pattern.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // "mailto:*" ends here, with "*" as its rest and no host or port.
  if (rest.substr(0, 2) != "//") {
    pattern.rest = std::string(rest);
    return pattern;
  }
  pattern.hierarchical = true;
  rest.remove_prefix(2);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) pattern.rest = std::string(rest.substr(slash));
  std::size_t port_colon = authority.rfind(':');
  // A "]" after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
  // "[::1]:80" has port 80.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    pattern.port = std::string(authority.substr(port_colon + 1));
    authority = authority.substr(0, port_colon);
  }
  pattern.host = lower(authority);
  if (pattern.host == "*" || pattern.host == "**") {
    // Any host: any port and path too.
    if (!pattern.port) pattern.port = "*";
  }
  return pattern;
}

bool UrlScope::matches(const Pattern& pattern, const UrlParts& url) {
  if (url.scheme != pattern.scheme) return false;
  if (!pattern.hierarchical) return url.has_authority ? false : (!pattern.rest || glob(*pattern.rest, url.rest));
  if (!url.has_authority || url.host.empty()) return false;
  if (pattern.host != "*" && pattern.host != "**" && !glob(pattern.host, url.host)) return false;
  const int port = url.port < 0 ? default_port(url.scheme) : url.port;
  if (!pattern.port) {
    if (port != default_port(url.scheme)) return false;
  } else if (*pattern.port != "*" && *pattern.port != std::to_string(port)) {
    return false;
  }
  // An empty URL path counts as "/", so a pattern ending in "/" also matches a URL that stops
  // after the host.
  if (pattern.rest && *pattern.rest != "/**" && !glob(*pattern.rest, url.rest.empty() ? "/" : url.rest)) return false;
  return true;
}

bool UrlScope::allows(const UrlParts& url) const {
  auto hit = [&](const Pattern& p) { return matches(p, url); };
  // A deny hit settles the answer before the allow patterns are looked at.
  if (std::any_of(deny_.begin(), deny_.end(), hit)) return false;
  return std::any_of(allow_.begin(), allow_.end(), hit);
}

}  // namespace shell
