#pragma once
// watch_file / unwatch_file (the open document, event "file-changed") and
// zeph_watch_roots (the library roots: "zeph-fs-change", "zeph-fs-rename", "zeph-root-moved").

#include <optional>
#include <string>
#include <vector>

#include "command_api/command_api.h"
#include "command_api/managed_state.h"
#include "commands/watch/emit_event.h"
#include "commands/watch/file_watcher.h"

namespace kova::commands {

// The open document's handler: any creation, change or removal of the file, a rename of it
// included, gives "file-changed" with the path as watch_file was given it.
void on_file_watch_event(const FileWatcher::Event& event, const std::string& watched, const EmitJson& emit);

// Replaces the state's watcher by one on `path`; the error text when that fails.
std::optional<std::string> start_document_watch(WatcherState& state, const std::string& path, EmitJson emit);
void stop_document_watch(WatcherState& state);

// ".md" in any letter case, after a non-empty stem.
bool is_root_markdown(std::string_view path);

// The library roots' handler; one instance per watcher, as it pairs rename halves.
class RootsWatchHandler {
 public:
  RootsWatchHandler(std::vector<std::string> roots, EmitJson emit);
  void on_roots_watch_event(const FileWatcher::Event& event);
  void emit_root_rename(const std::string& from, const std::string& to);

 private:
  std::vector<std::string> roots_;
  EmitJson emit_;
  std::optional<std::string> pending_from_;
};

// Replaces the state's watcher by one on `roots`; the error text when that fails.
std::optional<std::string> start_roots_watch(ZephWatcherState& state, const std::vector<std::string>& roots,
                                             EmitJson emit);

shell::Answer watch_file(const Args&, const shell::Invocation&);
shell::Answer unwatch_file(const Args&, const shell::Invocation&);
shell::Answer zeph_watch_roots(const Args&, const shell::Invocation&);

}  // namespace kova::commands
