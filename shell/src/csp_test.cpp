/*
 * Checks the policy builder against whole expected strings, so that a change to the neighbouring
 * directives or to the spacing fails too.
 */
#include "csp.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(PolicyWithScriptSources, AddsSourcesToScriptSrcOnly) {
  // Each case gives the policy, the sources to add and the full result; between them they cover a
  // directive in the middle, one at the end, none at all, and an empty list of sources.
  struct Case {
    const char* policy;
    std::vector<std::string> sources;
    const char* expected;
  };
  const Case cases[] = {
      {"default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self'",
       {"'sha256-a'", "'sha256-b'"},
       "default-src 'self'; script-src 'self' 'unsafe-eval' 'sha256-a' 'sha256-b'; style-src 'self'"},
      {"default-src 'self'; script-src 'self'", {"'sha256-a'"}, "default-src 'self'; script-src 'self' 'sha256-a'"},
      // script-src-elem must not be mistaken for script-src
      {"script-src-elem 'self'; script-src 'none'", {"'x'"}, "script-src-elem 'self'; script-src 'none' 'x'"},
      {"default-src 'self'", {"'x'"}, "default-src 'self'; script-src 'x'"},
      {"default-src 'self'; script-src 'self'", {}, "default-src 'self'; script-src 'self'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(policy_with_script_sources(c.policy, c.sources), c.expected) << c.policy;
  }
}

}  // namespace
}  // namespace shell
