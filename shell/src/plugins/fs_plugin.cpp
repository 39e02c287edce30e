// "fs": the granted reads and writes, each on a path inside the fs scope. The path is checked
// in its resolved form and the operation uses that resolved path, so no link leads out.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>

#include "app_native.h"
#include "data_dirs.h"
#include "files/folders.h"
#include "files/plain_open.h"
#include "permissions/path_scope.h"
#include "plugins/base_dirs.h"
#include "plugins/path_rules.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// File contents arrive as a list of byte values or as text.
std::string bytes_of(const Args& args, const char* key) {
  const json& data = args.value(key);
  if (data.is_string()) return data.get<std::string>();
  if (!data.is_array()) args.fail(key, "expected a list of byte values or a text");
  std::string out;
  out.reserve(data.size());
  for (const auto& b : data) {
    if (!b.is_number_integer() || b.get<int>() < 0 || b.get<int>() > 255)
      args.fail(key, "expected byte values 0 to 255");
    out += static_cast<char>(b.get<int>());
  }
  return out;
}

// The process umask, read without changing it (umask(2) would, for every thread at once).
mode_t process_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
  }
  return 022;
}

// A mode the page asks for, as this process may grant it: the umask applied (fchmod, unlike
// open, does not) and no setuid, setgid or sticky bit.
mode_t granted_mode(const Args& options, mode_t fallback) {
  const std::int64_t requested = options.opt_integer("mode").value_or(fallback);
  return static_cast<mode_t>(requested) & 0777 & ~process_umask();
}

// FIFOs, devices and sockets are refused before an open could wait on them.
int open_plain_or_throw(const std::string& path, int flags, mode_t mode = 0) {
  const kova::files::Opened opened = kova::files::open_plain(path, flags, mode);
  if (opened.special) throw std::runtime_error(kova::files::special_file_text(path));
  if (opened.fd < 0) throw os_error(opened.error);
  return opened.fd;
}

std::string valid_utf8(const std::string& bytes) {
  gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(text);
  g_free(text);
  return out;
}

struct Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

struct LineReader {
  std::string text;
  std::size_t at = 0;
};

class FsPlugin final : public TablePlugin {
 public:
  FsPlugin() : TablePlugin("fs") {
    // Every command takes {path, options?: {baseDir?}}: an absolute path, a file:// URL, or a
    // path relative to the base directory `baseDir`.

    // -> bool
    blocking("exists", [this](const Args& args) {
      struct stat st {};
      return json(::lstat(checked(args).c_str(), &st) == 0);
    });
    // {options: {recursive?, mode?}} -> null
    blocking("mkdir", [this](const Args& args) {
      std::string path = checked(args);
      Args options = args.object("options");
      // New folders are the user's alone unless the page asks for another mode.
      const mode_t mode = granted_mode(options, kova::files::kPrivateFolderMode);
      if (options.boolean("recursive", false)) {
        if (g_mkdir_with_parents(path.c_str(), static_cast<int>(mode)) != 0) throw os_error(errno);
      } else if (::mkdir(path.c_str(), mode) != 0) {
        throw os_error(errno);
      }
      kova::files::tighten_own_folders(path);
      return json(nullptr);
    });
    // -> [{name, isDirectory, isFile, isSymlink}]
    blocking("read_dir", [this](const Args& args) {
      std::string path = checked(args);
      DIR* dir = ::opendir(path.c_str());
      if (!dir) throw os_error(errno);
      json entries = json::array();
      while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {
        }, target{};
        std::string full = path + "/" + name;
        bool link = ::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        bool known = ::stat(full.c_str(), &target) == 0;
        entries.push_back({{"name", name},
                           {"isDirectory", known && S_ISDIR(target.st_mode)},
                           {"isFile", known && S_ISREG(target.st_mode)},
                           {"isSymlink", link}});
      }
      ::closedir(dir);
      return entries;
    });
    // -> Base64 text of the bytes (a list of numbers would take many times the file's size)
    blocking("read_file", [this](const Args& args) { return json(base64_encode(read_whole_file(checked(args)))); });
    // -> text (invalid UTF-8 replaced)
    blocking("read_text_file", [this](const Args& args) { return json(valid_utf8(read_whole_file(checked(args)))); });
    // -> rid of a line reader
    blocking("read_text_file_lines", [this](const Args& args) {
      auto reader = std::make_shared<LineReader>(LineReader{valid_utf8(read_whole_file(checked(args))), 0});
      std::lock_guard lock(mutex_);
      lines_[next_rid_] = reader;
      return json(next_rid_++);
    });
    // {rid} -> {line: text | null, done: bool}; the reader goes when done
    blocking("read_text_file_lines_next", [this](const Args& args) {
      std::lock_guard lock(mutex_);
      int rid = static_cast<int>(args.integer("rid"));
      auto it = lines_.find(rid);
      if (it == lines_.end()) args.fail("rid", "no line reader has this id");
      LineReader& r = *it->second;
      if (r.at >= r.text.size()) {
        lines_.erase(it);
        return json{{"line", nullptr}, {"done", true}};
      }
      std::size_t end = r.text.find('\n', r.at);
      if (end == std::string::npos) end = r.text.size();
      std::string line = r.text.substr(r.at, end - r.at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      r.at = end + 1;
      return json{{"line", line}, {"done", false}};
    });
    // {options: {read?, write?, append?, truncate?, create?, createNew?, mode?}} -> rid of a handle
    blocking("open", [this](const Args& args) {
      std::string path = checked(args);
      Args o = args.object("options");
      bool read = o.boolean("read", false), write = o.boolean("write", false), append = o.boolean("append", false);
      if (!read && !write && !append) read = true;
      int flags = O_CLOEXEC | O_NOFOLLOW;
      flags |= (read && (write || append)) ? O_RDWR : (write || append) ? O_WRONLY : O_RDONLY;
      if (append) flags |= O_APPEND;
      if (o.boolean("truncate", false)) flags |= O_TRUNC;
      if (o.boolean("createNew", false))
        flags |= O_CREAT | O_EXCL;
      else if (o.boolean("create", false))
        flags |= O_CREAT;
      auto handle = std::make_shared<Handle>();
      // The program's own files are private whatever was asked, as write_file makes them.
      const mode_t mode = kova::files::in_own_folder(path) ? kova::files::kPrivateFileMode
                                                           : granted_mode(o, kova::files::kPrivateFileMode);
      handle->fd = open_plain_or_throw(path, flags, mode);
      std::lock_guard lock(mutex_);
      handles_[next_rid_] = handle;
      return json(next_rid_++);
    });
    // {rid, data: [byte] | text} -> number of bytes written
    blocking("write", [this](const Args& args) {
      std::shared_ptr<Handle> handle;
      {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(static_cast<int>(args.integer("rid")));
        if (it == handles_.end()) args.fail("rid", "no open file has this id");
        handle = it->second;
      }
      std::string data = bytes_of(args, "data");
      std::size_t done = 0;
      while (done < data.size()) {
        ssize_t n = ::write(handle->fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw os_error(errno);
        done += static_cast<std::size_t>(n);
      }
      return json(done);
    });
    // {path, data: [byte] | text, options?: {append?, create?, createNew?, mode?}} -> null.
    // Replacing writes go through a temporary file and a rename, so a failure keeps the old file.
    blocking("write_file", [this](const Args& args) {
      std::string path = checked(args);
      std::string data = bytes_of(args, "data");
      Args o = args.object("options");
      struct stat st {};
      const bool exists = ::stat(path.c_str(), &st) == 0;
      // A new file is the user's alone and a replaced one keeps its mode, unless the page asks for
      // one; the program's own files are private whatever was asked.
      mode_t mode =
          exists && !o.opt_integer("mode") ? st.st_mode & 0777 : granted_mode(o, kova::files::kPrivateFileMode);
      if (kova::files::in_own_folder(path)) mode = kova::files::kPrivateFileMode;
      // A pipe or device is neither replaced nor written into.
      if (exists && kova::files::is_special_file(st.st_mode))
        throw std::runtime_error(kova::files::special_file_text(path));
      if (o.boolean("createNew", false) && exists) throw os_error(EEXIST);
      if (!exists && !o.boolean("create", true) && !o.boolean("createNew", false)) throw os_error(ENOENT);
      if (o.boolean("append", false)) {
        const int fd = open_plain_or_throw(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
        Handle guard{fd};
        for (std::size_t done = 0; done < data.size();) {
          ssize_t n = ::write(fd, data.data() + done, data.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) throw os_error(errno);
          done += static_cast<std::size_t>(n);
        }
        if (::fsync(fd) != 0) throw os_error(errno);
      } else {
        write_file_atomically(path, data, mode);
      }
      return json(nullptr);
    });
  }

  void start(App& app) override {
    const Scope* scope = app.context().permissions.scope_of("fs");
    std::vector<std::string> allow, deny;
    auto paths = [](const std::vector<json>& entries, std::vector<std::string>& out) {
      for (const auto& e : entries) {
        if (e.contains("path") && e["path"].is_string()) out.push_back(e["path"]);
      }
    };
    if (scope) {
      paths(scope->allow, allow);
      paths(scope->deny, deny);
    }
    scope_ = std::make_unique<PathScope>(allow, deny, home_dir(), app.app_local_data_dir());
    identifier_ = app.context().package.identifier;
    app_local_data_ = app.app_local_data_dir();
    // Handles and readers belong to the page that opened them.
    g_signal_connect(app.native().view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event != WEBKIT_LOAD_COMMITTED) return;
                       auto* fs = static_cast<FsPlugin*>(self);
                       std::lock_guard lock(fs->mutex_);
                       fs->handles_.clear();
                       fs->lines_.clear();
                     }),
                     this);
  }

 private:
  void blocking(const char* command, std::function<json(const Args&)> work) {
    on(command, [work = std::move(work)](Invocation& call, const Args& args) {
      answer_from_blocking(call, [work, args] { return work(args); });
    });
  }

  // The resolved path of the call's `path`, or the refusal.
  std::string checked(const Args& args) const {
    std::string path = args.path("path");
    if (path.rfind("content://", 0) == 0) throw std::runtime_error("content:// addresses do not exist on this system");
    if (path.rfind("file://", 0) == 0) {
      gchar* local = g_filename_from_uri(path.c_str(), nullptr, nullptr);
      if (!local) args.fail("path", "not a valid file:// URL");
      path = local;
      g_free(local);
    } else if (path.empty() || path[0] != '/') {
      const json* base = args.object("options").find("baseDir");
      if (!base) args.fail("path", "expected an absolute path, a file:// URL or a baseDir");
      auto dir = base_directory(*base, identifier_, app_local_data_);
      if (!dir) args.fail("baseDir", "unknown base directory");
      path = *dir + "/" + path;
    }
    auto resolved = scope_->check(path);
    if (!resolved) throw std::runtime_error("forbidden path: " + path + " is outside the fs scope");
    return *resolved;
  }

  std::unique_ptr<PathScope> scope_;
  std::string identifier_;
  std::string app_local_data_;
  std::mutex mutex_;
  int next_rid_ = 1;
  std::map<int, std::shared_ptr<Handle>> handles_;
  std::map<int, std::shared_ptr<LineReader>> lines_;
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<FsPlugin>(); }

}  // namespace shell::plugins
