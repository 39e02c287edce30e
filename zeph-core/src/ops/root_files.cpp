#include "ops/root_files.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "base/unicode.h"
#include "portable/portable_path.h"

namespace zeph {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

// `open_folders` holds the folders being walked: a link back to one of them ends that branch,
// while a link to a folder elsewhere is followed like the folder itself.
void walk(const std::string& folder, std::vector<std::string>& files, std::set<DirectoryId>& open_folders) {
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) return;
  const DirectoryId id{folder_info.st_dev, folder_info.st_ino};
  if (!open_folders.insert(id).second) return;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    open_folders.erase(id);
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    const std::string path = folder + "/" + std::string(raw_name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    const std::string name = to_valid_utf8_lossy(raw_name);
    if (S_ISDIR(info.st_mode)) {
      if (!name.starts_with('.')) walk(path, files, open_folders);
    } else if (has_markdown_extension(name) && is_valid_utf8(path)) {
      files.push_back(path);
    }
  }
  ::closedir(directory);
  open_folders.erase(id);
}

}  // namespace

bool has_markdown_extension(std::string_view file_name) {
  const std::string lower = to_lower_full(file_name);
  return lower.ends_with(".md") || lower.ends_with(".kovamd") || lower.ends_with(".markdown");
}

void collect_markdown_files(const std::string& folder, std::vector<std::string>& files) {
  std::set<DirectoryId> open_folders;
  walk(folder, files, open_folders);
}

std::vector<std::string> list_root_files(std::string_view root) {
  const std::string folder = resolve_stored_path(root);
  std::vector<std::string> files;
  if (folder.find('\0') == std::string::npos) collect_markdown_files(folder, files);
  if (folder == root) return files;
  std::string_view root_text = root;
  while (root_text.ends_with('/')) root_text.remove_suffix(1);
  const std::size_t folder_length = strip_trailing_separators(folder).size();
  for (std::string& file : files) {
    if (auto stored = to_portable_path(file, portable_env())) {
      file = std::move(*stored);
      continue;
    }
    std::string_view below = std::string_view(file).substr(std::min(folder_length, file.size()));
    while (!below.empty() && (below.front() == '/' || below.front() == '\\')) below.remove_prefix(1);
    std::string stored = std::string(root_text) + "/" + std::string(below);
    std::replace(stored.begin() + static_cast<std::ptrdiff_t>(root_text.size()), stored.end(), '\\', '/');
    file = std::move(stored);
  }
  return files;
}

}  // namespace zeph
