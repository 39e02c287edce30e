#include "ops/root_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <utility>

#include "portable/parallel_work.h"
#include "portable/portable_path.h"
#include "text/utf8.h"

namespace zeph {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

bool means_absent(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// `open_folders` holds the folders being walked: a link back to one of them ends that branch,
// while a link to a folder elsewhere is followed like the folder itself.
void walk(const std::string& folder, RootListing& listing, std::set<DirectoryId>& open_folders) {
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    return;
  }
  const DirectoryId id{folder_info.st_dev, folder_info.st_ino};
  if (!open_folders.insert(id).second) return;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    open_folders.erase(id);
    return;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) listing.unlisted.push_back(folder);
      break;
    }
    const std::string_view raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    const std::string path = folder + "/" + std::string(raw_name);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      if (!means_absent(errno)) listing.unlisted.push_back(path);
      continue;
    }
    const std::string name = kova::text::lossy_utf8(raw_name);
    if (S_ISDIR(info.st_mode)) {
      if (!name.starts_with('.')) walk(path, listing, open_folders);
    } else if (has_markdown_extension(name) && kova::text::is_valid_utf8(path)) {
      listing.files.push_back(path);
      listing.metadata.push_back(info);
    }
  }
  ::closedir(directory);
  open_folders.erase(id);
}

// The same walk with the sub-folders of `folder` itself walked on several threads, each into a
// listing of its own; the listings are joined in the order the folder listed them.
void walk_shared(const std::string& folder, RootListing& listing) {
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    return;
  }
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    return;
  }
  struct Entry {
    std::string path;
    struct stat info {};
    enum class Kind { File, Folder, Unlisted } kind = Kind::File;
  };
  std::vector<Entry> entries;
  bool unreadable = false;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      unreadable = errno != 0;
      break;
    }
    const std::string_view raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    Entry found{folder + "/" + std::string(raw_name)};
    if (::stat(found.path.c_str(), &found.info) != 0) {
      if (!means_absent(errno)) entries.push_back({std::move(found.path), {}, Entry::Kind::Unlisted});
      continue;
    }
    const std::string name = kova::text::lossy_utf8(raw_name);
    if (S_ISDIR(found.info.st_mode)) {
      if (!name.starts_with('.')) entries.push_back({std::move(found.path), found.info, Entry::Kind::Folder});
    } else if (has_markdown_extension(name) && kova::text::is_valid_utf8(found.path)) {
      entries.push_back(std::move(found));
    }
  }
  ::closedir(directory);

  std::vector<std::size_t> folders;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kind == Entry::Kind::Folder) folders.push_back(i);
  }
  std::vector<RootListing> below(folders.size());
  const DirectoryId id{folder_info.st_dev, folder_info.st_ino};
  parallel_for(folders.size(), [&](std::size_t i) {
    std::set<DirectoryId> open_folders = {id};
    walk(entries[folders[i]].path, below[i], open_folders);
  });
  std::size_t next_folder = 0;
  for (Entry& entry : entries) {
    switch (entry.kind) {
      case Entry::Kind::File:
        listing.files.push_back(std::move(entry.path));
        listing.metadata.push_back(entry.info);
        break;
      case Entry::Kind::Unlisted: listing.unlisted.push_back(std::move(entry.path)); break;
      case Entry::Kind::Folder: {
        RootListing& part = below[next_folder++];
        std::move(part.files.begin(), part.files.end(), std::back_inserter(listing.files));
        listing.metadata.insert(listing.metadata.end(), part.metadata.begin(), part.metadata.end());
        std::move(part.unlisted.begin(), part.unlisted.end(), std::back_inserter(listing.unlisted));
        break;
      }
    }
  }
  if (unreadable) listing.unlisted.push_back(folder);
}

// A file path under the root's folder in the root's stored form.
class StoredForm {
 public:
  StoredForm(std::string_view root, const std::string& folder) : root_(root), identity_(folder == root) {
    while (root_.ends_with('/')) root_.remove_suffix(1);
    folder_length_ = strip_trailing_separators(folder).size();
  }

  void apply(std::string& file) const {
    if (identity_) return;
    if (auto stored = to_portable_path(file, portable_env())) {
      file = std::move(*stored);
      return;
    }
    std::string_view below = std::string_view(file).substr(std::min(folder_length_, file.size()));
    while (!below.empty() && (below.front() == '/' || below.front() == '\\')) below.remove_prefix(1);
    std::string stored = std::string(root_) + "/" + std::string(below);
    std::replace(stored.begin() + static_cast<std::ptrdiff_t>(root_.size()), stored.end(), '\\', '/');
    file = std::move(stored);
  }

 private:
  std::string_view root_;
  bool identity_;
  std::size_t folder_length_ = 0;
};

}  // namespace

bool has_markdown_extension(std::string_view file_name) {
  const std::string lower = kova::text::unicode_lower(file_name);
  return lower.ends_with(".md") || lower.ends_with(".kovamd") || lower.ends_with(".markdown");
}

void collect_markdown_files(const std::string& folder, std::vector<std::string>& files) {
  RootListing listing;
  std::set<DirectoryId> open_folders;
  walk(folder, listing, open_folders);
  files.insert(files.end(), std::make_move_iterator(listing.files.begin()),
               std::make_move_iterator(listing.files.end()));
}

RootListing list_root(std::string_view root) {
  const std::string folder = resolve_stored_path(root);
  RootListing listing;
  if (folder.find('\0') == std::string::npos) walk_shared(folder, listing);
  const StoredForm stored(root, folder);
  for (std::string& file : listing.files) stored.apply(file);
  for (std::string& path : listing.unlisted) stored.apply(path);
  return listing;
}

std::vector<std::string> list_root_files(std::string_view root) { return list_root(root).files; }

}  // namespace zeph
