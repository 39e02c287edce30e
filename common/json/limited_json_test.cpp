/*
 * Checks the limited JSON readers with texts at and past a nesting limit, then the error text, the
 * parsed value and the key order. Bracket runs hundreds of thousands deep go through the same
 * calls as small texts, so a reader that recursed without a limit could exhaust the stack here.
 */
#include "json/limited_json.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

std::string nested(std::size_t depth, char open, char close, std::string_view inner = "") {
  return std::string(depth, open) + std::string(inner) + std::string(depth, close);
}

TEST(ParseJsonLimited, AcceptsTextsUpToTheLimitAndRefusesDeeperOnes) {
  const struct {
    std::string name;
    std::string text;
    // Depth is the largest number of arrays and objects open at once: a scalar needs 0, and the
    // siblings row needs 3, for the outer array, the object and the array under its key.
    std::size_t max_depth;
    bool accepted;
  } cases[] = {
      {"scalar at limit zero", "1", 0, true},
      {"array at limit zero", "[]", 0, false},
      {"arrays at the limit", nested(4, '[', ']'), 4, true},
      {"arrays past the limit", nested(5, '[', ']'), 4, false},
      {"objects past the limit", R"({"a":{"a":{"a":{}}}})", 3, false},
      {"objects at the limit", R"({"a":{"a":{"a":{}}}})", 4, true},
      {"siblings do not add up", R"([[1],[2],[3],{"a":[4]}])", 3, true},
      {"brackets in strings do not count", R"(["[[[[[{{{{"])", 1, true},
      {"deep text at the default limit", nested(kJsonMaxDepth, '[', ']'), kJsonMaxDepth, true},
      {"deep text past the default limit", nested(kJsonMaxDepth + 1, '[', ']'), kJsonMaxDepth, false},
      {"hundreds of thousands of brackets", nested(400'000, '[', ']'), kJsonMaxDepth, false},
      {"unclosed brackets", std::string(400'000, '['), kJsonMaxDepth, false},
      {"trailing text", "{} x", 4, false},
      {"not JSON", "{'a':1}", 4, false},
      {"empty", "", 4, false},
      {"bytes that are not UTF-8", "\"\xff\"", 4, false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto value = parse_json_limited(c.text, c.max_depth, &error);
    EXPECT_EQ(value.has_value(), c.accepted) << c.name;
    // The error must be filled exactly when the value is absent, so a refusal without a reason
    // fails too.
    EXPECT_EQ(error.empty(), c.accepted) << c.name << ": " << error;
  }
}

TEST(ParseJsonLimited, SaysWhyADeepTextIsRefused) {
  std::string error;
  EXPECT_FALSE(parse_json_limited(nested(3, '[', ']'), 2, &error));
  // The number is the limit passed in, 2, not the depth of the text, which is 3.
  EXPECT_EQ(error, "JSON text nested deeper than 2 levels");
}

TEST(ParseJsonLimited, GivesTheValue) {
  const auto value = parse_json_limited(R"({"args":["a","b"],"cwd":"/x"})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["args"][1], "b");
  EXPECT_EQ((*value)["cwd"], "/x");
}

TEST(ParseOrderedJsonLimited, KeepsKeyOrderAndTheLimit) {
  const auto value = parse_ordered_json_limited(R"({"b":1,"a":2})");
  ASSERT_TRUE(value);
  // Plain nlohmann::json sorts its keys and would dump a before b.
  EXPECT_EQ(value->dump(), R"({"b":1,"a":2})");
  EXPECT_FALSE(parse_ordered_json_limited(nested(200'000, '{', '}', ""), kJsonMaxDepth));
}

}  // namespace
}  // namespace kova
