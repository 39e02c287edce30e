/*
 * Writes and moves documents to a path below a root folder by walking that path one open folder at
 * a time, so each step is resolved from the folder already held rather than from a path string.
 * The path is first judged as text; open_parent_below then hands back the last folder's descriptor
 * and the bare file name, and the write or rename works on that pair. On success the caller owns
 * the descriptor and closes it; on error there is none to close. Errors travel as optional text,
 * which the two command functions turn into an answer.
 */
#include "commands/files/synced_documents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "commands/common/os_error.h"
#include "commands/files/file_writing.h"
#include "commands/search/discover_md.h"

namespace kova::commands {
namespace {

// Empty segments are kept so that the path check can refuse them: "a//b.md" gives "a", "" and
// "b.md". Even an empty path gives one segment, so back() on the result has an element to return.
std::vector<std::string> segments_of(std::string_view relative) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    out.emplace_back(relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::string not_kept_text(std::string_view relative) {
  return "refused: not a document the sync keeps: " + std::string(relative);
}

// The open folder that holds the last segment of `relative`, below `root`.
struct OpenedParent {
  int fd = -1;
  std::string name;
  std::optional<std::string> error;
};

OpenedParent open_parent_below(const std::string& root, std::string_view relative) {
  OpenedParent out;
  if (!is_synced_document_path(relative)) {
    out.error = not_kept_text(relative);
    return out;
  }
  // Comes after the path check, so a refused path creates no folder.
  if (int code = make_dirs(root)) {
    out.error = os_error_text(code);
    return out;
  }
  // The root itself is the user's choice of folder and may be a link.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.error = os_error_text(errno);
    return out;
  }
  std::vector<std::string> names = segments_of(relative);
  // The document's name is taken out first, so the loop opens or creates folders only. For "a.md"
  // it does not run and the root itself is the parent.
  out.name = std::move(names.back());
  names.pop_back();
  for (const std::string& name : names) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(fd, name.c_str(), kFlags);
    // Another process may create the folder between the failed open and mkdirat, so EEXIST counts
    // as success. The second open refuses links as well, in case one was put there meanwhile.
    if (next < 0 && errno == ENOENT && (::mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST)) {
      next = ::openat(fd, name.c_str(), kFlags);
    }
    if (next < 0) {
      // O_NOFOLLOW with O_DIRECTORY answers ENOTDIR or ELOOP for a link.
      const int code = errno;
      // The lookup only chooses the message, as the open has failed either way; errno is saved
      // above because fstatat and close may change it.
      struct stat st;
      const bool link = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(fd);
      out.error = link ? "refused: a link on the way to " + std::string(relative) : os_error_text(code);
      return out;
    }
    ::close(fd);
    fd = next;
  }
  out.fd = fd;
  return out;
}

}  // namespace

bool is_synced_document_path(std::string_view relative) {
  if (relative.empty()) return false;
  const std::vector<std::string> names = segments_of(relative);
  for (const std::string& name : names) {
    // The leading dot covers ".", ".." and hidden names at once. A NUL would end the name early in
    // system calls that take c_str(), so the name created would not be the one checked.
    if (name.empty() || name.front() == '.' || name.find('\0') != std::string::npos) return false;
  }
  return is_discoverable_markdown(names.back());
}

std::optional<std::string> write_synced_document(const std::string& root, std::string_view relative,
                                                 std::string_view bytes) {
  OpenedParent parent = open_parent_below(root, relative);
  if (parent.error) return parent.error;
  // A link at the name is never written through (replace_file_at refuses one made later).
  struct stat st;
  std::optional<std::string> error;
  // Checked here for a message of its own: replace_file_at would refuse the link too, but as not a
  // regular file.
  if (::fstatat(parent.fd, parent.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    error = "refused: a link at " + std::string(relative);
  } else {
    error = replace_file_at(parent.fd, parent.name, bytes);
  }
  ::close(parent.fd);
  return error;
}

std::optional<std::string> move_synced_document(const std::string& from, const std::string& root,
                                                std::string_view relative) {
  OpenedParent parent = open_parent_below(root, relative);
  if (parent.error) return parent.error;
  // Only the destination is tied to the root; a relative `from` is taken from the working folder.
  // Folders created for the destination stay even when the move fails.
  const int code = rename_no_replace_at(AT_FDCWD, from, parent.fd, parent.name);
  ::close(parent.fd);
  if (code == EEXIST) return "destination already exists: " + std::string(relative);
  if (code) return os_error_text(code);
  return std::nullopt;
}

shell::Answer sync_write_document(const Args& args, const shell::Invocation&) {
  const auto error = write_synced_document(args.text("root"), args.text("relative"), args.text("content"));
  return error ? fail(*error) : ok();
}

shell::Answer sync_move_document(const Args& args, const shell::Invocation&) {
  const auto error = move_synced_document(args.text("from"), args.text("root"), args.text("relative"));
  return error ? fail(*error) : ok();
}

}  // namespace kova::commands
