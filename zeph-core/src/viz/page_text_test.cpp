/*
 * Checks the page text functions by comparing exact output for small inputs. The tables pair an
 * input with its result, or list accepted and refused colours, and print the failing input. The
 * cases dwell on edges: blocks spanning lines, unknown names between marks, and text that tries to
 * end a CSS value or script.
 */
#include "viz/page_text.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(ZephStripTemplateComments, DropsWholeCommentLinesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\n  // note\nb", "a\nb"},
      {"a\n  /* note */\nb", "a\nb"},
      {"x = 1; // note\n", "x = 1; // note\n"},
      {"/* a */ x = 1;\ny", "y"},
      {"a\n/* open\nstill\nclose */ tail\nb", "a\nb"},
      {"a\n<!-- open\n<p>hidden</p>\n-->\nb", "a\nb"},
      {"a\n\t<!-- one line -->\nb", "a\nb"},
      {"  keep\n\n   \nend", "  keep\n\n   \nend"},
      {"\u3000// ideographic space first\nz", "z"},
      {"// only", ""},
      {"a\n", "a\n"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(strip_template_comments(input), expected) << input;
}

TEST(ZephFillPlaceholders, FillsTemplateOnlyNotInsertedText) {
  // The value of A looks like a placeholder itself, so the result shows whether inserted text is
  // searched again.
  const std::map<std::string, std::string, std::less<>> values = {{"A", "@@B@@"}, {"B", "b"}};
  EXPECT_EQ(fill_placeholders("x@@A@@y@@B@@z@@A@@", values), "x@@B@@ybz@@B@@");
  // The first mark pairs with the one before B, which is no known name, yet B is still filled. The
  // unknown C and the lone last mark stay as written.
  EXPECT_EQ(fill_placeholders("a@@ no @@B@@ @@C@@ @@", values), "a@@ no b @@C@@ @@");
}

TEST(ZephLegendHtml, HeadingAndRows) {
  EXPECT_EQ(legend_html({}), "<h4>Node Types <span class=\"legend-hint\">(click to filter)</span></h4>\n");
  EXPECT_EQ(legend_html({{"document", 5}, {"planet", 1}}),
            "<h4>Node Types <span class=\"legend-hint\">(click to filter)</span></h4>\n"
            "<div class=\"legend-item\" data-kind=\"document\"><span class=\"dot\" "
            "style=\"background:#3498DB\"></span>document (5)</div>\n"
            "<div class=\"legend-item\" data-kind=\"planet\"><span class=\"dot\" "
            "style=\"background:#85C1E9\"></span>planet (1)</div>\n");
}

TEST(ZephScriptSafeJson, NoLessThanSign) {
  EXPECT_EQ(script_safe_json(Json{{"t", "</script><b>"}}), R"j({"t":"\u003c/script>\u003cb>"})j");
}

TEST(ZephCssColour, AcceptsColoursOnly) {
  for (const char* good : {"#fff", "#FFFA", "#000011", "#00001180", "white", "transparent", "rgb(1, 2, 3)",
                           "rgba(0,0,0,0.5)", "hsl(120deg 50% 50% / 0.3)", "oklch(0.7 0.1 200)"}) {
    EXPECT_TRUE(is_css_colour(good)) << good;
  }
  // Several of these begin with a valid colour and go on with more text, so a check of the
  // beginning alone would accept them.
  for (const char* bad : {"", "#ff", "#ggg", "red;}</style><script>", "rgb(1,2,3);x", "url(x)", "rgb(\"1\")",
                          "expression(alert(1))", "red blue", "#fff\n", "rgb(1,2,3)}body{"}) {
    EXPECT_FALSE(is_css_colour(bad)) << bad;
  }
}

TEST(ZephEscapePageText, MarkupQuotesAndBreaks) {
  EXPECT_EQ(escape_page_text("full"), "full");
  EXPECT_EQ(escape_page_text("Ego ünïcode"), "Ego ünïcode");
  EXPECT_EQ(escape_page_text("</script>\"';\\`\n&"), "&#60;/script&#62;&#34;&#39;;&#92;&#96;&#10;&#38;");
  // U+2028 is a line separator outside ASCII, 8232 in decimal, and has to be caught as a code
  // point.
  EXPECT_EQ(escape_page_text("a\u2028b"), "a&#8232;b");
}

}  // namespace
}  // namespace zeph
