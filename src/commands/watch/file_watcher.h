#pragma once
// A file-system change watcher on inotify: one thread per watcher, on which its handler
// runs one event at a time. A folder is watched with or without its subfolders
// (folders that appear later included); a single file is watched through its folder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kova {

class FileWatcher {
 public:
  enum class Change {
    create,
    modify_data,
    modify_metadata,
    rename_from,  // the old name of a rename
    rename_to,    // the new name of a rename
    remove,
    overflow,  // the kernel dropped events; anything may have changed
  };
  struct Event {
    Change change;
    std::vector<std::string> paths;
  };
  using Handler = std::function<void(const Event&)>;

  // A running watcher that watches nothing yet, or the error text.
  static std::variant<std::shared_ptr<FileWatcher>, std::string> create(Handler handler);

  // Starts watching `path`; its events carry paths that begin with `path` as given.
  std::optional<std::string> watch(const std::string& path, bool recursive);

  // Stops the thread; an event being handled finishes first.
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  struct Impl;

 private:
  explicit FileWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kova
