#include "ops/root_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <utility>

#include "portable/parallel_work.h"
#include "portable/portable_path.h"
#include "text/utf8.h"

namespace zeph {

namespace {

using DirectoryId = std::pair<dev_t, ino_t>;

bool means_absent(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

struct FolderEntry {
  enum class Kind { File, Folder, Unlisted };
  Kind kind = Kind::File;
  std::string path;
  struct stat info {};
};

struct FolderContents {
  DirectoryId id;
  std::vector<FolderEntry> entries;  // Markdown files, folders to enter and unknown places, as listed
  bool unreadable = false;           // the listing broke off
};

// One folder's entries, when it can be listed and is not among `open_folders` yet (it is added
// then); a folder that cannot be looked at for a reason other than absence is unlisted.
std::optional<FolderContents> read_folder(const std::string& folder, RootListing& listing,
                                          std::set<DirectoryId>& open_folders) {
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    return std::nullopt;
  }
  FolderContents contents{{folder_info.st_dev, folder_info.st_ino}, {}, false};
  if (!open_folders.insert(contents.id).second) return std::nullopt;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) {
    if (!means_absent(errno)) listing.unlisted.push_back(folder);
    open_folders.erase(contents.id);
    return std::nullopt;
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      contents.unreadable = errno != 0;
      break;
    }
    const std::string_view raw_name = entry->d_name;
    if (raw_name == "." || raw_name == "..") continue;
    FolderEntry found{FolderEntry::Kind::File, folder + "/" + std::string(raw_name)};
    if (::stat(found.path.c_str(), &found.info) != 0) {
      if (!means_absent(errno)) contents.entries.push_back({FolderEntry::Kind::Unlisted, std::move(found.path)});
      continue;
    }
    const std::string name = kova::text::lossy_utf8(raw_name);
    if (S_ISDIR(found.info.st_mode)) {
      if (!name.starts_with('.')) contents.entries.push_back({FolderEntry::Kind::Folder, std::move(found.path)});
    } else if (has_markdown_extension(name) && kova::text::is_valid_utf8(found.path)) {
      contents.entries.push_back(std::move(found));
    }
  }
  ::closedir(directory);
  return contents;
}

// The folder's entries into the listing in their order, each sub-folder's listing by `below`.
void add_entries(FolderContents& contents, const std::string& folder, RootListing& listing,
                 const std::function<void(const std::string& path)>& below) {
  for (FolderEntry& entry : contents.entries) {
    switch (entry.kind) {
      case FolderEntry::Kind::File:
        listing.files.push_back(std::move(entry.path));
        listing.metadata.push_back(entry.info);
        break;
      case FolderEntry::Kind::Unlisted: listing.unlisted.push_back(std::move(entry.path)); break;
      case FolderEntry::Kind::Folder: below(entry.path); break;
    }
  }
  if (contents.unreadable) listing.unlisted.push_back(folder);
}

// `open_folders` holds the folders being walked: a link back to one of them ends that branch,
// while a link to a folder elsewhere is followed like the folder itself.
void walk(const std::string& folder, RootListing& listing, std::set<DirectoryId>& open_folders) {
  std::optional<FolderContents> contents = read_folder(folder, listing, open_folders);
  if (!contents) return;
  add_entries(*contents, folder, listing, [&](const std::string& path) { walk(path, listing, open_folders); });
  open_folders.erase(contents->id);
}

// The same walk with the sub-folders of `folder` itself walked on several threads, each into a
// listing of its own; the listings are joined in the order the folder listed them.
void walk_shared(const std::string& folder, RootListing& listing) {
  std::set<DirectoryId> open_folders;
  std::optional<FolderContents> contents = read_folder(folder, listing, open_folders);
  if (!contents) return;
  std::vector<const FolderEntry*> folders;
  for (const FolderEntry& entry : contents->entries) {
    if (entry.kind == FolderEntry::Kind::Folder) folders.push_back(&entry);
  }
  std::vector<RootListing> parts(folders.size());
  parallel_for(folders.size(), [&](std::size_t i) {
    std::set<DirectoryId> walking = {contents->id};
    walk(folders[i]->path, parts[i], walking);
  });
  std::size_t next = 0;
  add_entries(*contents, folder, listing, [&](const std::string&) {
    RootListing& part = parts[next++];
    std::move(part.files.begin(), part.files.end(), std::back_inserter(listing.files));
    listing.metadata.insert(listing.metadata.end(), part.metadata.begin(), part.metadata.end());
    std::move(part.unlisted.begin(), part.unlisted.end(), std::back_inserter(listing.unlisted));
  });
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
