/*
 * Keeps one parsed graph in a process-wide slot, tagged with path, mtime and size, and hands it
 * out as a shared pointer. A read takes the file's stamp, compares it under the lock and, on a
 * mismatch, loads with the lock released before storing the result. A save empties the slot,
 * writes, then stamps the file it wrote. With a single slot, reading a second path evicts the
 * first.
 */
#include "ops/library_cache.h"

#include <sys/stat.h>
#include <mutex>
#include <optional>

#include "ingest/library_file.h"

namespace zeph {

namespace {

struct FileStamp {
  unsigned __int128 mtime_ns = 0;
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

struct CacheEntry {
  std::string path;
  FileStamp stamp;
  SharedGraph graph;
};

struct CacheSlot {
  std::mutex lock;
  std::optional<CacheEntry> entry;
};

CacheSlot& slot() {
  static CacheSlot instance;
  return instance;
}

// Nothing for a file whose metadata cannot be read or whose mtime lies before the epoch.
std::optional<FileStamp> stamp_of(const std::string& path) {
  struct stat info {};
  // c_str() ends at the first NUL, so a path with one inside would stat a different file; it gets
  // no stamp and is not cached.
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  if (info.st_mtim.tv_sec < 0) return std::nullopt;
  FileStamp stamp;
  // Widened before the multiplication, so large second counts cannot overflow 64 bits; 2 s and 5
  // ns give 2000000005.
  stamp.mtime_ns = static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
                   static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  return stamp;
}

Result<SharedGraph> load_shared(const std::string& path) {
  auto loaded = load_graph(path);
  if (!loaded.ok()) return Failure{loaded.error()};
  return SharedGraph(std::make_shared<const Graph>(std::move(loaded.value())));
}

}  // namespace

Result<SharedGraph> cached_graph(const std::string& library_file) {
  // Taken before the load: if the file changes in between, the entry carries the older stamp,
  // which fails to match the new mtime or size next time.
  const std::optional<FileStamp> stamp = stamp_of(library_file);
  if (!stamp) return load_shared(library_file);
  {
    std::lock_guard guard(slot().lock);
    const auto& entry = slot().entry;
    if (entry && entry->path == library_file && entry->stamp == *stamp) return entry->graph;
  }
  auto loaded = load_shared(library_file);
  if (!loaded.ok()) return loaded;
  std::lock_guard guard(slot().lock);
  slot().entry = CacheEntry{library_file, *stamp, loaded.value()};
  return loaded;
}

void keep_written_graph(const std::string& library_file, SharedGraph graph) {
  const std::optional<FileStamp> stamp = stamp_of(library_file);
  std::lock_guard guard(slot().lock);
  if (stamp)
    slot().entry = CacheEntry{library_file, *stamp, std::move(graph)};
  else
    slot().entry.reset();
}

Result<SharedGraph> save_and_keep(Graph graph, const std::string& library_file) {
  invalidate_library_cache();
  if (auto saved = save_graph(graph, library_file); !saved.ok()) return Failure{saved.error()};
  SharedGraph written = std::make_shared<const Graph>(std::move(graph));
  keep_written_graph(library_file, written);
  return written;
}

void invalidate_library_cache() {
  std::lock_guard guard(slot().lock);
  slot().entry.reset();
}

}  // namespace zeph
