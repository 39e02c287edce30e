/*
 * Resets the default library in a fixed order: trash the Markdown documents under its roots if
 * asked, have the engine run its reset, then delete the side files beside the library. The root
 * folders come from the environment side file, so they are read before that file is unlinked. A
 * failure in either of the first two steps returns at once and leaves the later steps undone,
 * while failed unlinks at the end are ignored.
 */
#include "commands/library/library_reset.h"

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <set>

#include <fmt/format.h>

#include "commands/common/path_text.h"
#include "commands/files/trash.h"
#include "commands/library/json_text.h"
#include "commands/library/library_commands.h"
#include "commands/library/library_location.h"
#include "commands/library/portable_env.h"
#include "commands/library/roots_file.h"
#include "commands/search/discover_md.h"
#include "text/utf8.h"

namespace kova::library {
namespace {

// Orders paths by their component lists instead of their raw text, so two spellings that split
// into the same components count as one document.
struct ByComponents {
  bool operator()(const std::string& a, const std::string& b) const {
    return commands::path_components(a) < commands::path_components(b);
  }
};
using DocumentSet = std::set<std::string, ByComponents>;

// Nested roots can find the same document twice. The set keeps one, so the reported count is right
// and no path is moved again after it has gone.
DocumentSet markdown_under_roots(const PortableEnv& env) {
  DocumentSet documents;
  for (const auto& [name, folder] : env) {
    for (std::string& path : commands::discover_markdown(folder)) documents.insert(std::move(path));
  }
  return documents;
}

// Moves the documents in order and stops at the first that cannot go.
std::optional<std::string> trash_all(const DocumentSet& documents) {
  for (const std::string& path : documents) {
    // Documents moved before the failure stay in the trash; nothing is rolled back.
    if (auto error = commands::move_to_trash(path)) return fmt::format("{}: {}", path, *error);
  }
  return std::nullopt;
}

// "<file name>.docsync.<id>.json" files beside the library, and the downloaded merge input.
void remove_folder_side_files(const std::string& library_file) {
  const auto folder = commands::parent_part(library_file);
  if (!folder) return;
  // An empty parent means a bare file name, and opendir needs a path, so the current folder is
  // named.
  const std::string listed = folder->empty() ? "." : *folder;
  const std::string prefix = text::lossy_utf8(commands::last_component(library_file)) + ".docsync.";
  if (DIR* dir = ::opendir(listed.c_str())) {
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    // Names are collected first and unlinked after the scan, so the folder does not change under
    // readdir.
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = text::lossy_utf8(entry->d_name);
      // The test runs on the lossy text, but the raw bytes are kept because unlink needs the name
      // as it is on disk. Prefix and ending may share a dot, so "memory.orrery.docsync.json"
      // matches too.
      if (name.starts_with(prefix) && name.ends_with(".json")) doomed.push_back(entry->d_name);
    }
    for (const std::string& name : doomed) ::unlink(commands::join_path(listed, name).c_str());
  }
  ::unlink(commands::join_path(listed, "incoming-remote.orrery").c_str());
}

}  // namespace

Fallible<std::string> reset_library(bool trash_files, const Engine& engine) {
  using Result = Fallible<std::string>;
  const auto library_file = library_file_path(kDefaultLibrary);
  if (!library_file.ok()) return library_file;
  const std::string& file = library_file.value();

  std::uint64_t trashed = 0;
  if (trash_files) {
    const DocumentSet documents = markdown_under_roots(load_portable_env(file));
    if (auto error = trash_all(documents)) return Result::bad("reset: trash files: " + *error);
    trashed = documents.size();
  }

  const zeph::OpResult reset = engine("reset", file, nlohmann::json::object());
  if (!reset.ok()) return Result::bad("reset op: " + reset.error());
  {
    // Keeps another thread's load, change and save of the environment from straddling the removal
    // and writing the old names back.
    const auto guard = lock_portable_envs();
    ::unlink(env_file_path(file).c_str());
    ::unlink(roots_file_path(file).c_str());
  }
  remove_folder_side_files(file);

  std::string backup;
  if (const nlohmann::json& reply = reset.reply(); reply.is_object()) {
    // A reply without a text backup still counts as success and is reported as an empty string.
    if (const auto found = reply.find("backup"); found != reply.end() && found->is_string()) backup = *found;
  }
  return Result::good(compact_text(nlohmann::json{{"backup", backup}, {"reset", true}, {"trashed", trashed}}));
}

shell::Answer zeph_reset_library(const Args& args, const shell::Invocation&) {
  const bool trash_files = args.boolean("trashFiles");
  return run_task("reset", [&] { return bridge_answer(reset_library(trash_files)); });
}

}  // namespace kova::library
