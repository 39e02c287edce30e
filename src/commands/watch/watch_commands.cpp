/*
 * Ties file-system watchers to page events: one watch follows a single document, another the
 * library roots. Starting either takes its state's lock, drops the old watcher and stores the new
 * one only once its paths are watched, so a failed start leaves none in place. Events then arrive
 * on the watcher's own thread and leave through the given EmitJson. Destroying a watcher waits for
 * that thread while the lock is held, so a handler must not take the same lock.
 */
#include "commands/watch/watch_commands.h"

#include <sys/stat.h>

#include <memory>

#include "commands/common/path_text.h"
#include "commands/files/file_writing.h"
#include "log/log.h"
#include "shell/app.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

using Change = FileWatcher::Change;

bool names_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

nlohmann::json path_move(const std::string& from, const std::string& to) {
  return nlohmann::json{{"from", from}, {"to", to}};
}

}  // namespace

void on_file_watch_event(const FileWatcher::Event& event, const std::string& watched, const EmitJson& emit) {
  // Each kind sends the same event with the path the watch was started with, not the one in the
  // record.
  switch (event.change) {
    case Change::create:
    case Change::modify_data:
    case Change::modify_metadata:
    case Change::rename_from:
    case Change::rename_to:
    case Change::overflow:  // lost events may have hidden a change
    case Change::remove:    // the tab says its file is gone before a save would write it again
      emit("file-changed", watched);
      break;
  }
}

std::optional<std::string> start_document_watch(WatcherState& state, const std::string& path, EmitJson emit) {
  std::lock_guard lock(state.mutex);
  state.watcher.reset();
  auto created = FileWatcher::create(
      [path, emit = std::move(emit)](const FileWatcher::Event& e) { on_file_watch_event(e, path, emit); });
  if (auto* error = std::get_if<std::string>(&created)) return *error;
  auto watcher = std::get<std::shared_ptr<FileWatcher>>(std::move(created));
  // A path that does not exist is refused here, and the local watcher then stops its thread as it
  // goes out of scope.
  if (auto error = watcher->watch(path, false)) return error;
  state.watcher = std::move(watcher);
  return std::nullopt;
}

void stop_document_watch(WatcherState& state) {
  std::lock_guard lock(state.mutex);
  state.watcher.reset();
}

bool is_root_markdown(std::string_view path) {
  const std::string_view name = last_component(path);
  const std::size_t dot = name.rfind('.');
  // A leading dot is not an extension: ".md" is refused, while "notes.MD" passes and
  // "notes.markdown" does not.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return ext.size() == 2 && (ext[0] == 'm' || ext[0] == 'M') && (ext[1] == 'd' || ext[1] == 'D');
}

RootsWatchHandler::RootsWatchHandler(std::vector<std::string> roots, EmitJson emit)
    : roots_(std::move(roots)), emit_(std::move(emit)) {}

// A rename comes as two events, so the old name waits in pending_from_ until the new one arrives.
// Both names also go through the loop below, as any other change does.
void RootsWatchHandler::on_roots_watch_event(const FileWatcher::Event& event) {
  if (event.change == Change::overflow) {
    log::write(log::Level::warn, "watch", "library watcher lost events (inotify queue overflow)");
    return;
  }
  if (event.change == Change::rename_to) {
    std::optional<std::string> from = std::move(pending_from_);
    // Moving from an optional leaves it engaged, so it must be cleared or the old name would be
    // used again.
    pending_from_.reset();
    // The writer's own temporary file renamed over a document is a save, not a move.
    if (from && !event.paths.empty() && !is_temporary_write_name(last_component(*from))) {
      emit_root_rename(*from, event.paths.front());
    }
  } else if (event.change == Change::rename_from) {
    pending_from_.reset();
    if (!event.paths.empty()) pending_from_ = event.paths.front();
  }
  for (const std::string& path : event.paths) {
    // The path becomes JSON text, which must be UTF-8, while Linux file names may hold other
    // bytes.
    if (!is_root_markdown(path) || !text::is_valid_utf8(path)) continue;
    for (const std::string& root : roots_) {
      if (path_starts_with(path, root)) {
        emit_("zeph-fs-change", path);
        // One report is enough when roots lie inside each other.
        break;
      }
    }
  }
}

void RootsWatchHandler::emit_root_rename(const std::string& from, const std::string& to) {
  if (!text::is_valid_utf8(from) || !text::is_valid_utf8(to)) return;
  for (const std::string& root : roots_) {
    // A renamed root is looked for first, across the whole list, so that it is reported as a root
    // move and not as a rename inside another root.
    if (path_components(from) == path_components(root)) {
      emit_("zeph-root-moved", path_move(from, to));
      return;
    }
  }
  bool under_root = false;
  for (const std::string& root : roots_) {
    if (path_starts_with(from, root)) {
      under_root = true;
      break;
    }
  }
  // The parents of roots are watched too, so renames of unrelated neighbours arrive here and are
  // dropped.
  if (!under_root) return;
  // The new name decides: a.md to b.md is a rename, but a.md to a.txt is not, and the page gets
  // only the change event for a.md.
  if (is_root_markdown(to) || names_folder(to)) emit_("zeph-fs-rename", path_move(from, to));
}

std::optional<std::string> start_roots_watch(ZephWatcherState& state, const std::vector<std::string>& roots,
                                             EmitJson emit) {
  std::lock_guard lock(state.mutex);
  state.watcher.reset();
  // An empty list is a way to stop watching, not an error.
  if (roots.empty()) return std::nullopt;
  // Shared, because std::function may copy its callable and all copies must see the same pending
  // rename.
  auto handler = std::make_shared<RootsWatchHandler>(roots, std::move(emit));
  auto created = FileWatcher::create([handler](const FileWatcher::Event& e) { handler->on_roots_watch_event(e); });
  if (auto* error = std::get_if<std::string>(&created)) return *error;
  auto watcher = std::get<std::shared_ptr<FileWatcher>>(std::move(created));
  for (const std::string& root : roots) {
    // A root that is missing or not a folder is skipped, so the others are still watched.
    if (!names_folder(root)) continue;
    if (auto error = watcher->watch(root, true)) return error;
    const auto parent = parent_part(root);
    // Without its subfolders, since only the root's own name matters there; an error is ignored
    // and costs just the notice of a root rename.
    if (parent && !parent->empty() && names_folder(*parent)) watcher->watch(*parent, false);  // renames of the root
  }
  state.watcher = std::move(watcher);
  return std::nullopt;
}

shell::Answer watch_file(const Args& args, const shell::Invocation& call) {
  shell::App& app = call.app();
  if (auto error = start_document_watch(app.state<WatcherState>(), args.text("path"), emitter_for(app))) {
    return fail(*error);
  }
  return ok();
}

shell::Answer unwatch_file(const Args&, const shell::Invocation& call) {
  stop_document_watch(call.app().state<WatcherState>());
  return ok();
}

shell::Answer zeph_watch_roots(const Args& args, const shell::Invocation& call) {
  shell::App& app = call.app();
  if (auto error = start_roots_watch(app.state<ZephWatcherState>(), args.text_list("roots"), emitter_for(app))) {
    return fail(*error);
  }
  return ok();
}

}  // namespace kova::commands
