#include "commands/default_apps/registration.h"

#include <mutex>

#include <glib.h>

#include "commands/default_apps/desktop_entry.h"
#include "commands/default_apps/mime_package.h"
#include "commands/default_apps/mimeapps_list.h"
#include "commands/default_apps/side_files.h"

namespace kova::default_apps {
namespace {

constexpr const char* application_name = "Kova MD";
constexpr const char* application_description = "Markdown, mind-maps & freeform canvas \u2014 all in one file";
constexpr const char* document_type_name = "Markdown Document";
constexpr const char* url_scheme_type = "x-scheme-handler/kova";

// The system database maps .md and .markdown to text/markdown; .mdx has no Markdown type (it is
// claimed by a ROM format), so the package declares one that outweighs that glob.
const std::vector<MimeTypeDeclaration>& declared_types() {
  static const std::vector<MimeTypeDeclaration> types{
      {"text/x-mdx", document_type_name, "text/markdown", {"*.mdx"}, 60},
  };
  return types;
}

Failure failed(const char* step, int error) { return std::string(step) + ": " + os_error_text(error); }

std::string applications_folder(const UserDirs& dirs) { return dirs.data_home + "/applications"; }
std::string mime_folder(const UserDirs& dirs) { return dirs.data_home + "/mime"; }

// Both entries only handle documents and links, so neither gets a menu item of its own. Two
// entries, because a document must arrive as a local path (%f, one per start, as the launch
// argument is read) while a link must arrive as the URL itself (%u).
DesktopEntry document_entry(const std::string& executable) {
  return {application_name, application_description, exec_value(executable, "%f"), markdown_mime_types(), true};
}

DesktopEntry url_handler_entry(const std::string& executable) {
  return {application_name, std::nullopt, exec_value(executable, "%u"), {url_scheme_type}, true};
}

Failure install_entry(const UserDirs& dirs, const char* file_name, const DesktopEntry& entry, const char* step,
                      bool& changed) {
  const std::string folder = applications_folder(dirs);
  if (int error = make_folders(folder)) return failed("create applications folder", error);
  if (int error = update_side_file(folder + "/" + file_name, desktop_entry_text(entry), changed)) {
    return failed(step, error);
  }
  return std::nullopt;
}

Failure install_mime_package(const UserDirs& dirs) {
  const std::string folder = mime_folder(dirs) + "/packages";
  if (int error = make_folders(folder)) return failed("create mime packages folder", error);
  bool changed = false;
  if (int error = update_side_file(folder + "/" + mime_package_file, mime_package_xml(declared_types()), changed)) {
    return failed("write mime package", error);
  }
  return std::nullopt;
}

// Read, edit and replace must not interleave between two callers in this process.
std::mutex& lists_mutex() {
  static std::mutex mutex;
  return mutex;
}

Failure set_defaults(const UserDirs& dirs, const std::vector<Association>& associations, bool& changed) {
  std::lock_guard lock(lists_mutex());
  if (int error = make_folders(dirs.config_home)) return failed("create config folder", error);
  const std::string path = dirs.config_home + "/mimeapps.list";
  int error = 0;
  const auto current = read_side_file(path, error);
  if (error != 0) return failed("read mimeapps.list", error);
  if (int e = update_side_file(path, with_default_applications(current.value_or(""), associations), changed)) {
    return failed("write mimeapps.list", e);
  }
  return std::nullopt;
}

// The user's per-desktop lists outrank mimeapps.list; their entries for these types are the
// recorded choice that would keep the new default from taking effect. Failures are ignored.
void drop_outranking_choices(const UserDirs& dirs, const std::vector<std::string>& types) {
  std::lock_guard lock(lists_mutex());
  for (const auto& desktop : dirs.desktops) {
    const std::string path = dirs.config_home + "/" + desktop + "-mimeapps.list";
    int error = 0;
    const auto current = read_side_file(path, error);
    if (!current) continue;
    bool changed = false;
    update_side_file(path, without_default_applications(*current, types), changed);
  }
}

// Started with an argument vector, never through a shell; absent or failing tools are ignored.
void run_tool(const char* program, const std::string& folder) {
  gchar* argv[] = {const_cast<gchar*>(program), const_cast<gchar*>(folder.c_str()), nullptr};
  GError* error = nullptr;
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr, nullptr, &error);
  if (error) g_error_free(error);
}

void refresh_desktop_database(const UserDirs& dirs) { run_tool("update-desktop-database", applications_folder(dirs)); }
void refresh_mime_database(const UserDirs& dirs) { run_tool("update-mime-database", mime_folder(dirs)); }

}  // namespace

const std::vector<std::string>& markdown_mime_types() {
  static const std::vector<std::string> types{"text/markdown", "text/x-markdown", "text/x-mdx"};
  return types;
}

Failure register_markdown_handler(const UserDirs& dirs, const std::string& executable) {
  if (auto failure = install_mime_package(dirs)) return failure;
  // Asked for by the user, so the databases are rebuilt whether or not a file changed.
  bool written = false;
  if (auto failure =
          install_entry(dirs, document_entry_file, document_entry(executable), "write desktop entry", written)) {
    return failure;
  }
  std::vector<Association> associations;
  for (const auto& type : markdown_mime_types()) associations.push_back({type, document_entry_file});
  if (auto failure = set_defaults(dirs, associations, written)) return failure;
  drop_outranking_choices(dirs, markdown_mime_types());
  refresh_desktop_database(dirs);
  refresh_mime_database(dirs);
  return std::nullopt;
}

Failure register_url_scheme(const UserDirs& dirs, const std::string& executable) {
  bool entry_changed = false;
  bool list_changed = false;
  if (auto failure = install_entry(dirs, url_handler_entry_file, url_handler_entry(executable),
                                   "write URL handler entry", entry_changed)) {
    return failure;
  }
  if (auto failure = set_defaults(dirs, {{url_scheme_type, url_handler_entry_file}}, list_changed)) return failure;
  if (entry_changed || list_changed) refresh_desktop_database(dirs);
  return std::nullopt;
}

Failure register_url_scheme_for_user() {
  const auto executable = running_executable();
  if (!executable.error.empty()) return "current_exe: " + executable.error;
  return register_url_scheme(user_dirs_from_environment(), executable.path);
}

}  // namespace kova::default_apps
