/*
 * Checks expansion and its reverse on JSON values against a fixed pair of roots. The helper wraps
 * one text as a JSON value, so the table exercises the same walk as nested values do. A further
 * test holds the direct use of PortableExpansion against that walk.
 */
#include "portable/portable_json.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

// One id is the beginning of the other, and the Windows folder ends in a separator that must not
// be doubled in the result.
const RootMap kRoots = {{"notes", "C:\\Users\\a\\notes\\"}, {"notes-old", "/srv/old"}};

std::string expanded(const std::string& text) {
  Json value = text;
  expand_portable_json(value, kRoots);
  return value.get<std::string>();
}

TEST(ZephExpandPortableJson, PlainAndEmbeddedReferences) {
  // The three near misses continue the id with a digit, an underscore and a letter beyond ASCII,
  // so they stay. In the embedded cases backslashes come out doubled, and the slash in "rest/a"
  // after the closing quote is kept.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"zeph://notes/sub/x.md", "C:\\Users\\a\\notes\\sub\\x.md"},
      {"zeph://notes", "C:\\Users\\a\\notes"},
      {"zeph://notes-old/a.md", "/srv/old/a.md"},
      {"zeph://notes2/a.md", "zeph://notes2/a.md"},
      {"zeph://notes_x/a.md", "zeph://notes_x/a.md"},
      {"zeph://notesé/a.md", "zeph://notesé/a.md"},
      {R"({"p":"zeph://notes/sub/x.md"} rest/a)", R"({"p":"C:\\Users\\a\\notes\\sub\\x.md"} rest/a)"},
      {"see zeph://notes-old/a/b.md and zeph://notes/c/d.md<br>",
       "see /srv/old/a/b.md and C:\\\\Users\\\\a\\\\notes\\\\c\\\\d.md<br>"},
      {"no reference", "no reference"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.text), c.expected) << c.text;
}

TEST(ZephPortableExpansion, OneTextAsTheWholeValueWalkWouldGiveIt) {
  const PortableExpansion expand(kRoots);
  for (const std::string text : {"zeph://notes/sub/x.md", "zeph://notes-old/a.md", "zeph://notes2/a.md",
                                 "see zeph://notes-old/a/b.md and zeph://notes/c/d.md<br>", "zeph://notes"}) {
    EXPECT_EQ(expand(text).value_or("<unchanged>"), expanded(text)) << text;
  }
  EXPECT_EQ(expand("no reference"), std::nullopt);
  EXPECT_EQ(expand("/srv/old/a.md"), std::nullopt);
  // The placeholder would show if nullopt came back. A text with the prefix yields itself even
  // when there are no roots.
  EXPECT_EQ(PortableExpansion(RootMap{})("zeph://notes/a.md").value_or("<unchanged>"), "zeph://notes/a.md");
}

TEST(ZephExpandPortableJson, WalksValuesNotKeys) {
  // The key holds a valid reference to show that it stays while the values beside it change.
  Json value = Json::parse(R"({"zeph://notes/k":["zeph://notes-old/x", 3, null, {"d":"zeph://notes-old"}]})");
  expand_portable_json(value, kRoots);
  EXPECT_EQ(value, Json::parse(R"({"zeph://notes/k":["/srv/old/x", 3, null, {"d":"/srv/old"}]})"));
}

TEST(ZephMakePortableJson, RewritesTextsUnderRoots) {
  // The path on D: lies under no root and the 5 is no text, so both pass through.
  Json request = Json::parse(R"({"paths":["C:\\Users\\a\\notes\\sub\\x.md","D:\\other.md",5],
                                 "C:\\Users\\a\\notes":"key stays"})");
  make_portable_json(request, kRoots);
  EXPECT_EQ(request, Json::parse(R"({"paths":["zeph://notes/sub/x.md","D:\\other.md",5],
                                    "C:\\Users\\a\\notes":"key stays"})"));
}

}  // namespace
}  // namespace zeph
