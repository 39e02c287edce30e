/*
 * Checks decode_args from both sides: the exact texts it gives for refused arguments, and the
 * values that Args returns for accepted ones. Arguments are written as JSON text and parsed first,
 * because the parser's choice between signed, unsigned and floating point numbers decides which
 * error comes out. The rejection cases run from a table through error_of, while the accepted ones
 * read the result through the typed accessors.
 */
#include "command_api/command_args.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

using nlohmann::json;
using T = ArgType;

// Gives an empty string when the arguments are accepted. Each case in the table expects a
// non-empty text, so a wrongly accepted one fails its comparison.
std::string error_of(const std::vector<Param>& params, const char* args) {
  auto r = decode_args("cmd", params, json::parse(args));
  auto* e = std::get_if<std::string>(&r);
  return e ? *e : "";
}

TEST(DecodeArgs, RejectionTexts) {
  struct Case {
    std::vector<Param> params;
    const char* args;
    const char* error;
  };
  // The numeric cases sit at the borders: -1 parses as signed, 1.5 as floating point, and
  // 18446744073709551616, one above the u64 maximum, no longer fits an integer and also becomes
  // floating point, hence "invalid type" and not "invalid value". 65536 is one above the u16
  // maximum.
  const Case cases[] = {
      {{{"msg", T::text}}, R"({})", "invalid args `msg` for command `cmd`: command cmd missing required key msg"},
      {{{"msg", T::text}},
       R"({"msg": null})",
       "invalid args `msg` for command `cmd`: invalid type: null, expected a string"},
      {{{"on", T::boolean}},
       R"({"on": "yes"})",
       "invalid args `on` for command `cmd`: invalid type: string \"yes\", expected a boolean"},
      {{{"n", T::u64}},
       R"({"n": -1})",
       "invalid args `n` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {{{"n", T::u64}},
       R"({"n": 1.5})",
       "invalid args `n` for command `cmd`: invalid type: floating point `1.5`, expected u64"},
      {{{"n", T::u64}},
       R"({"n": 18446744073709551616})",
       "invalid args `n` for command `cmd`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {{{"p", T::u16_list}},
       R"({"p": [80, 65536]})",
       "invalid args `p` for command `cmd`: invalid value: integer `65536`, expected u16"},
      {{{"p", T::text_list}},
       R"({"p": "a"})",
       "invalid args `p` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {{{"p", T::text_list}},
       R"({"p": ["a", 1]})",
       "invalid args `p` for command `cmd`: invalid type: integer `1`, expected a string"},
      {{{"h", T::text_map}},
       R"({"h": {"a": 1}})",
       "invalid args `h` for command `cmd`: invalid type: integer `1`, expected a string"},
      {{{"x", T::number}},
       R"({"x": true})",
       "invalid args `x` for command `cmd`: invalid type: boolean `true`, expected f64"},
      // the first failing key in table order is the one reported
      {{{"kind", T::text}, {"msg", T::text}},
       R"({"msg": 1})",
       "invalid args `kind` for command `cmd`: command cmd missing required key kind"},
      {{{"a", T::text}}, R"([1])", "invalid args `a` for command `cmd`: invalid type: sequence, expected a map"},
      // a NUL would cut the path short: the OS would act on "../keep.md"
      {{{"path", T::path}},
       R"({"path": "../keep.md\u0000x"})",
       "invalid args `path` for command `cmd`: invalid value: string \"../keep.md\\u0000x\", expected a path "
       "without NUL characters"},
      {{{"paths", T::path_list}},
       R"({"paths": ["/n/a.md", "/n/b.md\u0000"]})",
       "invalid args `paths` for command `cmd`: invalid value: string \"/n/b.md\\u0000\", expected a path "
       "without NUL characters"},
      {{{"path", T::path}},
       R"({"path": 1})",
       "invalid args `path` for command `cmd`: invalid type: integer `1`, expected a string"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all failing cases, each with
  // its JSON input.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.params, c.args), c.error) << c.args;
}

// Covers the ways an optional key can arrive: "lib" is an explicit null, "force" is absent and
// "limit" has a value. The undeclared key "extra" must not cause a refusal.
TEST(DecodeArgs, AcceptedValuesAndOptionals) {
  std::vector<Param> params{{"path", T::text},        {"lib", T::text, true},     {"confidence", T::number, true},
                            {"limit", T::u64, true},  {"ports", T::u16_list},     {"headers", T::text_map},
                            {"device", T::any, true}, {"force", T::boolean, true}};
  auto r = decode_args("cmd", params,
                       json::parse(R"({"path": "a.md", "lib": null, "confidence": 1, "limit": 18446744073709551615,
                                       "ports": [0, 65535], "headers": {"x": "y"}, "device": {"k": [1]}, "extra": 1})"));
  // ASSERT ends the test here on a refusal, since std::get<Args> below would throw. The error text
  // is read only when the check fails, when the variant does hold a string.
  ASSERT_TRUE(std::holds_alternative<Args>(r)) << std::get<std::string>(r);
  const Args& a = std::get<Args>(r);
  EXPECT_EQ(a.text("path"), "a.md");
  EXPECT_FALSE(a.optional_text("lib"));
  EXPECT_EQ(a.optional_number("confidence"), 1.0);  // an integer is taken as a number
  // The largest u64 must come back exactly; a detour through double would round it to 2^64.
  EXPECT_EQ(a.optional_u64("limit"), 18446744073709551615ull);
  // Both ends of the u16 range are allowed.
  EXPECT_EQ(a.u16_list("ports"), (std::vector<std::uint16_t>{0, 65535}));
  EXPECT_EQ(a.text_map("headers").at("x"), "y");
  EXPECT_EQ(a.json("device"), json::parse(R"({"k": [1]})"));
  EXPECT_FALSE(a.optional_boolean("force"));  // absent
}

// With no declared parameters the shape of the arguments is not looked at, so a list passes here,
// although it is refused as soon as one parameter is declared.
TEST(DecodeArgs, NoParametersAcceptAnything) {
  EXPECT_TRUE(std::holds_alternative<Args>(decode_args("agent_ready", {}, json::parse("[1,2]"))));
  EXPECT_TRUE(std::holds_alternative<Args>(decode_args("agent_ready", {}, nullptr)));
}

}  // namespace
}  // namespace kova
