/*
 * Checks the Markdown analyser with short literal documents, mostly in tables where a row holds an
 * input and the exact facts it must give. Most tests go through facts_of, which hands the text
 * straight to analyse_text, so no file is touched and the path matters just for the default title.
 * The later tests write real files into a temporary folder to cover read_doc_text and
 * analyse_document, down to their answer for an unreadable file. One of them maps the root "r"
 * through set_portable_env; that mapping outlives the test's own objects, so it has to be cleared
 * again before the test ends.
 */
#include "doc/analysis.h"

#include <gtest/gtest.h>

#include "doc/doc_text.h"
#include "portable/portable_path.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

using Items = std::vector<std::string>;
using Headings = std::vector<DocHeading>;

// The default path gives the title "doc", which is what rows below expect whenever the front
// matter yields no usable title.
DocFacts facts_of(std::string_view text, std::string_view path = "zeph://r/doc.md") { return analyse_text(path, text); }

TEST(ZephStripMarkdownExt, EndingsInAnyCase) {
  // The ending counts only at the very end of the name: "report.markdown.bak" stays whole, and
  // ".mdx" is not mistaken for ".md". A name that is nothing but an ending becomes empty.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Notes.MD", "Notes"}, {"a.kovamd", "a"},  {"b.Markdown", "b"}, {"report.markdown.bak", "report.markdown.bak"},
      {".md", ""},           {"x.mdx", "x.mdx"}, {"é.md", "é"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_markdown_ext(c.name), c.expected) << c.name;
}

// Only '/' separates components here, so the backslash path counts as one component and loses just
// its ending. doc_node_name differs: it splits at both separators.
TEST(ZephDefaultTitle, FromTheLastSlashComponent) {
  EXPECT_EQ(facts_of("", "zeph://r/sub/Notes.MD").title, "Notes");
  EXPECT_EQ(facts_of("", "C:\\docs\\a.md").title, "C:\\docs\\a");
}

TEST(ZephFrontMatter, OpeningAndClosingLines) {
  // The body keeps its line breaks, the carriage return included, and the rest starts right after
  // the closing line's break. The opening line must start at the first byte: a leading space or a
  // byte order mark means no front matter. For absent rows the last two columns are not compared.
  const struct {
    const char* text;
    bool present;
    const char* body;
    const char* rest;
  } cases[] = {
      {"---\ntitle: X\n---\nbody", true, "title: X\n", "body"},
      {"--- \t\r\na: 1\r\n---  \r\nrest", true, "a: 1\r\n", "rest"},
      {"---\n---", true, "", ""},
      {"---\na\n---\n", true, "a\n", ""},
      {"---", false, "", ""},
      {"---\ntitle: X\n", false, "", ""},
      {" ---\nx\n---\n", false, "", ""},
      {"\xEF\xBB\xBF---\nx\n---\n", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto found = front_matter(c.text);
    // ASSERT ends the test on a mismatch, so the row's body and rest are never read from an empty
    // optional.
    ASSERT_EQ(found.has_value(), c.present) << c.text;
    if (!found) continue;
    EXPECT_EQ(found->body, c.body) << c.text;
    EXPECT_EQ(found->rest, c.rest) << c.text;
  }
}

TEST(ZephAnalysis, FrontMatterFields) {
  // Key case is ignored for the title, but a space before the colon hides the key. Quote marks of
  // both kinds are cut from the two ends of a title: "It's 'ok'" in double quotes loses its last
  // single quote too and becomes It's 'ok, while a value of quotes alone ends up empty and falls
  // back to "doc". A later key of the same meaning replaces the earlier value, even with nothing:
  // an empty "categories:" after "category: A" leaves no category.
  const struct {
    const char* label;
    const char* text;
    const char* title;
    Items tags;
    std::optional<std::string> category;
  } cases[] = {
      {"title key in capitals", "---\nTitle: X\n---\n", "X", {}, {}},
      {"space before colon", "---\ntitle : X\n---\n", "doc", {}, {}},
      {"only quotes", "---\ntitle: \"'\"\n---\n", "doc", {}, {}},
      {"outer quotes only", "---\ntitle: \"It's 'ok'\"\n---\n", "It's 'ok", {}, {}},
      {"last title wins", "---\ntitle: A\ntitle: B\n---\n", "B", {}, {}},
      {"bracket list", "---\ntags: [a, 'b', c]\n---\n", "doc", {"a", "b", "c"}, {}},
      {"repeats and empties", "---\ntags: a, a, , b\n---\n", "doc", {"a", "b"}, {}},
      {"list items ignored", "---\ntags:\n- a\n- b\n---\n", "doc", {}, {}},
      {"keywords replace tags", "---\ntags: x\nkeywords: y, z\n---\n", "doc", {"y", "z"}, {}},
      {"quoted empty tag dropped", "---\ntags: \"\", x\n---\n", "doc", {"x"}, {}},
      {"tag case kept", "---\ntags: Garden, garden\n---\n", "doc", {"Garden", "garden"}, {}},
      {"category not a list", "---\ncategory: [a, b]\n---\n", "doc", {}, "[a, b]"},
      {"empty categories drop it", "---\ncategory: A\ncategories:\n---\n", "doc", {}, {}},
      {"crlf", "---\r\ntitle: X\r\ntags: a, b\r\n---\r\n", "X", {"a", "b"}, {}},
      {"unclosed", "---\ntitle: X\n", "doc", {}, {}},
  };
  for (const auto& c : cases) {
    const DocFacts facts = facts_of(c.text);
    EXPECT_EQ(facts.title, c.title) << c.label;
    EXPECT_EQ(facts.tags, c.tags) << c.label;
    EXPECT_EQ(facts.category, c.category) << c.label;
  }
}

TEST(ZephAnalysis, DocumentId) {
  // Exactly 26 characters in lower case; the expected ids show that the result is folded to upper
  // case. The rows that drop the first character or append "0" make 25 and 27, one off on either
  // side. Unlike the title, the id must be unquoted and its key in lower case, and an invalid
  // first id does not stop a valid second one from being found.
  const std::string valid = "01hzy3k6m8q9r2s4t5v7w0x1yz";
  const struct {
    std::string text;
    std::optional<std::string> id;
  } cases[] = {
      {"---\nkova_id: " + valid + "\n---\n", "01HZY3K6M8Q9R2S4T5V7W0X1YZ"},
      {"---\nkova_id: \"" + valid + "\"\n---\n", std::nullopt},
      {"---\nKOVA_ID: " + valid + "\n---\n", std::nullopt},
      {"---\nkova_id: 01HZY3K6M8Q9R2S4T5V7W0X1YI\nkova_id: " + valid + "\n---\n", "01HZY3K6M8Q9R2S4T5V7W0X1YZ"},
      {"---\nkova_id: " + valid.substr(1) + "\n---\n", std::nullopt},
      {"---\nkova_id: " + valid + "0\n---\n", std::nullopt},
      {"kova_id: " + valid + "\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(facts_of(c.text).kova_id, c.id) << c.text;
}

TEST(ZephAnalysis, Headings) {
  // Length is counted in characters after the marks are removed: "API" with three is dropped and
  // "éééé" with four is kept, while "中文" is dropped although it takes six bytes. Of two headings
  // with the same text the first one wins, together with its level. Code fences do not hide
  // headings, though they do hide links.
  const struct {
    const char* label;
    const char* text;
    Headings expected;
  } cases[] = {
      {"marks removed", "## **Setup** steps\n", {{2, "Setup steps"}}},
      {"underscores removed", "# snake_case_name\n", {{1, "snakecasename"}}},
      {"too short", "# API\n# C#\n", {}},
      {"generic", "## Installation\n## See Also\n", {}},
      {"duplicate at any level", "# Usage notes\n### Usage notes\n", {{1, "Usage notes"}}},
      {"closing marks", "## Title ##\n", {{2, "Title"}}},
      {"no space after mark", "#Word here\n", {}},
      {"spans the line break", "##\nPlain text\n", {{2, "Plain text"}}},
      {"inside a fence", "```\n# Fenced heading\n```\n", {{1, "Fenced heading"}}},
      {"seven marks", "####### Seven marks\n", {}},
      {"crlf", "# First one\r\n## Second one\r\n", {{1, "First one"}, {2, "Second one"}}},
      {"characters not bytes", "# éééé\n# 中文\n", {{1, "éééé"}}},
      {"below unclosed front matter", "---\ntitle: X\n# Heading below\n", {{1, "Heading below"}}},
      {"front matter is not body", "---\n# In front\n---\n# After it\n", {{1, "After it"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(facts_of(c.text).headings, c.expected) << c.label;
}

// The numbers run from 0 to 44; the first 40 are kept, so the last one is 39 and the surplus is
// dropped without an error.
TEST(ZephAnalysis, AtMostFortyHeadings) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "# Heading number " + std::to_string(i) + "\n";
  const Headings headings = facts_of(text).headings;
  ASSERT_EQ(headings.size(), 40u);
  EXPECT_EQ(headings.back().text, "Heading number 39");
}

TEST(ZephAnalysis, Links) {
  // Wiki links are listed before Markdown links whatever their order in the text, and a target
  // found by both forms appears once. A fragment is cut off, and a target that was only a fragment
  // disappears. The "mailto:" test respects case, so "MAILTO:x" passes as a link. Front matter is
  // searched for links although it is left out of the headings.
  const struct {
    const char* label;
    const char* text;
    Items expected;
  } cases[] = {
      {"wiki before markdown", "[b](b.md) [[Note|shown]] [[Note#part]] [[#only]]", {"Note", "b.md"}},
      {"code ignored", "```\n[[fenced]]\n```\n~~~\n[[tilde]]\n~~~\n`[[inline]]` [[kept]]", {"kept"}},
      {"images", "![alt](img.png) ![[img.png]]", {"img.png"}},
      {"skipped targets", "[a](http://x.y/z) [b](#top) [c](mailto:someone) [d](MAILTO:x)", {"MAILTO:x"}},
      {"fragment cut", "[o](other.md#part)", {"other.md"}},
      {"angle brackets", "[f](<my file.md>)", {"my"}},
      {"one link for both kinds", "[b](b.md) [[b.md]]", {"b.md"}},
      {"front matter links", "---\nsee: [[Front]]\n---\n", {"Front"}},
      {"no closing parenthesis", "[x](open.md", {"open.md"}},
      {"stays as written", "[x](My%20File.MD)", {"My%20File.MD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(facts_of(c.text).links, c.expected) << c.label;
}

TEST(ZephAnalysis, WindowsLineBreaksGiveTheSameFacts) {
  const std::string lf = "---\ntitle: T\ntags: a, b\ncategory: C\n---\n# Heading one\ntext [[Link]]\n## Heading two\n";
  std::string crlf;
  for (char ch : lf) {
    // Only a carriage return is added before each line feed, so any difference between the two
    // results comes from line break handling.
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  const DocFacts a = facts_of(lf);
  const DocFacts b = facts_of(crlf);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.tags, b.tags);
  EXPECT_EQ(a.category, b.category);
  EXPECT_EQ(a.headings, b.headings);
  EXPECT_EQ(a.links, b.links);
}

TEST(ZephReadDocText, CapsCharactersAndRejectsInvalidText) {
  kova::test_support::TempFolder dir;
  std::string long_text;
  // Each "é" takes two bytes, so a limit counted in bytes would keep only half of the expected
  // size.
  for (std::size_t i = 0; i < kMaxDocChars + 10; ++i) long_text += "é";
  const std::string long_file = dir.write("long.md", long_text);
  const std::string text = read_doc_text(long_file);
  EXPECT_EQ(text.size(), kMaxDocChars * 2);  // characters, not bytes

  // The byte 0xFF cannot occur in UTF-8. The readable "ok" before it is not returned either: a
  // file is taken whole or not at all.
  EXPECT_EQ(read_doc_text(dir.write("bad.md", "ok\xFF")), "");
  // Invalid bytes far beyond the kept characters still make the whole file unreadable.
  EXPECT_EQ(read_doc_text(dir.write("bad_late.md", long_text + std::string(200000, 'x') + "\xC3")), "");
  // A character cut by the read chunks is not taken for an invalid one.
  const std::string straddling = std::string((1 << 16) - 1, 'a') + "é" + "tail";
  // The reader takes 65536 bytes at a time. After 65535 letters, the first byte of "é" is the last
  // of one chunk and its second byte opens the next.
  EXPECT_EQ(read_doc_text(dir.write("straddle.md", straddling)), straddling);
  // A missing file and an invalid one both give empty text, so a caller cannot tell them apart by
  // the result.
  EXPECT_EQ(read_doc_text(dir.file("missing.md")), "");

  set_portable_env({{"r", dir.path()}});
  dir.write("sub/n.md", "# Through the root");
  EXPECT_EQ(read_doc_text("zeph://r/sub/n.md"), "# Through the root");
  EXPECT_EQ(read_doc_text("zeph://unknown/sub/n.md"), "");
  EXPECT_EQ(analyse_document("zeph://r/sub/n.md").headings, (Headings{{1, "Through the root"}}));
  // The checks above are all EXPECT, which carry on after a failure, so this reset is reached even
  // when one of them fails.
  set_portable_env({});
}

TEST(ZephAnalysis, UnreadableFileGivesDefaultTitleOnly) {
  const DocFacts facts = analyse_document("/nonexistent/Plan.md");
  // The title comes from the path alone, which is why it survives when there is no text to
  // analyse.
  EXPECT_EQ(facts.title, "Plan");
  EXPECT_TRUE(facts.tags.empty() && facts.headings.empty() && facts.links.empty());
  EXPECT_FALSE(facts.category || facts.kova_id);
}

// Crockford's alphabet leaves out I, L, O and U, hence the first four rejected ids. The one ending
// in a hyphen has the full 26 characters, so it fails on the character itself, while the
// 25-character and empty ones fail on length.
TEST(ZephParseUlid, CrockfordAlphabet) {
  EXPECT_EQ(parse_ulid("01hzy3k6m8q9r2s4t5v7w0x1yz"), "01HZY3K6M8Q9R2S4T5V7W0X1YZ");
  for (const char* rejected :
       {"01HZY3K6M8Q9R2S4T5V7W0X1YI", "01HZY3K6M8Q9R2S4T5V7W0X1YL", "01HZY3K6M8Q9R2S4T5V7W0X1YO",
        "01HZY3K6M8Q9R2S4T5V7W0X1YU", "01HZY3K6M8Q9R2S4T5V7W0X1Y", "", "01HZY3K6M8Q9R2S4T5V7W0X1Y-"})
    EXPECT_EQ(parse_ulid(rejected), std::nullopt) << rejected;
}

}  // namespace
}  // namespace zeph
