/*
 * Checks endpoint filling, reply parsing and version comparison through the public functions
 * alone, with literal inputs and no network. Each test builds its own values, so they can run in
 * any order.
 */
#include "plugins/update_release.h"

#include <gtest/gtest.h>

namespace shell::plugins {
namespace {

TEST(UpdateRelease, FillsTheEndpointForThisBuild) {
  EndpointValues values;
  values.current_version = "1.4.11";
  values.bundle_type = "appimage";
  EXPECT_EQ(fill_endpoint("https://u.example/api/update/{{target}}/{{arch}}/{{current_version}}?bundle={{bundle_type}}",
                          values),
            "https://u.example/api/update/linux/x86_64/1.4.11?bundle=appimage");
  // One placeholder uses upper-case hex digits and the other lower-case, as both spellings must be
  // filled.
  EXPECT_EQ(fill_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d", values),
            "https://u.example/linux/x86_64");
}

TEST(UpdateRelease, ReadsTheReleaseForThePlatform) {
  Release r = parse_release(R"({"version": "v1.5.0", "notes": "n", "pub_date": "2026-01-01",
    "platforms": {"linux-x86_64": {"url": "https://u.example/k.AppImage", "signature": "sig"}}})",
                            "linux-x86_64");
  // The reply says "v1.5.0"; the leading v must be gone.
  EXPECT_EQ(r.version, "1.5.0");
  EXPECT_EQ(r.url, "https://u.example/k.AppImage");
  EXPECT_EQ(r.signature, "sig");
  EXPECT_EQ(r.notes, "n");
  EXPECT_EQ(parse_release(R"({"version": "1.5.0", "url": "https://x/y", "signature": "s"})", "linux-x86_64").url,
            "https://x/y");
  // Each body fails at a later stage: parsing, the version with only two numbers, the missing
  // Linux entry, and the missing signature.
  const char* invalid[] = {
      "not json",
      R"({"version": "1.5"})",
      R"({"version": "1.5.0", "platforms": {"windows-x86_64": {"url": "u", "signature": "s"}}})",
      R"({"version": "1.5.0", "url": "https://x/y"})",
  };
  for (const char* body : invalid) EXPECT_THROW(parse_release(body, "linux-x86_64"), std::runtime_error) << body;
  // The brackets balance, so this is well-formed JSON nested 300,000 arrays deep, and it must end
  // in an ordinary exception.
  const std::string deep =
      R"({"version": "1.5.0", "notes": )" + std::string(300'000, '[') + std::string(300'000, ']') + "}";
  EXPECT_THROW(parse_release(deep, "linux-x86_64"), std::runtime_error);
}

TEST(UpdateRelease, ComparesVersions) {
  // As text "1.10.0" would sort before "1.9.9"; the parts must compare as numbers, 10 over 9.
  EXPECT_TRUE(is_newer_version("1.10.0", "1.9.9"));
  EXPECT_TRUE(is_newer_version("2.0.0", "1.9.9"));
  EXPECT_TRUE(is_newer_version("1.5.0", "1.5.0-beta.1"));
  EXPECT_FALSE(is_newer_version("1.4.11", "1.4.11"));
  EXPECT_FALSE(is_newer_version("1.4.10", "1.4.11"));
  EXPECT_FALSE(is_newer_version("garbage", "1.4.11"));
}

}  // namespace
}  // namespace shell::plugins
