/*
 * Pins down the JSON and number conventions: what falls back to an empty object, how keys are
 * ordered and floats written, and which decimal texts are accepted. The two tables print the input
 * of a failing row.
 */
#include "base/json_text.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace zeph {
namespace {

// The outer object is a level itself, so `depth` - 1 arrays go inside it: 3 gives {"a":[[]]}.
// `depth` must be at least 1.
std::string nested_arrays(int depth) {
  return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST(ZephParseJsonObject, AnythingButOneObjectGivesEmpty) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {R"( {"b":1,"a":[true]} )", R"({"a":[true],"b":1})"},
      {"[1,2]", "{}"},
      {"null", "{}"},
      {"", "{}"},
      {"{broken", "{}"},
      {"{} {}", "{}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {nested_arrays(127), nested_arrays(127)},
      {nested_arrays(128), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact_json(parse_json_object(c.text)), c.expected) << c.text;
}

TEST(ZephCompactJson, SortedKeysAndFloatsWithFraction) {
  Json value = Json::object();
  value["b"] = 1;
  value["a"] = 1.0;
  value["B"] = 0.75;
  // Keys sort by byte: 'B' is 0x42, 'a' is 0x61 and 'é' starts with 0xC3, so it comes last.
  value["é"] = "x";
  EXPECT_EQ(compact_json(value), R"({"B":0.75,"a":1.0,"b":1,"é":"x"})");
}

TEST(ZephValueText, StringsBareOthersAsJson) {
  EXPECT_EQ(value_text(Json("x")), "x");
  EXPECT_EQ(value_text(Json(0.9)), "0.9");
  EXPECT_EQ(value_text(Json(5.0)), "5.0");
  EXPECT_EQ(value_text(Json(true)), "true");
  EXPECT_EQ(value_text(Json(nullptr)), "null");
  EXPECT_EQ(value_text(Json::parse("[1,2]")), "[1,2]");
}

TEST(ZephParseDecimal, AcceptsTheEngineGrammarOnly) {
  const struct {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"0.75", 0.75}, {"-2", -2.0},  {"+1e3", 1000.0}, {"1.", 1.0}, {".5", 0.5},  {"high", {}},
      {"", {}},       {"1.2.3", {}}, {" 0.5", {}},     {"1e", {}},  {"0x10", {}}, {"1,5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_decimal(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isinf(*parse_decimal("inf")));
  EXPECT_TRUE(std::isinf(*parse_decimal("-Infinity")));
  EXPECT_TRUE(std::isnan(*parse_decimal("NaN")));
  // Well formed but beyond the range of a double, so the result is infinity and not an empty
  // optional.
  EXPECT_TRUE(std::isinf(*parse_decimal(std::string(400, '9'))));
}

}  // namespace
}  // namespace zeph
