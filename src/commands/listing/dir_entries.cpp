/*
 * Turns file metadata into the record fields, order and JSON that the listings answer with. The
 * functions share no state and touch no files.
 */
#include "commands/listing/dir_entries.h"

#include <algorithm>

#include "text/utf8.h"

namespace kova::commands {

std::uint64_t entry_created_secs(const struct statx& meta) {
  // The mask says whether the file system supplied the time at all. A negative time is passed over
  // because the cast to unsigned would make it enormous.
  if ((meta.stx_mask & STATX_BTIME) && meta.stx_btime.tv_sec >= 0) {
    return static_cast<std::uint64_t>(meta.stx_btime.tv_sec);
  }
  if ((meta.stx_mask & STATX_MTIME) && meta.stx_mtime.tv_sec >= 0) {
    return static_cast<std::uint64_t>(meta.stx_mtime.tv_sec);
  }
  return 0;
}

void sort_dir_entries(std::vector<DirEntryInfo>& entries) {
  // Keeps the lower-case name beside its entry, so it is worked out once per entry and not in
  // every comparison.
  struct Keyed {
    std::string lower;
    DirEntryInfo entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  // Braced values are evaluated left to right, so the name is read before the entry is moved away.
  for (auto& e : entries) keyed.push_back({text::unicode_lower(e.name), std::move(e)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.lower < b.lower;  // char_traits<char> compares as unsigned bytes
  });
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

nlohmann::ordered_json write_dir_entries(const std::vector<DirEntryInfo>& entries) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    nlohmann::ordered_json record;
    record["name"] = e.name;
    record["path"] = e.path;
    record["is_dir"] = e.is_dir;
    record["size"] = e.size;
    record["created"] = e.created;
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace kova::commands
