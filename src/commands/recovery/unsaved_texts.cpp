/*
 * Stores each tab's text as one JSON file named after the tab id, and lists and deletes those
 * files. The command functions at the end take the folder from the call's app, hand it to the
 * plain functions, and turn a returned error text into a failed answer. Writing and deleting check
 * the id before it becomes part of a path, and listing applies the same check to the names it
 * finds. Nothing is held in memory between calls: the folder is the whole record.
 */
#include "commands/recovery/unsaved_texts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commands/common/path_text.h"
#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "files/folders.h"
#include "json/limited_json.h"
#include "shell/app.h"

namespace kova::commands {
namespace {

constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kMaxIdLength = 128;

std::string file_of(const std::string& folder, std::string_view tab_id) {
  return join_path(folder, std::string(tab_id) + std::string(kSuffix));
}

// Gives nothing unless the file parses to an object with path, name and text as strings and
// position as an unsigned number. A position of "0" or -1 rejects the whole entry, while a missing
// diskSha256 just becomes empty. The id comes from the file name, since the record does not hold
// it.
std::optional<UnsavedText> read_entry(const std::string& file, std::string_view tab_id) {
  FileBytes bytes = read_whole_file(file);
  if (bytes.error) return std::nullopt;
  auto parsed = parse_json_limited(bytes.bytes, kJsonMaxDepth, nullptr);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& o = *parsed;
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto path = text_of("path"), name = text_of("name"), text = text_of("text");
  auto position = o.find("position");
  if (!path || !name || !text || position == o.end() || !position->is_number_unsigned()) return std::nullopt;
  return UnsavedText{
      std::string(tab_id), position->get<std::uint64_t>(), *path, *name, *text, text_of("diskSha256").value_or("")};
}

std::string recovery_folder_of(const shell::Invocation& call) {
  const std::string& data = call.app().app_local_data_dir();
  if (data.empty()) throw std::runtime_error("the local data folder is unknown");
  return recovery_folder(data);
}

UnsavedText entry_from(const Args& args) {
  return UnsavedText{args.text("tabId"), args.u64("position"), args.text("path"),
                     args.text("name"),  args.text("text"),    args.optional_text("diskSha256").value_or("")};
}

// The folder, made the user's own: another local user must not read what was typed.
int make_private_folder(const std::string& folder) {
  // Nonzero results are errno values, because keep_unsaved_text words them with strerror.
  if (int code = files::make_own_folders(folder)) return code;
  // A folder left wider by an earlier run is narrowed.
  struct stat st;
  // lstat looks at the name itself, so a symbolic link in the folder's place gives ENOTDIR and the
  // mode of its target is left alone.
  if (::lstat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // 077 selects the group and other bits: 0755 & 077 is 055, so the mode is set to 0700, while a
  // folder already at 0700 gives 0 and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return errno;
  return 0;
}

}  // namespace

std::string recovery_folder(const std::string& app_local_data_dir) { return join_path(app_local_data_dir, "recovery"); }

bool is_recovery_id(std::string_view tab_id) {
  if (tab_id.empty() || tab_id.size() > kMaxIdLength) return false;
  // Without dots and slashes, the id plus the suffix is a single name inside the folder:
  // "../escape" fails at its first character.
  return std::all_of(tab_id.begin(), tab_id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::optional<std::string> keep_unsaved_text(const std::string& folder, const UnsavedText& entry) {
  if (!is_recovery_id(entry.tab_id)) return "a tab id holds only letters, digits, '-' and '_'";
  if (int error = make_private_folder(folder)) return std::string(std::strerror(error));
  nlohmann::ordered_json record;
  record["position"] = entry.position;
  record["path"] = entry.path;
  record["name"] = entry.name;
  record["text"] = entry.text;
  // The key is left out when the hash is unknown, and read_entry turns the missing key back into
  // an empty string.
  if (!entry.disk_sha256.empty()) record["diskSha256"] = entry.disk_sha256;
  // By default dump throws on text that is not valid UTF-8. The replace handler writes U+FFFD for
  // the bad bytes instead, so the rest of the text is still kept.
  return replace_private_file(file_of(folder, entry.tab_id),
                              record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::optional<std::string> drop_unsaved_text(const std::string& folder, std::string_view tab_id) {
  if (!is_recovery_id(tab_id)) return "a tab id holds only letters, digits, '-' and '_'";
  if (::unlink(file_of(folder, tab_id).c_str()) != 0 && errno != ENOENT) return std::string(std::strerror(errno));
  return std::nullopt;
}

std::vector<UnsavedText> list_unsaved_texts(const std::string& folder) {
  std::vector<UnsavedText> found;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened, as before the first keep, lists as empty and not as an error.
  if (!dir) return found;
  while (const dirent* item = ::readdir(dir)) {
    // This view points into the directory entry, which the next readdir may overwrite; read_entry
    // copies the id before then.
    std::string_view name = item->d_name;
    // The "<=" also passes over a file called just ".json", whose id would be empty. "tab-b.json"
    // has 10 characters, so its id is the first 10 - 5 = 5.
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) continue;
    std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (!is_recovery_id(id)) continue;
    if (auto entry = read_entry(join_path(folder, name), id)) found.push_back(std::move(*entry));
  }
  ::closedir(dir);
  // readdir promises no order and two tabs may share a position, so the tab id breaks ties and
  // equal folders list equally.
  std::sort(found.begin(), found.end(), [](const UnsavedText& a, const UnsavedText& b) {
    return a.position != b.position ? a.position < b.position : a.tab_id < b.tab_id;
  });
  return found;
}

void clear_unsaved_texts(const std::string& folder) {
  // The list is finished before the first unlink, so the folder does not change while it is being
  // read. An entry that fails to go does not stop the others.
  for (const UnsavedText& entry : list_unsaved_texts(folder)) drop_unsaved_text(folder, entry.tab_id);
}

shell::Answer keep_unsaved_text_command(const Args& args, const shell::Invocation& call) {
  if (auto error = keep_unsaved_text(recovery_folder_of(call), entry_from(args))) return fail(*error);
  return ok();
}

shell::Answer drop_unsaved_text_command(const Args& args, const shell::Invocation& call) {
  if (auto error = drop_unsaved_text(recovery_folder_of(call), args.text("tabId"))) return fail(*error);
  return ok();
}

shell::Answer list_unsaved_texts_command(const Args&, const shell::Invocation& call) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (UnsavedText& entry : list_unsaved_texts(recovery_folder_of(call))) {
    nlohmann::ordered_json item;
    item["tabId"] = std::move(entry.tab_id);
    item["position"] = entry.position;
    item["path"] = std::move(entry.path);
    item["name"] = std::move(entry.name);
    item["text"] = std::move(entry.text);
    if (!entry.disk_sha256.empty()) item["diskSha256"] = std::move(entry.disk_sha256);
    list.push_back(std::move(item));
  }
  return ok(std::move(list));
}

}  // namespace kova::commands
