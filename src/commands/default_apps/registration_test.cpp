/*
 * Runs both registrations against scratch data and config folders and compares the files they
 * leave, mostly byte for byte. Each test gets a fresh fixture whose paths are passed in rather
 * than taken from the environment, so nothing carries over from one test to the next. Expected
 * texts are spelled out in full, so a change to the layout of an entry or of the defaults list has
 * to be made here too. The failure tests block one path at a time and match the step's name
 * together with the system's error text.
 */
#include "commands/default_apps/registration.h"

#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::default_apps {
namespace {

using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;

bool tool_present(const char* name) {
  gchar* path = g_find_program_in_path(name);
  g_free(path);
  return path != nullptr;
}

class Registration : public ::testing::Test {
 protected:
  TempFolder root;
  // Members are initialised in declaration order, so root must stay above dirs, which is built
  // from it. With gnome as the one current desktop, gnome-mimeapps.list is the desktop-specific
  // list that a registration may edit.
  UserDirs dirs{root / "data", root / "config", {"gnome"}};
  // The space makes the Exec line need quotes; the link test also passes a path without one and
  // expects it bare.
  std::string exe = "/opt/Kova MD/kova-md";

  std::string entry(const char* file) { return read_file_bytes(dirs.data_home + "/applications/" + file); }
  std::string list() { return read_file_bytes(dirs.config_home + "/mimeapps.list"); }
};

TEST_F(Registration, MarkdownHandlerWritesEntryPackageAndDefaults) {
  // The list starts with a comment, a foreign group, a rival default for text/markdown and an
  // unrelated default, to show that each of them survives the edit.
  write_file_bytes(dirs.config_home + "/mimeapps.list",
                   "# kept\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
                   "text/markdown=typora.desktop;\nimage/png=eog.desktop;\n");
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);

  // %f stands for a single local file, unlike the link entry's %u, which takes a URL.
  EXPECT_EQ(entry(document_entry_file),
            "[Desktop Entry]\nType=Application\nName=Kova MD\n"
            "Comment=Markdown, mind-maps & freeform canvas \u2014 all in one file\n"
            "Exec=\"/opt/Kova MD/kova-md\" %f\nTerminal=false\nNoDisplay=true\n"
            "MimeType=text/markdown;text/x-markdown;text/x-mdx;\n");
  // The new handler goes in front of typora.desktop, which stays as the fallback. Types that had
  // no line are appended at the end of the group, after image/png.
  EXPECT_EQ(list(),
            "# kept\n[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
            "text/markdown=ai.kova.md.desktop;typora.desktop;\nimage/png=eog.desktop;\n"
            "text/x-markdown=ai.kova.md.desktop;\ntext/x-mdx=ai.kova.md.desktop;\n");
  const std::string package = read_file_bytes(dirs.data_home + "/mime/packages/ai.kova.md.xml");
  EXPECT_NE(package.find("<mime-type type=\"text/x-mdx\">"), std::string::npos) << package;
  // Globs have weight 50 unless told otherwise, so 60 lets this type win *.mdx over a package that
  // claims the pattern with the default weight.
  EXPECT_NE(package.find("<glob pattern=\"*.mdx\" weight=\"60\"/>"), std::string::npos) << package;
  // The command handles documents; the link scheme is left to the start-up registration.
  EXPECT_FALSE(std::filesystem::exists(dirs.data_home + "/applications/" + url_handler_entry_file));
}

TEST_F(Registration, TheDatabasesAreRebuiltWhenTheToolsArePresent) {
  // Success is required before looking for the tools, so a machine without them must still
  // register without a failure.
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);
  if (tool_present("update-mime-database")) {
    // Lines in globs2 read weight:type:pattern, so this also shows that the weight of 60 survived
    // the rebuild.
    EXPECT_NE(read_file_bytes(dirs.data_home + "/mime/globs2").find("60:text/x-mdx:*.mdx"), std::string::npos);
    // A subclasses line names the type and then its parent, which lets programs that know only
    // text/markdown open .mdx files.
    EXPECT_NE(read_file_bytes(dirs.data_home + "/mime/subclasses").find("text/x-mdx text/markdown"), std::string::npos);
  }
  if (tool_present("update-desktop-database")) {
    const std::string cache = read_file_bytes(dirs.data_home + "/applications/mimeinfo.cache");
    EXPECT_NE(cache.find("text/x-mdx=ai.kova.md.desktop;"), std::string::npos) << cache;
  }
}

// Both registrations run twice in the same order. Equal bytes show that the handler is not put in
// front of itself again and that no default line is doubled; a rewrite with identical bytes would
// pass too.
TEST_F(Registration, ASecondCallChangesNothing) {
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);
  ASSERT_EQ(register_url_scheme(dirs, exe), std::nullopt);
  const std::string first_list = list();
  const std::string first_entry = entry(document_entry_file);
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);
  ASSERT_EQ(register_url_scheme(dirs, exe), std::nullopt);
  EXPECT_EQ(list(), first_list);
  EXPECT_EQ(entry(document_entry_file), first_entry);
}

TEST_F(Registration, UrlSchemeTouchesOnlyItsOwnEntryAndDefault) {
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);
  const std::string before = list();
  ASSERT_EQ(register_url_scheme(dirs, "/usr/bin/kova-md"), std::nullopt);
  EXPECT_EQ(entry(url_handler_entry_file),
            "[Desktop Entry]\nType=Application\nName=Kova MD\nExec=/usr/bin/kova-md %u\nTerminal=false\n"
            "NoDisplay=true\nMimeType=x-scheme-handler/kova;\n");
  // Appending to the old text is a valid expectation because this list was created by the
  // registration itself and ends with the default applications group, where the new line goes.
  EXPECT_EQ(list(), before + "x-scheme-handler/kova=ai.kova.md-url-handler.desktop;\n");
  // The entry follows the executable when it moves.
  ASSERT_EQ(register_url_scheme(dirs, "/home/u/new place/kova-md"), std::nullopt);
  EXPECT_NE(entry(url_handler_entry_file).find("Exec=\"/home/u/new place/kova-md\" %u\n"), std::string::npos);
}

// Both desktop lists hold the same rival choice, but gnome is the current desktop, so only its
// list loses the text/markdown line. Its text/html line stays, and a list for a desktop that had
// none is not created.
TEST_F(Registration, DropsTheOutrankingDesktopChoiceOnly) {
  const std::string gnome = dirs.config_home + "/gnome-mimeapps.list";
  const std::string kde = dirs.config_home + "/kde-mimeapps.list";
  write_file_bytes(gnome, "[Default Applications]\ntext/markdown=other.desktop;\ntext/html=f.desktop;\n");
  write_file_bytes(kde, "[Default Applications]\ntext/markdown=other.desktop;\n");
  ASSERT_EQ(register_markdown_handler(dirs, exe), std::nullopt);
  EXPECT_EQ(read_file_bytes(gnome), "[Default Applications]\ntext/html=f.desktop;\n");
  EXPECT_EQ(read_file_bytes(kde), "[Default Applications]\ntext/markdown=other.desktop;\n");  // not the current desktop
  EXPECT_FALSE(std::filesystem::exists(dirs.config_home + "/ubuntu-mimeapps.list"));
}

// The cases follow the order of the steps. Each blocker leaves the earlier steps free to succeed,
// so the reported failure belongs to the blocked step and not to one before it.
TEST_F(Registration, EachFailingStepNamesItself) {
  struct Case {
    const char* name;
    std::string blocker;  // a plain file put where a folder or a file must go
    bool as_folder;       // or a folder where a file must go
    const char* failure;
  };
  const Case cases[] = {
      {"mime folder", "data/mime", false, "create mime packages folder: Not a directory (os error 20)"},
      {"mime package", "data/mime/packages/ai.kova.md.xml", true, "write mime package: Is a directory (os error 21)"},
      {"applications folder", "data/applications", false, "create applications folder: Not a directory (os error 20)"},
      {"desktop entry", "data/applications/ai.kova.md.desktop", true,
       "write desktop entry: Is a directory (os error 21)"},
      {"config folder", "config", false, "create config folder: Not a directory (os error 20)"},
      {"mimeapps.list", "config/mimeapps.list", true, "read mimeapps.list: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case keeps the previous blocker and the files already written out of
    // the way.
    TempFolder scratch;
    // No desktops are named, so desktop-specific lists play no part in these failures.
    UserDirs here{scratch / "data", scratch / "config", {}};
    const std::string blocker = scratch / c.blocker;
    if (c.as_folder) {
      std::filesystem::create_directories(blocker);
    } else {
      write_file_bytes(blocker, "");
    }
    EXPECT_EQ(register_markdown_handler(here, exe), std::optional<std::string>(c.failure)) << c.name;
  }
}

TEST_F(Registration, UrlSchemeFailuresNameTheirStep) {
  write_file_bytes(dirs.data_home + "/applications", "");
  EXPECT_EQ(register_url_scheme(dirs, exe), "create applications folder: Not a directory (os error 20)");
  // The first blocker has to go before the second can be set up, since the entry's path runs
  // through the applications folder.
  std::filesystem::remove(dirs.data_home + "/applications");
  std::filesystem::create_directories(dirs.data_home + "/applications/" + url_handler_entry_file);
  EXPECT_EQ(register_url_scheme(dirs, exe), "write URL handler entry: Is a directory (os error 21)");
}

}  // namespace
}  // namespace kova::default_apps
