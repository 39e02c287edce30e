/*
 * Runs the text helpers mostly through tables of input and expected output, printing the input on
 * a mismatch so that the failing row can be found. The rows fix edge cases such as empty text,
 * separators at the ends, duplicates and JSON values of the wrong type. The tests share no state
 * and can run in any order.
 */
#include "ingest/names.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

using Items = std::vector<std::string>;

// The Windows row shows how the two helpers differ: path_file_name ignores '\' and returns
// C:\docs\a.md whole, while path_folder cuts the same text to C:\docs.
TEST(ZephPathParts, FileNameAndFolder) {
  const struct {
    const char* path;
    const char* file_name;
    const char* folder;
  } cases[] = {
      {"zeph://notes/a/b.md", "b.md", "zeph://notes/a"},
      {"C:\\docs\\a.md", "C:\\docs\\a.md", "C:\\docs"},
      {"a.md", "a.md", ""},
      {"/a.md", "a.md", ""},
      {"dir/", "", "dir"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.path), c.file_name) << c.path;
    EXPECT_EQ(path_folder(c.path), c.folder) << c.path;
  }
}

// The length limit comes after the trimming: 99 x and "_yz" make 102 characters, and the cut at
// 100 leaves an underscore at the end.
TEST(ZephSlugify, KeepsAsciiWordsArabicAndCjk) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"My Notes (draft).md", "My_Notes_draft_md"},
      {"__a--b__", "a_b"},
      {"Ünïcode", "n_code"},
      {"???", "Unknown"},
      {"", "Unknown"},
      {"#", "Unknown"},
      {"Q++", "Q"},
      {"مرحبا 世界", "مرحبا_世界"},
      {std::string(150, 'x'), std::string(100, 'x')},
      {std::string(99, 'x') + "_yz", std::string(99, 'x') + "_"},
      {std::string(120, 'x') + "é", std::string(100, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(slugify(c.input), c.expected) << c.input;
}

TEST(ZephShortHash, FirstFourMd5Bytes) {
  EXPECT_EQ(short_hash("abc"), "90015098");
  EXPECT_EQ(short_hash(""), "d41d8cd9");
}

TEST(ZephLists, PipeAndCommaLists) {
  // Two separators in a row give an empty piece, which is dropped; the repeated a stays.
  EXPECT_EQ(split_pipe_list(" a |  | b | a "), (Items{"a", "b", "a"}));
  EXPECT_EQ(split_pipe_list("a|b"), (Items{"a|b"}));
  EXPECT_EQ(split_pipe_list(""), Items{});
  EXPECT_EQ(collect_tag_list("x, y,,  z ,x"), (Items{"x", "y", "z", "x"}));
  EXPECT_EQ(collect_tag_list("\u00A0a\u3000,"), (Items{"a"}));
}

TEST(ZephNodeAttrStr, TextsOnly) {
  const Json metadata = Json::parse(R"({"n":3,"t":"text","l":[1],"z":null})");
  EXPECT_EQ(node_attr_str(metadata, "t"), "text");
  EXPECT_EQ(node_attr_str(metadata, "n"), "");
  EXPECT_EQ(node_attr_str(metadata, "l"), "");
  EXPECT_EQ(node_attr_str(metadata, "z"), "");
  EXPECT_EQ(node_attr_str(metadata, "missing"), "");
}

// In the first row a is untagged, b stays and c is added once. The second row shows that an untag
// also beats an equal user tag. An empty category counts as absent, but one of two spaces is kept
// as it is.
TEST(ZephEffectiveTagsCategory, UserOverridesApply) {
  const struct {
    const char* metadata;
    Items tags;
    std::optional<std::string> category;
  } cases[] = {
      {R"({"tags":"a, b, a","user_tags":"c, b, c","user_untags":"a"})", {"b", "c"}, std::nullopt},
      {R"({"tags":"x","user_tags":"y","user_untags":"y"})", {"x"}, std::nullopt},
      {R"({"tags":"Foo","user_tags":"foo"})", {"Foo", "foo"}, std::nullopt},
      {R"({"user_category":"Work","category":"Home"})", {}, "Work"},
      {R"({"user_category":"","category":"Home"})", {}, "Home"},
      {R"({"user_category":"","category":""})", {}, std::nullopt},
      {R"({"category":"  "})", {}, "  "},
      {R"({"category":3})", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const TagsAndCategory result = effective_tags_category(Json::parse(c.metadata));
    EXPECT_EQ(result.tags, c.tags) << c.metadata;
    EXPECT_EQ(result.category, c.category) << c.metadata;
  }
}

TEST(ZephNowSecs, SecondsSinceEpochWithFraction) {
  const double now = now_secs();
  // A clock in milliseconds would read above 1e12 and break the upper bound.
  EXPECT_GT(now, 1.7e9);
  EXPECT_LT(now, 1e10);
}

}  // namespace
}  // namespace zeph
