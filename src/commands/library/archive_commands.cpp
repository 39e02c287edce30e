/*
 * Moves a document into or out of the trash, then tells the index through the bridge passed in.
 * Each failing step returns before the next one runs. The bridge is therefore called only after
 * the file step succeeded or, when archiving, found nothing to move.
 */
#include "commands/library/archive_commands.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "commands/files/trash.h"
#include "commands/library/library_requests.h"
#include "commands/library/trash_restore.h"
#include "log/log.h"

namespace kova::library {

shell::Answer archive_file(const std::string& path, const Bridge& bridge) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (auto error = commands::move_to_trash(path)) return fail(fmt::format("trash {}: {}", path, *error));
  } else {
    log::write(log::Level::info, "zeph", fmt::format("archive: {} not on disk \u2014 pruning index only", path));
  }
  const BridgeCall call{"zeph", "remove", single_path_list_request(path)};
  return run_task("archive", [&] { return bridge_answer(bridge(call)); });
}

shell::Answer unarchive_file(const std::string& path, const Bridge& bridge) {
  const auto items = list_trash(trash_folders_for(path));
  if (!items.ok()) return fail(items.error());
  const auto item = newest_item_from(items.value(), path);
  if (!item) return fail(fmt::format("not found in trash: {}", path));
  // An occupied target fails here, before the ingest, so the file now standing there is not read
  // in its place.
  if (auto error = restore_item(*item)) return fail(*error);
  // The request carries the path as the caller spelled it, not as the trash recorded it.
  const BridgeCall call{"zeph", "ingest", single_path_list_request(path)};
  return run_task("unarchive", [&] { return bridge_answer(bridge(call)); });
}

shell::Answer zeph_archive_file(const Args& args, const shell::Invocation&) {
  return archive_file(args.text("path"), engine_bridge());
}

shell::Answer zeph_unarchive_file(const Args& args, const shell::Invocation&) {
  return unarchive_file(args.text("path"), engine_bridge());
}

}  // namespace kova::library
