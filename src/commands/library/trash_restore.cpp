/*
 * Finds trashed files through their .trashinfo records and moves them back. The usual path is
 * trash_folders_for for the places to look, list_trash for the items in them, newest_item_from to
 * choose one by its original path, and restore_item to move it. Nothing is kept in memory between
 * calls, so an item describes the trash as it was when listed.
 */
#include "commands/library/trash_restore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <memory>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "commands/files/trash.h"

namespace kova::library {
namespace {

using commands::join_path;

constexpr std::string_view kInfoSuffix = ".trashinfo";

// The -1 lets the decoder use one function both to test a digit and to read it.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%25" becomes 2 * 16 + 5 = 37, the character '%'. An incomplete or non-hex escape such as "%2"
// at the end or "%zz" stays as written. Decoded characters are not looked at again, so "%2541"
// gives "%41".
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<long long> local_time_seconds(std::string_view text) {
  std::tm tm{};
  // strptime needs a terminated string, which a view does not promise.
  const std::string copy(text);
  const char* end = ::strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  if (end == nullptr) return std::nullopt;
  // The record holds local time without a zone; -1 lets mktime work out whether summer time
  // applied on that date.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<long long>(seconds);
}

// The first existing folder at or above `path`.
std::string existing_ancestor(const std::string& path) {
  std::string current = path;
  struct stat st;
  // The folder of a deleted file may be gone as well. With only "/mnt/usb" left of "/mnt/usb/a/b",
  // the walk ends at "/mnt/usb".
  while (::stat(current.c_str(), &st) != 0) {
    const auto parent = commands::parent_part(current);
    if (!parent || parent->empty() || *parent == current) return "/";
    current = *parent;
  }
  return current;
}

// The highest ancestor on the same device: the volume's top folder.
std::string mount_point_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "/";
  std::string current = path;
  for (;;) {
    const auto parent = commands::parent_part(current);
    struct stat parent_st;
    // Each parent is compared with the device of the starting path. From "/mnt/usb/a" on a mounted
    // stick the walk stops at "/mnt/usb", because "/mnt" is on another device.
    if (!parent || parent->empty() || *parent == current || ::stat(parent->c_str(), &parent_st) != 0 ||
        parent_st.st_dev != st.st_dev) {
      return current;
    }
    current = *parent;
  }
}

// The parts are views into the text given to path_key, so a key must not outlive that text.
struct PathKey {
  std::string prefix;  // "c:" for a drive, "\\?\" forms kept as written
  bool rooted = false;
  std::vector<std::string_view> parts;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

PathKey path_key(std::string_view path) {
  PathKey key;
  std::size_t pos = 0;
  // Must be tested before the plain double separator below, which would match these forms too. A
  // drive after this prefix becomes an ordinary part, so "\\?\C:\a" and "C:\a" differ.
  if (path.starts_with("\\\\?\\") || path.starts_with("//?/")) {
    key.prefix = "\\\\?\\";
    pos = 4;
  } else if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    key.prefix = {static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))), ':'};
    pos = 2;
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    key.prefix = "\\\\";
    pos = 2;
  }
  // Tells "C:\a" from "C:a" and "/a" from "a", whose parts are the same.
  key.rooted = pos < path.size() && is_separator(path[pos]);
  std::size_t start = pos;
  // Runs one step past the last character so that the final part is closed as well.
  for (std::size_t i = pos; i <= path.size(); ++i) {
    if (i < path.size() && !is_separator(path[i])) continue;
    const std::string_view part = path.substr(start, i - start);
    // A leading "." of a relative path is kept: "./a" has the parts "." and "a", while "a/./b" has
    // just "a" and "b". A ".." is kept like any other name, not resolved.
    const bool first = key.parts.empty() && !key.rooted;
    if (!part.empty() && (part != "." || first)) key.parts.push_back(part);
    start = i + 1;
  }
  return key;
}

}  // namespace

// For user 1000 and a volume at "/mnt/usb" the candidates are "/mnt/usb/.Trash/1000" and
// "/mnt/usb/.Trash-1000", after the home trash. They need not exist, since list_trash passes over
// missing ones.
std::vector<std::string> trash_folders_for(const std::string& path) {
  std::vector<std::string> folders{commands::home_trash_dir()};
  const std::string folder = existing_ancestor(commands::parent_part(path).value_or("."));
  const std::string top = mount_point_of(folder);
  const std::string uid = std::to_string(::getuid());
  for (const std::string& candidate : {join_path(join_path(top, ".Trash"), uid), join_path(top, ".Trash-" + uid)}) {
    // Listing the home trash twice would return its items twice.
    if (candidate != folders.front()) folders.push_back(candidate);
  }
  return folders;
}

std::optional<TrashItem> parse_trash_info(std::string_view text, std::string_view top) {
  bool in_group = false, seen_group = false;
  std::optional<std::string> original;
  std::optional<long long> deleted_at;
  std::size_t pos = 0;
  // The <= gives a last line without a newline its turn; pos then becomes size + 1 and ends the
  // loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("[")) {
      in_group = line == "[Trash Info]";
      seen_group = seen_group || in_group;
      continue;
    }
    if (!in_group) continue;
    // The first Path line in the group wins. For the date it is the first one that can be read.
    if (line.starts_with("Path=") && !original) original = percent_decoded(line.substr(5));
    if (line.starts_with("DeletionDate=") && !deleted_at) deleted_at = local_time_seconds(line.substr(13));
  }
  if (!seen_group || !original || original->empty()) return std::nullopt;
  TrashItem item;
  item.original_path = original->front() == '/' ? *original : join_path(top, *original);
  // Without a readable date the item counts as 0, so one deleted at any time after 1970 is
  // preferred to it.
  item.deleted_at = deleted_at.value_or(0);
  return item;
}

Fallible<std::vector<TrashItem>> list_trash(const std::vector<std::string>& trash_folders) {
  using Result = Fallible<std::vector<TrashItem>>;
  std::vector<TrashItem> items;
  for (const std::string& folder : trash_folders) {
    const std::string info_dir = join_path(folder, "info");
    DIR* dir = ::opendir(info_dir.c_str());
    if (dir == nullptr) {
      // A trash folder that was never made is normal and skipped; any other failure to open one
      // ends the whole listing with an error.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Result::bad(fmt::format("cannot list the trash {}: {}", info_dir, commands::os_error_text(errno)));
    }
    // Closes the folder at the end of each round of the loop, however it is left.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    // The folder's top for relative records: a volume trash lies in <top>/.Trash/<uid> or <top>/.Trash-<uid>.
    std::string top = commands::parent_part(folder).value_or("/");
    // For "/mnt/usb/.Trash/1000" the first parent is "/mnt/usb/.Trash", so one more step up is
    // needed to reach "/mnt/usb".
    if (commands::last_component(top) == ".Trash") top = commands::parent_part(top).value_or("/");
    std::vector<std::pair<timespec, TrashItem>> found;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() <= kInfoSuffix.size() || !name.ends_with(kInfoSuffix)) continue;
      const std::string info_file = join_path(info_dir, name);
      const commands::FileBytes record = commands::read_whole_file(info_file);
      if (record.error) continue;
      auto item = parse_trash_info(record.bytes, top);
      if (!item) continue;
      item->info_file = info_file;
      // The record "a.md.trashinfo" belongs to the entry "files/a.md".
      item->entry = join_path(join_path(folder, "files"), name.substr(0, name.size() - kInfoSuffix.size()));
      struct stat st;
      // lstat looks at the entry itself, so a trashed link whose target is gone is still listed.
      if (::lstat(item->entry.c_str(), &st) != 0) continue;  // a record without its entry
      // Zeroed so that a failed stat gives time 0 and sorts the record first.
      struct stat info_st {};
      ::stat(info_file.c_str(), &info_st);
      found.emplace_back(info_st.st_mtim, std::move(*item));
    }
    // Records are written when their entry is trashed: their age orders entries of one second.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec : a.first.tv_nsec < b.first.tv_nsec;
    });
    // Sorting is done per folder: the result follows the order of the given folders, and record
    // times are not compared between them.
    for (auto& [when, item] : found) items.push_back(std::move(item));
  }
  return Result::good(std::move(items));
}

// Compares text alone and never touches the disk, so links are not followed.
bool same_path(std::string_view a, std::string_view b) {
  const PathKey x = path_key(a), y = path_key(b);
  return x.prefix == y.prefix && x.rooted == y.rooted && x.parts == y.parts;
}

std::optional<TrashItem> newest_item_from(const std::vector<TrashItem>& items, std::string_view path) {
  const TrashItem* best = nullptr;
  for (const TrashItem& item : items) {
    // The >= lets a later item replace an earlier one of the same second, which makes the order
    // from list_trash decide.
    if (same_path(item.original_path, path) && (best == nullptr || item.deleted_at >= best->deleted_at)) best = &item;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<std::string> restore_item(const TrashItem& item) {
  struct stat st;
  // lstat also finds a link that points nowhere, which blocks the restore like any other entry.
  if (::lstat(item.original_path.c_str(), &st) == 0) {
    return fmt::format("cannot restore {}: something already exists there", item.original_path);
  }
  if (auto parent = commands::parent_part(item.original_path); parent && !parent->empty()) {
    if (int code = commands::make_dirs(*parent)) {
      return fmt::format("cannot restore {}: {}", item.original_path, commands::os_error_text(code));
    }
  }
  // The record is removed only after this move succeeds, so an item that could not be restored
  // stays listed. Should the record itself remain, list_trash skips it, as its entry is gone.
  if (int code = commands::rename_no_replace(item.entry, item.original_path)) {
    return fmt::format("cannot restore {}: {}", item.original_path, commands::os_error_text(code));
  }
  ::unlink(item.info_file.c_str());
  return std::nullopt;
}

}  // namespace kova::library
