/*
 * Runs encode_reply over a table of values and compares both the chosen form and the exact text,
 * without a web view.
 */
#include "bridge_script.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using nlohmann::ordered_json;

TEST(EncodeReply, TextsGoAsThemselvesAndOtherValuesAsAsciiJsonText) {
  const struct {
    ordered_json value;
    bool json_text;
    std::string text;
  } cases[] = {
      {"plain text", false, "plain text"},
      {"{\"b\":1,\"a\":2}", false, "{\"b\":1,\"a\":2}"},  // an engine reply text stays one string
      {std::string("a\0b", 3), false, std::string("a\0b", 3)},
      {"caf\xC3\xA9", false, "caf\xC3\xA9"},
      {"bad \xFF byte", false, "bad \xEF\xBF\xBD byte"},
      {"", false, ""},
      {nullptr, true, "null"},
      {true, true, "true"},
      {42, true, "42"},
      {ordered_json::array(), true, "[]"},
      {ordered_json{{"zeta", 1}, {"alpha", {{"10", "x"}, {"2", "y"}}}}, true,
       "{\"zeta\":1,\"alpha\":{\"10\":\"x\",\"2\":\"y\"}}"},
      {ordered_json::array({"bad \xFF"}), true, "[\"bad \\ufffd\"]"},
      {ordered_json{{"t\xC3\xADtulo", {"\xE7\xAC\x94", "\xF0\x9F\x93\x9D"}}}, true,
       "{\"t\\u00edtulo\":[\"\\u7b14\",\"\\ud83d\\udcdd\"]}"},
  };
  for (const auto& c : cases) {
    // encode_reply takes its argument by value, so the row stays intact for the failure messages.
    const ReplyPayload payload = encode_reply(c.value);
    EXPECT_EQ(payload.json_text, c.json_text) << c.value.dump();
    EXPECT_EQ(payload.text, c.text) << c.value.dump();
  }
}

}  // namespace
}  // namespace shell
