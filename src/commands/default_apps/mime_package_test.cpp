/*
 * Compares the complete XML for two declarations with the expected text, so element order,
 * indentation and escaping are all pinned.
 */
#include "commands/default_apps/mime_package.h"

#include <gtest/gtest.h>

namespace kova::default_apps {
namespace {

TEST(MimePackageXml, DeclaresEachTypeWithItsGlobs) {
  // The first type has a parent and weight 60, so both are written out. The second has neither a
  // parent nor an unusual weight, and its comment and second glob hold the characters that need
  // escaping.
  EXPECT_EQ(mime_package_xml({{"text/x-mdx", "Markdown Document", "text/markdown", {"*.mdx"}, 60},
                              {"text/x-a", "A & <B>", "", {"*.a", "*.\"q\""}, 50}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"text/x-mdx\">\n"
            "    <comment>Markdown Document</comment>\n"
            "    <sub-class-of type=\"text/markdown\"/>\n"
            "    <glob pattern=\"*.mdx\" weight=\"60\"/>\n"
            "  </mime-type>\n"
            "  <mime-type type=\"text/x-a\">\n"
            "    <comment>A &amp; &lt;B&gt;</comment>\n"
            "    <glob pattern=\"*.a\"/>\n"
            "    <glob pattern=\"*.&quot;q&quot;\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
}

}  // namespace
}  // namespace kova::default_apps
