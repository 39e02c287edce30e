/*
 * Runs tables of URLs through the parser and a scope together, the way a caller would, and
 * compares the yes or no answer. Each test uses its own set of patterns, and its refused URLs
 * differ from the allowed ones in one part, or name an allowed host outside the host position.
 */
#include "permissions/url_scope.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Text that does not parse counts as refused, so the tables can hold it beside real URLs.
bool allowed(const UrlScope& scope, const std::string& url) {
  auto parts = parse_url(url);
  return parts && scope.allows(*parts);
}

TEST(UrlScope, HttpClientScope) {
  const UrlScope scope({"https://**", "http://localhost:*", "http://127.0.0.1:*"}, {});
  struct Case {
    const char* url;
    bool allowed;
  };
  // The host decides, not where its name appears: "localhost" before an "@" is user info, and
  // after "#" it is part of the fragment. "http:localhost" has no host at all, so patterns with
  // "//" refuse it.
  const Case cases[] = {
      {"https://api.example.com/v1/chat?x=1", true},
      {"https://example.com:8443/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"http://localhost:1234/x", true},
      {"http://localhost/x", true},
      {"http://127.0.0.1:9/", true},
      {"http://LOCALHOST:80/", true},
      {"http://example.com/", false},
      {"http://localhost.evil.com/", false},
      {"http://127.0.0.1.evil.com/", false},
      {"http://localhost@evil.com/", false},  // user info, host is evil.com
      {"http://evil.com#@localhost/", false},
      {"http://evil.com/?@127.0.0.1", false},
      {"http://127.0.0.2/", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"http:localhost", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(scope, c.url), c.allowed) << c.url;
}

TEST(UrlScope, OpenerScope) {
  const UrlScope scope({"mailto:*", "tel:*", "http://*", "https://*"}, {});
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"mailto:someone@example.com", true}, {"tel:+15551234", true},           {"https://example.com/a/b?c#d", true},
      {"http://example.com:8080/", true},   {"file:///home/user/x.md", false}, {"javascript:alert(1)", false},
      {"kova://auth/callback", false},      {"mailto://host/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(scope, c.url), c.allowed) << c.url;
}

TEST(UrlScope, HostWildcardsPortsPathsAndDeny) {
  const UrlScope scope({"https://*.example.com", "http://localhost:8080/api/*"}, {"https://bad.example.com"});
  struct Case {
    const char* url;
    bool allowed;
  };
  // "*.example.com" needs the dot, so the bare "example.com" is refused. "bad.example.com" matches
  // the same allow pattern and is stopped by the deny list alone.
  const Case cases[] = {
      {"https://a.example.com/x", true},       {"https://example.com/x", false},
      {"https://a.example.com:444/", false},  // no port in the pattern: default only
      {"https://bad.example.com/", false},     {"http://localhost:8080/api/v1/x", true},
      {"http://localhost:8081/api/v1", false}, {"http://localhost:8080/other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(scope, c.url), c.allowed) << c.url;
}

TEST(UrlScope, ReadsTheUrlMembersOfScopeEntries) {
  // The entry with only a path adds no pattern and raises no error.
  const UrlScope scope = UrlScope::from_entries({{{"url", "https://**"}}, {{"path", "/x"}}}, {});
  EXPECT_TRUE(allowed(scope, "https://x.org/"));
  EXPECT_FALSE(allowed(scope, "http://x.org/"));
}

}  // namespace
}  // namespace shell
