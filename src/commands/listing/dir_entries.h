#pragma once
// One folder entry as the listings reply it, its creation-time rule and the listing order.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova::commands {

struct DirEntryInfo {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;
  std::uint64_t created = 0;
};

// Seconds since 1970 of the birth time, else of the last write, else 0; times before
// 1970 do not count.
std::uint64_t entry_created_secs(const struct statx& meta);

// Folders first, then by the full lower-case form of the name, byte-wise; stable.
void sort_dir_entries(std::vector<DirEntryInfo>& entries);

// {name, path, is_dir, size, created} per entry, keys in that order.
nlohmann::ordered_json write_dir_entries(const std::vector<DirEntryInfo>& entries);

}  // namespace kova::commands
