/*
 * Resets a library by moving its file to a backup name beside it and deleting its fingerprints
 * side file, after the cached graph has been invalidated.
 */
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "base/file_io.h"
#include "ops/library_cache.h"
#include "ops/operations.h"

namespace zeph {

OpResult op_reset(const std::string& library_file, const Json&) {
  invalidate_library_cache();
  const std::string backup = library_file + ".pre-reset";
  std::string moved_to;
  if (file_status(library_file)) {
    // On POSIX, rename replaces an existing target, so the backup of an earlier reset is
    // overwritten.
    if (std::rename(library_file.c_str(), backup.c_str()) != 0)
      return OpResult::failure(fmt::format("reset: rename lib: {}", os_error_text(errno)));
    moved_to = backup;
  }
  const std::string fingerprints = library_file + ".fingerprints.json";
  // A path with an embedded null byte would be cut short by c_str() and name another file. A
  // failing unlink, as when the file is absent, is ignored.
  if (fingerprints.find('\0') == std::string::npos) (void)::unlink(fingerprints.c_str());
  Json reply = Json::object();
  reply["backup"] = moved_to;
  reply["reset"] = true;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
