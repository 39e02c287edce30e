/*
 * Checks the desktop entry writer at three depths. Tables pin the exact text of the quoting, the
 * escaping and the whole entry. GLib's key file and shell parsers then read entries for awkward
 * paths back to the original path. Finally GIO launches a real script through an entry, and the
 * script records the arguments it received.
 */
#include "commands/default_apps/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::default_apps {
namespace {

using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

// The cases cover both sides of the rule: reserved characters bring quotes, while "%", "=", ","
// and non-ASCII letters do not. An apostrophe needs quotes but no backslash inside them.
TEST(QuoteExecArgument, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* argument;
    const char* expected;
  };
  const Case cases[] = {
      {"/usr/bin/kova-md", "/usr/bin/kova-md"},
      {"/opt/Kova MD/kova-md", "\"/opt/Kova MD/kova-md\""},
      {"/home/a/it's/kova", "\"/home/a/it's/kova\""},
      {"/a\"b", "\"/a\\\"b\""},
      {"/a`b", "\"/a\\`b\""},
      {"/a$b", "\"/a\\$b\""},
      {"/a\\b", "\"/a\\\\b\""},
      {"/50%/kova", "/50%%/kova"},
      {"/50% off/kova", "\"/50%% off/kova\""},
      {"/a;b", "\"/a;b\""},
      {"/a&b|c", "\"/a&b|c\""},
      {"/a(b)", "\"/a(b)\""},
      {"/a#b", "\"/a#b\""},
      {"/~x/*?", "\"/~x/*?\""},
      {"/a<b>", "\"/a<b>\""},
      {"/tab\there", "\"/tab\there\""},
      {"/n\u00e4me/\u6587\u66f8/kova", "/n\u00e4me/\u6587\u66f8/kova"},
      {"/a=b,c", "/a=b,c"},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_exec_argument(c.argument), c.expected) << c.argument;
}

// The space is escaped only at the front: " lead" changes and "trail " does not.
TEST(EscapeStringValue, EscapesTheFourCharactersAndALeadingSpace) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"Kova MD", "Kova MD"},
      {"a\\b", "a\\\\b"},
      {"line\nbreak", "line\\nbreak"},
      {"tab\tstop", "tab\\tstop"},
      {"cr\rhere", "cr\\rhere"},
      {" lead", "\\slead"},
      {"trail ", "trail "},
      {"Markdown \u2014 all", "Markdown \u2014 all"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_string_value(c.value), c.expected) << c.value;
}

// For /a$b the quoting step writes \$ and the string step doubles that backslash, so the file
// holds two before the dollar sign. A plain path passes through both steps unchanged.
TEST(ExecValue, BackslashesAreEscapedTwice) {
  EXPECT_EQ(exec_value("/usr/bin/kova-md", "%f"), "/usr/bin/kova-md %f");
  EXPECT_EQ(exec_value("/a\\b c", "%u"), "\"/a\\\\\\\\b c\" %u");
  EXPECT_EQ(exec_value("/a$b", "%f"), "\"/a\\\\$b\" %f");
}

TEST(DesktopEntryText, WritesTheKeysInOrder) {
  // The fields are filled by position, in the order DesktopEntry declares them; the last one is
  // no_display.
  DesktopEntry entry{
      "Kova MD", "Markdown \u2014 one file", "/usr/bin/kova-md %f", {"text/markdown", "text/x-mdx"}, true};
  EXPECT_EQ(desktop_entry_text(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Kova MD\n"
            "Comment=Markdown \u2014 one file\n"
            "Exec=/usr/bin/kova-md %f\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=text/markdown;text/x-mdx;\n");

  // With no comment, no types and no_display false, those three keys are left out altogether
  // rather than written empty.
  DesktopEntry bare{"Kova MD", std::nullopt, "kova %u", {}, false};
  EXPECT_EQ(desktop_entry_text(bare),
            "[Desktop Entry]\nType=Application\nName=Kova MD\nExec=kova %u\nTerminal=false\n");
}

// Paths that a careless writer would break, each checked against GLib's own reading of the entry.
const char* const awkward_folders[] = {
    "plain",
    "with space",
    "it's",
    "dollar$HOME",
    "back\\slash",
    "quote\"d",
    "tick`s",
    "percent%f %u %%",
    "semi;colon&amp|pipe",
    "hash#(paren)",
    "n\u00e4me \u6587\u66f8",
    "new\nline",
    "tab\there",
};

// Undoes each layer in the order a launcher does: string escapes, then quoting, then doubled
// percent signs. What remains must be the path that went in.
TEST(DesktopEntryText, GLibReadsBackTheExecutablePath) {
  TempFolder folder;
  for (const char* name : awkward_folders) {
    // The program need not exist, since the entry is only parsed here and not launched.
    const std::string program = folder.path() + "/" + name + "/kova-md";
    DesktopEntry entry{"Kova MD", std::nullopt, exec_value(program, "%f"), {"text/markdown"}, true};
    const std::string file = folder / "entry.desktop";
    write_file_bytes(file, desktop_entry_text(entry));

    GKeyFile* keys = g_key_file_new();
    GError* error = nullptr;
    ASSERT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, &error)) << name;
    // This call removes the string escaping, so the result is the quoted command line that
    // exec_value had before its last step.
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", &error);
    ASSERT_NE(exec, nullptr) << name;
    gint argc = 0;
    gchar** argv = nullptr;
    // Splitting follows shell quoting rules. Exactly two words must come out, the program and the
    // field code, however many spaces the path holds.
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, &error)) << name << ": " << exec;
    ASSERT_EQ(argc, 2) << name;
    // The loop below drops one sign of a pair and searches on behind the other, so "%%%%" ends as
    // "%%" and not as a single "%".
    std::string first = argv[0];
    // The launcher turns "%%" into "%" after splitting.
    for (std::size_t at = first.find("%%"); at != std::string::npos; at = first.find("%%", at + 1)) first.erase(at, 1);
    EXPECT_EQ(first, program) << name;
    EXPECT_STREQ(argv[1], "%f") << name;
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(keys);
  }
}

// The launcher itself starts the program with the document's path as its only argument. (GIO
// refuses an entry whose program path holds a "%": it looks for the program before undoubling.)
TEST(DesktopEntryText, GioLaunchesTheProgramWithTheDocument) {
  TempFolder folder;
  // One folder name combines a space, an apostrophe, a dollar sign, a backslash, double quotes,
  // backticks and parentheses, so the escapes are tested together.
  const std::string dir = folder / "Kova MD's $HOME \\ \"q\" `t` (x)";
  std::filesystem::create_directories(dir);
  const std::string program = dir + "/kova-md";
  // The script writes its argument count and then each argument on a line of its own, into a file
  // next to itself named after $0.
  write_file_bytes(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.args\"\n");
  // Without the execute bit the script could not be started.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // The space in the name shows whether the document arrives as one argument or is split in two.
  const std::string document = folder / "my notes.md";
  write_file_bytes(document, "# x\n");

  const std::string entry_file = folder / "ai.kova.md.desktop";
  write_file_bytes(entry_file,
                   desktop_entry_text({"Kova MD", std::nullopt, exec_value(program, "%f"), {"text/markdown"}, true}));
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry_file.c_str());
  ASSERT_NE(info, nullptr);
  // GIO is handed a URI, and "%f" in the entry makes it pass the local path instead.
  gchar* uri = g_filename_to_uri(document.c_str(), nullptr, nullptr);
  // A one-element list on the stack: the data pointer, then no next and no previous. Only the
  // string in it has to be freed.
  GList uris{uri, nullptr, nullptr};
  GError* error = nullptr;
  ASSERT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), &uris, nullptr, &error)) << (error ? error->message : "");
  g_free(uri);
  g_object_unref(info);

  const std::string output = program + ".args";
  // The launch returns without waiting for the script, so the output is polled for at most 200
  // times 25 ms, or 5 seconds. ".md" with its line break comes last in the output, so a
  // half-written file does not end the wait.
  for (int i = 0; i < 200 && read_file_bytes(output).find(".md\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // The leading 1 is the script's argument count.
  EXPECT_EQ(read_file_bytes(output), "1\n" + document + "\n");
}

}  // namespace
}  // namespace kova::default_apps
