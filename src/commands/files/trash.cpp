/*
 * Moves a file, folder or link into a trash folder, with the entry under files and a .trashinfo
 * record of its origin and deletion time under info. move_to_trash resolves the entry, compares
 * its device with that of the home trash's parent, and picks the home trash or one on the entry's
 * own volume. try_trash then reserves a free name by writing the record, and only afterwards
 * renames the entry in; if the rename fails, the record is removed again. The entry's contents are
 * never copied.
 */
#include "commands/files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "commands/files/file_writing.h"

namespace kova::commands {
namespace {

struct TrashPlace {
  std::string files_dir;      // where the entry goes
  std::string info_dir;       // where its .trashinfo goes
  std::string relative_base;  // when set, Path= is written relative to this folder
};

// getenv gives null for an unset variable, which std::string cannot be built from; callers see
// unset and empty alike.
std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The absolute path of the entry itself: its folder resolved, its own name kept, so a
// link is trashed as a link.
std::optional<std::string> absolute_entry_path(const std::string& path, int& error) {
  const std::string name(last_component(path));
  if (name.empty() || name == "." || name == "..") {
    error = EINVAL;
    return std::nullopt;
  }
  std::string dir = parent_part(path).value_or("");
  // A bare name has no folder part, and realpath fails on an empty string; "." resolves to the
  // working folder.
  if (dir.empty()) dir.push_back('.');
  char real[PATH_MAX];
  if (!::realpath(dir.c_str(), real)) {
    error = errno;
    return std::nullopt;
  }
  return join_path(real, name);
}

// The mount point holding `path`: the highest ancestor on the same device.
std::string mount_point_of(const std::string& path, dev_t device) {
  // With /mnt/usb as a separate device, /mnt/usb/a/b.md climbs to /mnt/usb/a and /mnt/usb, then
  // stops because /mnt has another device number. An ancestor that cannot be examined ends the
  // climb as well.
  std::string current = path;
  for (;;) {
    const auto parent = parent_part(current);
    if (!parent || parent->empty()) return current;
    struct stat st;
    if (::stat(parent->c_str(), &st) != 0 || st.st_dev != device) return current;
    if (*parent == current) return current;
    current = *parent;
  }
}

// Returns errno, or 0 once `path` is a folder.
int ensure_dir(const std::string& path) {
  if (int code = make_dirs(path)) return code;
  struct stat st;
  // stat follows links, so a link that leads to a folder is accepted here.
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::optional<TrashPlace> place_in(const std::string& trash_dir, std::string relative_base) {
  TrashPlace place{join_path(trash_dir, "files"), join_path(trash_dir, "info"), std::move(relative_base)};
  if (::mkdir(trash_dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (::mkdir(place.files_dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (::mkdir(place.info_dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st;
  // mkdir answers EEXIST for a file or a link too, so both names are looked at again without
  // following links and must be real folders.
  if (::lstat(place.files_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  if (::lstat(place.info_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return place;
}

// A volume's trash: $topdir/.Trash/$uid when the administrator made .Trash (sticky, not
// a link), else $topdir/.Trash-$uid.
std::optional<TrashPlace> volume_trash(const std::string& top) {
  const std::string uid = std::to_string(::getuid());
  const std::string shared = join_path(top, ".Trash");
  struct stat st;
  // In a sticky folder users cannot remove or rename each other's entries, so a .Trash without
  // that bit is passed over. For uid 1000 on /mnt/usb the choices are /mnt/usb/.Trash/1000, then
  // /mnt/usb/.Trash-1000, which is also tried when the first cannot be set up.
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    if (auto place = place_in(join_path(shared, uid), top)) return place;
  }
  return place_in(join_path(top, ".Trash-" + uid), top);
}

// Percent-encoding of the trash info's Path: everything but unreserved characters and "/".
std::string escape_path(std::string_view path) {
  std::string out;
  // Unsigned, because a byte above 0x7F would be negative where char is signed and would not print
  // as two hex digits. A space becomes %20, and a newline becomes %0A, so a file name cannot add
  // lines to the record.
  for (unsigned char c : path) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.' || c == '~' || c == '/';
    if (keep)
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string deletion_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Reserves a name in the trash by creating its info file exclusively; returns the name.
std::optional<std::string> reserve_entry(const TrashPlace& place, std::string name, const std::string& info,
                                         int& error) {
  // Room for ".trashinfo" and a number within the file system's name limit.
  constexpr std::size_t kMaxName = 200;
  if (name.size() > kMaxName) {
    // An extension of up to 16 bytes, dot included, survives the cut: a 250-byte name ending in
    // ".md" keeps its first 197 bytes plus ".md". A longer tail is cut like the rest of the name.
    const auto ext_dot = name.rfind('.');
    const std::string ext = ext_dot != std::string::npos && name.size() - ext_dot <= 16 ? name.substr(ext_dot) : "";
    name = name.substr(0, kMaxName - ext.size()) + ext;
  }
  const auto dot = name.rfind('.');
  // A dot at the very front does not start an extension: the second "a.md" becomes "a.2.md", the
  // second ".bashrc" becomes ".bashrc.2".
  const bool has_ext = dot != std::string::npos && dot > 0;
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1    ? name
                                  : has_ext ? fmt::format("{}.{}{}", name.substr(0, dot), n, name.substr(dot))
                                            : fmt::format("{}.{}", name, n);
    const std::string info_path = join_path(place.info_dir, candidate + ".trashinfo");
    // O_EXCL makes creating the record the reservation: of two processes after the same name one
    // gets EEXIST and goes on to the next number.
    const int fd = ::open(info_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = errno;
      return std::nullopt;
    }
    struct stat st;
    // The new record would describe somebody else's entry, so it is withdrawn and the next number
    // tried.
    if (::lstat(join_path(place.files_dir, candidate).c_str(), &st) == 0) {  // an entry without its info
      ::close(fd);
      ::unlink(info_path.c_str());
      continue;
    }
    std::string_view rest = info;
    bool written = true;
    while (!rest.empty()) {
      const ssize_t k = ::write(fd, rest.data(), rest.size());
      if (k <= 0) {
        if (k < 0 && errno == EINTR) continue;
        // A write of zero bytes sets no errno, so EIO is reported in its place.
        error = k < 0 ? errno : EIO;
        written = false;
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(k));
    }
    // Flushed before the entry is moved, since the record is what tells where the entry came from.
    if (written && ::fsync(fd) != 0) {
      error = errno;
      written = false;
    }
    ::close(fd);
    if (!written) {
      ::unlink(info_path.c_str());
      return std::nullopt;
    }
    return candidate;
  }
  error = EEXIST;
  return std::nullopt;
}

std::optional<std::string> try_trash(const std::string& entry, const TrashPlace& place) {
  std::string recorded = entry;
  // On a volume the path is recorded from its top folder, so it still holds when the volume is
  // mounted elsewhere: /mnt/usb/a/b.md becomes a/b.md. The home trash has an empty base and
  // records the absolute path.
  if (!place.relative_base.empty() && path_starts_with(entry, place.relative_base)) {
    recorded = entry.substr(place.relative_base.size());
    while (!recorded.empty() && recorded.front() == '/') recorded.erase(0, 1);
  }
  const std::string info =
      fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escape_path(recorded), deletion_date());
  int error = 0;
  const auto name = reserve_entry(place, std::string(last_component(entry)), info, error);
  if (!name) return os_error_text(error);
  // Another process may have taken the name in files since it was checked; the move then fails
  // with EEXIST instead of replacing that entry.
  const int code = rename_no_replace(entry, join_path(place.files_dir, *name));
  if (code) {
    ::unlink(join_path(place.info_dir, *name + ".trashinfo").c_str());
    return os_error_text(code);
  }
  return std::nullopt;
}

}  // namespace

std::string home_trash_dir() {
  std::string data = env_or_empty("XDG_DATA_HOME");
  // A relative value is ignored like an empty one, as it would make the trash depend on the
  // working folder.
  if (data.empty() || data.front() != '/') data = join_path(env_or_empty("HOME"), ".local/share");
  return join_path(data, "Trash");
}

std::optional<std::string> move_to_trash(const std::string& path) {
  int error = 0;
  const auto entry = absolute_entry_path(path, error);
  if (!entry) return os_error_text(error);
  struct stat st;
  // lstat describes a link itself, so a broken link can be trashed and a link counts as on the
  // volume that holds it, not its target's.
  if (::lstat(entry->c_str(), &st) != 0) return os_error_text(errno);

  const std::string home_trash = home_trash_dir();
  const std::string home_trash_parent = parent_part(home_trash).value_or("/");
  // The parent is created and measured because the Trash folder may not exist yet; place_in makes
  // it only when the home trash is chosen.
  if (int code = ensure_dir(home_trash_parent)) return os_error_text(code);
  struct stat home_st;
  if (::stat(home_trash_parent.c_str(), &home_st) != 0) return os_error_text(errno);
  if (path_starts_with(*entry, home_trash)) return std::string("the trash itself cannot be trashed");

  // A rename works only within one file system, so an entry on another device needs a trash folder
  // on its own volume.
  if (home_st.st_dev == st.st_dev) {
    auto place = place_in(home_trash, "");
    if (!place) return os_error_text(errno);
    return try_trash(*entry, *place);
  }
  const std::string top = mount_point_of(*entry, st.st_dev);
  auto place = volume_trash(top);
  if (!place) return fmt::format("no trash folder can be made on the volume of {}: {}", *entry, os_error_text(errno));
  return try_trash(*entry, *place);
}

}  // namespace kova::commands
