// protected, doc_by_id and aliases: read-only document lookups.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <mutex>

#include "base/file_io.h"
#include "doc/doc_text.h"
#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ops/doc_lookup.h"
#include "ops/library_cache.h"
#include "ops/operations.h"
#include "portable/portable_path.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// Answers three questions about documents without changing the library: which are marked as
// protected, which one carries a given id, and which aliases the user gave one. The protected
// lookup has to look into the files themselves, so it keeps its findings in a process-wide cache
// and reads a file again only when its time or size no longer fits. The other two answer from node
// metadata alone. A document that is not found gives a normal reply, not a failure.
struct ProtectEntry {
  unsigned __int128 mtime_ns = 0;
  std::uint64_t size = 0;
  bool is_protected = false;
};

// The lock guards entries, which is keyed by the resolved file path, not the stored one.
struct ProtectCache {
  std::mutex lock;
  std::map<std::string, ProtectEntry> entries;
};

ProtectCache& protect_cache() {
  static ProtectCache cache;
  return cache;
}

// Nanoseconds since the epoch: 2 s and 5 ns give 2000000005. Times before the epoch become 0,
// which op_protected takes as unknown and does not match against the cache.
unsigned __int128 mtime_ns(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return 0;
  return static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
         static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
}

// Nothing when the file cannot be opened; one read of at most 256 bytes decides.
std::optional<bool> read_protect_marker(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char head[256];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  // An empty file or a failed read gives empty text and so false, not nothing. The conversion is
  // lossy because the cut at 256 bytes can split a character.
  const std::string text = kova::text::lossy_utf8(std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
  // Both must hold within the bytes read; a marker further down the file is not seen.
  return text.starts_with("---") && text.find("kova-protect: read") != std::string::npos;
}

}  // namespace

OpResult op_protected(const std::string& library_file, const Json&) {
  ProtectCache& cache = protect_cache();
  // Held through the file reads as well, so concurrent calls wait for one another.
  std::lock_guard guard(cache.lock);
  auto graph = cached_graph(library_file);
  if (!graph.ok()) return OpResult::failure(graph.error());
  std::vector<std::string> docs;
  for (const auto& [key, node] : graph.value()->nodes) {
    const std::string* stored = doc_path(key, node);
    if (stored == nullptr) continue;
    const std::string file = resolve_stored_path(*stored);
    const auto info = file_status(file);
    if (!info) continue;
    const unsigned __int128 mtime = mtime_ns(*info);
    const auto size = static_cast<std::uint64_t>(info->st_size);
    bool is_protected = false;
    const auto cached = cache.entries.find(file);
    // Time and size must both agree. A file changed from 100 to 120 bytes is read again even if
    // its time is the same.
    if (cached != cache.entries.end() && mtime != 0 && cached->second.mtime_ns == mtime &&
        cached->second.size == size) {
      is_protected = cached->second.is_protected;
    } else {
      const auto marker = read_protect_marker(file);
      // A file that cannot be opened is left out and not cached, so the next call tries it again.
      if (!marker) continue;
      is_protected = *marker;
      cache.entries[file] = ProtectEntry{mtime, size, is_protected};
    }
    // The reply carries the path as stored in the graph, not the resolved one.
    if (is_protected) docs.push_back(*stored);
  }
  std::sort(docs.begin(), docs.end());
  Json reply = Json::object();
  reply["docs"] = docs;
  return OpResult::success(std::move(reply));
}

OpResult op_doc_by_id(const std::string& library_file, const Json& request) {
  // The comparison below is exact and uses the parsed form of the id, not the request's text.
  const auto id = parse_ulid(text_member(request, "id"));
  if (!id) return OpResult::failure("doc_by_id: bad id");
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Json reply = Json::object();
  for (const auto& [key, node] : loaded.value().nodes) {
    if (!key.starts_with("doc_") || !node.metadata.is_object()) continue;
    const auto kova_id = node.metadata.find("kova_id");
    if (kova_id == node.metadata.end() || !kova_id->is_string() || kova_id->get_ref<const std::string&>() != *id)
      continue;
    // The search ends at the first match, so of two documents with the same id the one with the
    // lower node key is returned.
    reply["found"] = true;
    reply["name"] = node.name;
    const auto path = node.metadata.find("path");
    // A document without a path is still reported as found, with a null path.
    reply["path"] = path == node.metadata.end() ? Json(nullptr) : *path;
    return OpResult::success(std::move(reply));
  }
  reply["found"] = false;
  return OpResult::success(std::move(reply));
}

OpResult op_aliases(const std::string& library_file, const Json& request) {
  auto graph = cached_graph(library_file);
  if (!graph.ok()) return OpResult::failure(graph.error());
  std::vector<std::string> aliases;
  // An unknown path and a document without aliases both give an empty list.
  if (const auto name = find_doc_by_path(*graph.value(), text_member(request, "path"))) {
    const Node& node = graph.value()->nodes.at(node_key(*name));
    aliases = split_pipe_list(node_attr_str(node.metadata, "user_aliases"));
  }
  Json reply = Json::object();
  reply["aliases"] = aliases;
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
