#include "commands/library/json_text.h"

#include <gtest/gtest.h>

namespace kova::library {
namespace {

using nlohmann::json;

// The rewrite the tests use: texts starting with "x:" become upper case.
std::optional<std::string> shout(const std::string& text) {
  if (!text.starts_with("x:")) return std::nullopt;
  std::string loud = text;
  for (char& c : loud) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return loud;
}

// The library's own compact writing with every character past ASCII escaped.
std::string ascii_text(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

// What the one-pass writer must equal: the value rewritten in a copy, then written whole in ASCII.
json rewritten_copy(json value) {
  if (value.is_string()) {
    if (auto loud = shout(value.get<std::string>())) value = *loud;
  } else if (value.is_structured()) {
    for (json& member : value) member = rewritten_copy(member);
  }
  return value;
}

TEST(CompactTextRewriting, WritesWhatTheRewrittenCopyWouldGive) {
  const json cases[] = {
      nullptr,
      "x:alone",
      "kept",
      json::array(),
      json::object(),
      json{{"docs", {{{"path", "x:a/b.md"}, {"title", "x: no"}, {"tags", {"x:t", "t"}}}}}, {"added", 1}},
      json{{"quote\"and\\back", "x:v"}, {"tab\tkey", 1}, {"x:key stays", "x:value"}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9"}},
      json{{"stray \xFF key", "stray \xFE text"}, {"x", json::array({"x:\xFF"})}},
      json{{"n", -3}, {"u", 18446744073709551615u}, {"d", 0.1}, {"whole", 2.0}, {"b", false}, {"z", nullptr}},
      json{{"deep", {{"deeper", {{"deepest", json::array({json::array({"x:in"})})}}}}}},
      json::array({"control \x01 and \x1F", "x:\n"}),
  };
  for (const json& value : cases) {
    EXPECT_EQ(compact_text(value, shout), ascii_text(rewritten_copy(value)))
        << value.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// Long lists are written in parts side by side: the text is the same whatever the length.
TEST(CompactTextRewriting, LongListsWriteAsShortOnesDo) {
  for (const std::size_t length : {2047u, 2048u, 2049u, 4097u, 10'001u}) {
    json docs = json::array();
    for (std::size_t i = 0; i < length; ++i) {
      docs.push_back({{"path", "x:doc " + std::to_string(i)},
                      {"links", i % 3 == 0 ? json::array() : json::array({"x:a", "b", std::to_string(i)})},
                      {"n", i}});
    }
    const json value = {{"added", length}, {"docs", docs}, {"inner", {{"list", docs}}}};
    EXPECT_EQ(compact_text(value, shout), ascii_text(rewritten_copy(value))) << length;
  }
}

// A member whose text is already written takes its place among the others by name.
TEST(CompactTextRewriting, AWrittenMemberTakesItsPlaceByName) {
  const json member = {{{"path", "x:a.md"}}, "x:b"};
  const json others_cases[] = {
      json::object(),
      json{{"added", 1}},
      json{{"added", 1}, {"removed", 2}, {"roots", {"x:r"}}},
      json{{"z", "x:last"}},
      json{{"docs", "x:replaced"}, {"a", 0}},  // the key itself is left out for the written text
      json{{"doc", 1}, {"docsx", 2}, {"Docs", 3}, {"\xC3\xA9", 4}},
  };
  for (const json& others : others_cases) {
    json whole = others;
    whole["docs"] = member;
    EXPECT_EQ(compact_text_with_member(others, "docs", compact_text(member, shout), shout),
              ascii_text(rewritten_copy(whole)))
        << others.dump();
  }
  EXPECT_EQ(compact_text_with_member(json{{"a", 1}}, "quote\"key", "[]", shout), R"({"a":1,"quote\"key":[]})");
}

// Replies are ASCII; files and requests keep their UTF-8.
TEST(CompactText, RepliesEscapeWhatFilesKeep) {
  const json value = {{"t\xC3\xADtulo", {"caf\xC3\xA9", "\xF0\x9F\x93\x9D"}}};
  EXPECT_EQ(compact_text(value), "{\"t\xC3\xADtulo\":[\"caf\xC3\xA9\",\"\xF0\x9F\x93\x9D\"]}");
  EXPECT_EQ(ascii_compact_text(value), R"({"t\u00edtulo":["caf\u00e9","\ud83d\udcdd"]})");
  EXPECT_EQ(json::parse(ascii_compact_text(value)), value);
}

}  // namespace
}  // namespace kova::library

namespace kova::library {
namespace {

TEST(DocsListText, EveryEntryKeepsAllItsMembers) {
  // Members a reader could work out (the folder of the path, a null category or confidence)
  // are written too: the record is the engine's, passed on unchanged.
  const json entry = {{"category", nullptr},  {"confidence", nullptr}, {"folder", "x:r/a"}, {"links", json::array()},
                      {"path", "x:r/a/b.md"}, {"tags", json::array()}, {"title", "B"}};
  const json written = {{"category", nullptr},  {"confidence", nullptr}, {"folder", "X:R/A"}, {"links", json::array()},
                        {"path", "X:R/A/B.MD"}, {"tags", json::array()}, {"title", "B"}};
  EXPECT_EQ(compact_text(json::array({entry}), shout), ascii_text(json::array({written})));
  // A long list is written in parts side by side: the same text.
  json many = json::array();
  json expected = json::array();
  for (int i = 0; i < 5000; ++i) {
    const std::string folder = "x:r/f" + std::to_string(i % 7);
    many.push_back({{"path", folder + "/" + std::to_string(i) + ".md"}, {"folder", folder}, {"confidence", nullptr}});
    expected.push_back({{"path", *shout(folder + "/" + std::to_string(i) + ".md")},
                        {"folder", *shout(folder)},
                        {"confidence", nullptr}});
  }
  EXPECT_EQ(compact_text(many, shout), ascii_text(expected));
}

}  // namespace
}  // namespace kova::library
