/*
 * Keeps the ids of live listeners per event under one mutex, dropping an event along with its last
 * id, so that any needs only look for the key.
 */
#include "plugins/events.h"

namespace shell::plugins {

int EventListeners::add(const std::string& event) {
  std::lock_guard lock(mutex_);
  int id = next_++;
  listeners_[event].insert(id);
  return id;
}

void EventListeners::remove(const std::string& event, int id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  if (it->second.empty()) listeners_.erase(it);
}

bool EventListeners::any(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listeners_.count(event) > 0;
}

void EventListeners::clear() {
  std::lock_guard lock(mutex_);
  // next_ keeps counting, so an earlier id does not come back for a new listener.
  listeners_.clear();
}

}  // namespace shell::plugins
