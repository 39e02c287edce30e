/*
 * Lists folders through open directory handles and answers the entries as JSON. list_dir reads one
 * folder, sorts it and reports a failure to open it; list_md_tree walks downwards, keeps walk
 * order and passes over what it cannot open. Both read metadata relative to the open folder and
 * build their records in make_record.
 */
#include "commands/listing/listing_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Metadata of the entry itself (links not followed), relative to its open folder.
bool entry_meta(int dir_fd, const char* name, struct statx& meta) {
  return ::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_SIZE | STATX_BTIME | STATX_MTIME, &meta) == 0;
}

// A real folder: a link to a folder is listed as a file.
bool is_real_dir(const dirent& d, int dir_fd, const struct statx* meta) {
  if (d.d_type == DT_DIR) return true;
  // Some file systems do not fill in the type; only then is a metadata call needed.
  if (d.d_type != DT_UNKNOWN) return false;
  struct statx own;
  if (!meta) {
    if (!entry_meta(dir_fd, d.d_name, own)) return false;
    meta = &own;
  }
  return S_ISDIR(meta->stx_mode);
}

// `raw_name` as the folder gave it; the record's texts have U+FFFD for what is not UTF-8.
DirEntryInfo make_record(const std::string& folder, const char* raw_name, bool is_dir, const struct statx& meta) {
  DirEntryInfo info;
  info.name = text::lossy_utf8(raw_name);
  info.path = text::lossy_utf8(join_path(folder, raw_name));
  info.is_dir = is_dir;
  // A folder is always given size 0, whatever its metadata says.
  info.size = is_dir ? 0 : meta.stx_size;
  info.created = entry_created_secs(meta);
  return info;
}

bool ends_with_md(const std::string& lower) {
  return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, ".md") == 0;
}

}  // namespace

std::variant<std::vector<DirEntryInfo>, std::string> list_folder(const std::string& path) {
  DirHandle dir(::opendir(path.c_str()));
  // errno is read at once, before another call can overwrite it.
  if (!dir) return os_error_text(errno);
  // The descriptor belongs to the directory handle and must not be closed separately.
  const int fd = ::dirfd(dir.get());
  std::vector<DirEntryInfo> entries;
  while (const dirent* d = ::readdir(dir.get())) {
    if (d->d_name[0] == '.') continue;  // also "." and ".."
    struct statx meta;
    if (!entry_meta(fd, d->d_name, meta)) continue;  // gone or unreadable: left out
    const bool is_dir = S_ISDIR(meta.stx_mode);
    entries.push_back(make_record(path, d->d_name, is_dir, meta));
  }
  sort_dir_entries(entries);
  return entries;
}

void collect_md_tree(const std::string& folder, unsigned depth, std::vector<DirEntryInfo>& out) {
  // Depth 0 is the starting folder and depth 16 is still read, which makes 17 levels.
  if (depth > kMdTreeMaxDepth || out.size() >= kMdTreeMaxRecords) return;
  DirHandle dir(::opendir(folder.c_str()));
  // A folder that cannot be opened adds nothing, so a missing start folder gives an empty list and
  // no error.
  if (!dir) return;
  const int fd = ::dirfd(dir.get());
  while (const dirent* d = ::readdir(dir.get())) {
    // Checked again for each entry, since a subfolder's walk may have filled the list meanwhile.
    if (out.size() >= kMdTreeMaxRecords) return;
    if (d->d_name[0] == '.') continue;
    if (is_real_dir(*d, fd, nullptr)) {
      // This folder's handle stays open during the recursion, so the depth cap also limits how
      // many are open at once.
      collect_md_tree(join_path(folder, d->d_name), depth + 1, out);
      continue;
    }
    // Only the comparison uses lower case: "b.MD" matches and keeps its spelling in the record.
    if (!ends_with_md(text::unicode_lower(text::lossy_utf8(d->d_name)))) continue;
    struct statx meta;
    if (!entry_meta(fd, d->d_name, meta)) continue;
    out.push_back(make_record(folder, d->d_name, false, meta));
  }
}

shell::Answer list_dir(const Args& args, const shell::Invocation&) {
  auto listed = list_folder(args.text("path"));
  if (auto* error = std::get_if<std::string>(&listed)) return fail(*error);
  return ok(write_dir_entries(std::get<std::vector<DirEntryInfo>>(listed)));
}

shell::Answer list_md_tree(const Args& args, const shell::Invocation&) {
  std::vector<DirEntryInfo> files;
  collect_md_tree(args.text("path"), 0, files);
  return ok(write_dir_entries(files));
}

}  // namespace kova::commands
