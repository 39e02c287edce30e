/*
 * Tests the list edits as text in, text out. Tables give the complete file before and after, so a
 * line changed by accident shows up as well. GLib's key file reader then confirms that an edited
 * list is understood as intended.
 */
#include "commands/default_apps/mimeapps_list.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace kova::default_apps {
namespace {

// The order matters to the expected texts: where both keys are new, text/markdown is written above
// text/x-mdx.
const std::vector<Association> ours{{"text/markdown", "ai.kova.md.desktop"}, {"text/x-mdx", "ai.kova.md.desktop"}};

// Besides the placing of our id, the cases cover what must stay: other groups, other keys,
// comments and blank lines.
TEST(WithDefaultApplications, EditsOnlyTheGivenTypes) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // In the CRLF case the edited line keeps its carriage return, the last line gains a line break,
  // and the newly added line ends in a plain one. In the case with odd spacing the rebuilt line
  // loses its spaces but keeps the capitals of its key.
  const Case cases[] = {
      {"empty file", "", "[Default Applications]\ntext/markdown=ai.kova.md.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n"},
      {"other groups kept, new group appended after a blank line",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
       "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\ntext/markdown=ai.kova.md.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n"},
      {"earlier choice stays as a fall-back, other keys untouched",
       "[Default Applications]\ntext/html=firefox.desktop;\ntext/markdown=typora.desktop;\n\n[Other]\nx=1\n",
       "[Default Applications]\ntext/html=firefox.desktop;\ntext/markdown=ai.kova.md.desktop;typora.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n\n[Other]\nx=1\n"},
      {"ours moved to the front without a duplicate",
       "[Default Applications]\ntext/markdown=a.desktop;ai.kova.md.desktop;b.desktop\n",
       "[Default Applications]\ntext/markdown=ai.kova.md.desktop;a.desktop;b.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n"},
      {"spaces around '=' and type case", "[Default Applications]\n  Text/Markdown = a.desktop ; \n",
       "[Default Applications]\nText/Markdown=ai.kova.md.desktop;a.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n"},
      {"a repeated key is merged into one line",
       "[Default Applications]\ntext/markdown=a.desktop;\ntext/markdown=b.desktop;\n",
       "[Default Applications]\ntext/markdown=ai.kova.md.desktop;a.desktop;b.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n"},
      {"new keys go after the group's last key, before its trailing comment",
       "[Default Applications]\ntext/html=f.desktop;\n# end of defaults\n\n[Added Associations]\n",
       "[Default Applications]\ntext/html=f.desktop;\ntext/markdown=ai.kova.md.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n# end of defaults\n\n[Added Associations]\n"},
      {"ours leaves Removed Associations, others stay there",
       "[Removed Associations]\ntext/markdown=ai.kova.md.desktop;\ntext/x-mdx=vim.desktop;ai.kova.md.desktop;\n"
       "text/plain=ai.kova.md.desktop;\n",
       "[Removed Associations]\ntext/x-mdx=vim.desktop;\ntext/plain=ai.kova.md.desktop;\n\n"
       "[Default Applications]\ntext/markdown=ai.kova.md.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n"},
      {"CRLF lines and a missing final line break",
       "[Default Applications]\r\ntext/markdown=a.desktop;\r\ntext/html=f.desktop;",
       "[Default Applications]\r\ntext/markdown=ai.kova.md.desktop;a.desktop;\r\ntext/html=f.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n"},
      {"an escaped separator stays inside its item", "[Default Applications]\ntext/markdown=we\\;ird.desktop;\n",
       "[Default Applications]\ntext/markdown=ai.kova.md.desktop;we\\;ird.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n"},
      {"a key before any group is not a default", "text/markdown=a.desktop;\n",
       "text/markdown=a.desktop;\n\n[Default Applications]\ntext/markdown=ai.kova.md.desktop;\n"
       "text/x-mdx=ai.kova.md.desktop;\n"},
  };
  for (const auto& c : cases) {
    const std::string once = with_default_applications(c.before, ours);
    EXPECT_EQ(once, c.after) << c.name;
    // Feeding the result back in must give the same text, so repeated registration does not pile
    // up duplicates, blank lines or groups.
    EXPECT_EQ(with_default_applications(once, ours), once) << c.name << " (a second run changes nothing)";
  }
}

// Starts with our id removed and another application as the default, then reads both groups
// through GLib. This checks the escaping and separators against a parser other than our own.
TEST(WithDefaultApplications, GLibReadsOursAsTheFirstDefault) {
  const std::string text = with_default_applications(
      "[Added Associations]\ntext/markdown=a.desktop;\n\n[Default Applications]\ntext/markdown=b.desktop;\n"
      "[Removed Associations]\ntext/markdown=ai.kova.md.desktop;c.desktop;\n",
      ours);
  GKeyFile* keys = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_data(keys, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) << text;
  gsize n = 0;
  gchar** defaults = g_key_file_get_string_list(keys, "Default Applications", "text/markdown", &n, nullptr);
  // The written value is "ai.kova.md.desktop;b.desktop;". The closing ";" must not count as a
  // third, empty item.
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(defaults[0], "ai.kova.md.desktop");
  EXPECT_STREQ(defaults[1], "b.desktop");
  g_strfreev(defaults);
  // The count is reused for the second list. Our id has gone from it, while c.desktop, which the
  // user removed, must remain.
  gchar** removed = g_key_file_get_string_list(keys, "Removed Associations", "text/markdown", &n, nullptr);
  ASSERT_EQ(n, 1u);
  EXPECT_STREQ(removed[0], "c.desktop");
  g_strfreev(removed);
  g_key_file_free(keys);
}

// Covers the second edit, which erases whole entries instead of reordering them. TEXT/X-MDX goes
// along with text/markdown because types are compared without regard to case.
TEST(WithoutDefaultApplications, DropsOnlyTheTypesDefaults) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // The first input has no final line break and must come back without one; a pass through join
  // would have added it. The entry under [Something] shows that the key alone is not enough, the
  // group has to match too.
  const Case cases[] = {
      {"nothing to drop keeps the bytes", "[Default Applications]\ntext/html=f.desktop;",
       "[Default Applications]\ntext/html=f.desktop;"},
      {"the types' entries go, others stay",
       "[Default Applications]\ntext/markdown=a.desktop;\ntext/html=f.desktop;\nTEXT/X-MDX=b.desktop;\n",
       "[Default Applications]\ntext/html=f.desktop;\n"},
      {"same key in another group stays", "[Something]\ntext/markdown=a.desktop;\n",
       "[Something]\ntext/markdown=a.desktop;\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_default_applications(c.before, {"text/markdown", "text/x-mdx"}), c.after) << c.name;
  }
}

}  // namespace
}  // namespace kova::default_apps
