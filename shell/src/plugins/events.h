#pragma once
// Which events the page listens to, as the "event" plugin records it. The window asks it
// whether a close request has a listener that may cancel it.

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace shell::plugins {

inline constexpr const char* kCloseRequested = "window:close-requested";
inline constexpr const char* kResized = "window:resized";
inline constexpr const char* kFileDrop = "window:file-drop";

class EventListeners {
 public:
  int add(const std::string& event);
  void remove(const std::string& event, int id);
  bool any(const std::string& event) const;
  void clear();  // a new page has none yet

 private:
  mutable std::mutex mutex_;
  int next_ = 1;
  std::map<std::string, std::set<int>> listeners_;
};

}  // namespace shell::plugins
