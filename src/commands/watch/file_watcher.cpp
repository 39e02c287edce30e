#include "commands/watch/file_watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "log/log.h"

namespace kova {
namespace {

using commands::join_path;
using commands::os_error_text;

constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK;

// How one watched folder is seen: a folder may serve several watches at once.
struct Role {
  std::string path;  // the folder's path as the events spell it
  bool recursive = false;
  std::optional<std::string> only;  // a single-file watch: the one name reported
};

std::string watch_error(const std::string& path, int code) {
  if (code == ENOSPC) {
    return fmt::format("cannot watch {}: the limit of inotify watches is reached (fs.inotify.max_user_watches)", path);
  }
  return fmt::format("cannot watch {}: {}", path, os_error_text(code));
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct FileWatcher::Impl {
  Handler handler;
  int inotify_fd = -1;
  int stop_fd = -1;
  std::thread thread;

  std::mutex mutex;  // guards the maps below; never held while the handler runs
  std::map<int, std::vector<Role>> roles;
  std::vector<std::string> recursive_roots;

  ~Impl() {
    if (stop_fd >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(stop_fd, &one, sizeof one);
    }
    if (thread.joinable()) thread.join();
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  // Adds one folder's watch with a role; returns errno or 0. With `covered`, a folder that is
  // already watched with its subfolders (the kernel hands back the same watch) gets no new
  // role, and *covered says so.
  int add_folder(const std::string& path, Role role, bool follow, bool* covered = nullptr) {
    std::uint32_t mask = kEntryEvents | IN_ONLYDIR;
    if (!follow) mask |= IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(inotify_fd, path.c_str(), mask);
    if (wd < 0) return errno;
    auto& list = roles[wd];
    if (covered) {
      *covered = std::any_of(list.begin(), list.end(), [](const Role& r) { return r.recursive; });
      if (*covered) return 0;
    }
    for (const Role& r : list) {
      if (r.path == role.path && r.recursive == role.recursive && r.only == role.only) return 0;
    }
    list.push_back(std::move(role));
    return 0;
  }

  bool watched_recursively(const std::string& path) const {
    for (const auto& [wd, list] : roles) {
      for (const Role& r : list) {
        if (r.recursive && r.path == path) return true;
      }
    }
    return false;
  }

  // Watches `top` and every folder below it (links not followed). `created` collects the
  // entries found below `top`, for folders that appeared after their parent was watched.
  // Returns errno of the watch of `top` itself, or 0.
  int add_tree(const std::string& top, bool follow_top, std::vector<std::string>* created, bool fail_on_limit) {
    if (int code = add_folder(top, Role{top, true, std::nullopt}, follow_top)) return code;
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
      const std::string dir = std::move(pending.back());
      pending.pop_back();
      DIR* d = ::opendir(dir.c_str());
      if (!d) continue;
      while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string child = join_path(dir, e->d_name);
        bool sub = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
          struct stat st;
          sub = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (created) created->push_back(child);
        if (!sub) continue;
        bool covered = false;
        const int code = add_folder(child, Role{child, true, std::nullopt}, false, &covered);
        if (code == 0 && covered) continue;  // an enclosing watch already took this subtree
        if (code == ENOSPC && fail_on_limit) {
          ::closedir(d);
          return code;
        }
        if (code == ENOSPC) log::write(log::Level::warn, "watch", watch_error(child, code));
        if (code == 0) pending.push_back(child);
      }
      ::closedir(d);
    }
    return 0;
  }

  // Drops the watches of `path` and everything below it (a folder moved out of sight).
  void drop_tree(const std::string& path) {
    for (auto it = roles.begin(); it != roles.end();) {
      auto& list = it->second;
      std::erase_if(list, [&](const Role& r) { return r.recursive && commands::path_starts_with(r.path, path); });
      if (list.empty()) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = roles.erase(it);
      } else {
        ++it;
      }
    }
  }

  // A folder renamed inside the watched area: its watches keep working under the new name.
  void rename_tree(const std::string& from, const std::string& to) {
    for (auto& [wd, list] : roles) {
      for (Role& r : list) {
        if (!r.recursive) continue;
        if (r.path == from) {
          r.path = to;
        } else if (r.path.size() > from.size() && r.path.compare(0, from.size(), from) == 0 &&
                   r.path[from.size()] == '/') {
          r.path = to + r.path.substr(from.size());
        }
      }
    }
  }

  void rescan_recursive_roots() {
    for (const std::string& root : recursive_roots) {
      if (is_dir(root)) add_tree(root, true, nullptr, false);
    }
  }

  // Turns one inotify record into events; folder bookkeeping happens here too.
  void translate(const inotify_event& ev, const inotify_event* next, std::vector<Event>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      rescan_recursive_roots();
      out.push_back({Change::overflow, {}});
      return;
    }
    auto found = roles.find(ev.wd);
    if (found == roles.end()) return;
    if (ev.mask & IN_IGNORED) {
      roles.erase(found);
      return;
    }
    if (ev.len == 0) return;  // events of the folder itself: its parent reports them
    const std::string name = ev.name;
    const std::vector<Role> list = found->second;  // bookkeeping below may change the map
    const bool folder = ev.mask & IN_ISDIR;
    for (const Role& role : list) {
      if (role.only && *role.only != name) continue;
      const std::string path = join_path(role.path, name);
      if (ev.mask & IN_CREATE) {
        out.push_back({Change::create, {path}});
        if (folder && role.recursive) {
          std::vector<std::string> inside;
          add_tree(path, false, &inside, false);
          for (auto& p : inside) out.push_back({Change::create, {std::move(p)}});
        }
      } else if (ev.mask & IN_MODIFY) {
        out.push_back({Change::modify_data, {path}});
      } else if (ev.mask & IN_ATTRIB) {
        out.push_back({Change::modify_metadata, {path}});
      } else if (ev.mask & IN_DELETE) {
        out.push_back({Change::remove, {path}});
      } else if (ev.mask & IN_MOVED_FROM) {
        out.push_back({Change::rename_from, {path}});
        if (folder && role.recursive) {
          // Paired with its new name inside a recursive watch: the watches follow the folder.
          // Anywhere else (out of sight, or a folder watched without its subfolders): dropped.
          const Role* to_role = nullptr;
          if (next && (next->mask & IN_MOVED_TO) && next->cookie == ev.cookie && next->len > 0) {
            if (auto to = roles.find(next->wd); to != roles.end()) {
              for (const Role& r : to->second) {
                if (r.recursive) {
                  to_role = &r;
                  break;
                }
              }
            }
          }
          if (to_role)
            rename_tree(path, join_path(to_role->path, next->name));
          else
            drop_tree(path);
        }
      } else if (ev.mask & IN_MOVED_TO) {
        out.push_back({Change::rename_to, {path}});
        if (folder && role.recursive && !watched_recursively(path)) add_tree(path, false, nullptr, false);
      }
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      std::vector<Event> events;
      {
        std::lock_guard lock(mutex);
        std::size_t offset = 0;
        while (offset < static_cast<std::size_t>(n)) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buffer + offset);
          offset += sizeof(inotify_event) + ev->len;
          const auto* next =
              offset < static_cast<std::size_t>(n) ? reinterpret_cast<const inotify_event*>(buffer + offset) : nullptr;
          translate(*ev, next, events);
        }
      }
      for (const Event& e : events) handler(e);
    }
  }
};

std::variant<std::shared_ptr<FileWatcher>, std::string> FileWatcher::create(Handler handler) {
  auto impl = std::make_unique<Impl>();
  impl->handler = std::move(handler);
  impl->inotify_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (impl->inotify_fd < 0) return fmt::format("cannot start a file watcher: {}", os_error_text(errno));
  impl->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (impl->stop_fd < 0) return fmt::format("cannot start a file watcher: {}", os_error_text(errno));
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->run(); });
  return std::shared_ptr<FileWatcher>(new FileWatcher(std::move(impl)));
}

FileWatcher::FileWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileWatcher::~FileWatcher() = default;

std::optional<std::string> FileWatcher::watch(const std::string& path, bool recursive) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return watch_error(path, path.empty() ? ENOENT : errno);
  std::lock_guard lock(impl_->mutex);
  if (S_ISDIR(st.st_mode)) {
    if (recursive) {
      if (int code = impl_->add_tree(path, true, nullptr, true)) return watch_error(path, code);
      impl_->recursive_roots.push_back(path);
      return std::nullopt;
    }
    if (int code = impl_->add_folder(path, Role{path, false, std::nullopt}, true)) return watch_error(path, code);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) return fmt::format("cannot watch {}: neither a file nor a folder", path);
  // A file is watched through its folder, so a delete and re-create, or a rename over it, is seen.
  std::string folder = commands::parent_part(path).value_or("");
  const std::string spelled = folder;
  if (folder.empty()) folder.push_back('.');
  const std::string name(commands::last_component(path));
  if (int code = impl_->add_folder(folder, Role{spelled, false, name}, true)) return watch_error(path, code);
  return std::nullopt;
}

}  // namespace kova
