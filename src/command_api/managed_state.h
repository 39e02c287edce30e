#pragma once
// The program's managed values: each a lock around an optional value, empty at start.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kova {

class FileWatcher;
class LoopbackListener;

struct WatcherState {
  std::mutex mutex;
  std::shared_ptr<FileWatcher> watcher;  // of the open document
};

struct ZephWatcherState {
  std::mutex mutex;
  std::shared_ptr<FileWatcher> watcher;  // of the library roots
};

struct InitialFileState {
  std::mutex mutex;
  std::optional<std::string> path;  // the launch document, handed out once
};

struct OAuthState {
  std::mutex mutex;
  std::shared_ptr<LoopbackListener> listener;
};

}  // namespace kova
