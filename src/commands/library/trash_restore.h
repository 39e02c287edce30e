#pragma once
// Finding and restoring entries of the freedesktop trash that trash_path / move_to_trash
// fill: "<trash>/info/<name>.trashinfo" beside "<trash>/files/<name>".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/library/fallible.h"

namespace kova::library {

struct TrashItem {
  std::string entry;          // the trashed file or folder
  std::string info_file;      // its .trashinfo record
  std::string original_path;  // where it was deleted from
  long long deleted_at = 0;   // seconds; larger is later
};

// The trash folders that may hold an entry deleted from `path`: the home trash and the
// trash folders of the volume the path lies on.
std::vector<std::string> trash_folders_for(const std::string& path);

// Every entry of the given trash folders, oldest record first within each folder.
Fallible<std::vector<TrashItem>> list_trash(const std::vector<std::string>& trash_folders);

// Paths equal component by component: '/' and '\' both separate, repeated and trailing
// separators and inner "." do not count, a drive letter's case does not count.
bool same_path(std::string_view a, std::string_view b);

// The item with the latest deletion time whose original path equals `path`; on a tie the
// last in the list.
std::optional<TrashItem> newest_item_from(const std::vector<TrashItem>& items, std::string_view path);

// Moves the item back to its original path, never over something that is there now.
std::optional<std::string> restore_item(const TrashItem& item);

// The .trashinfo text's original path (percent-decoded, made absolute against `top` when
// relative) and deletion time, or nothing when it is not a trash record.
std::optional<TrashItem> parse_trash_info(std::string_view text, std::string_view top);

}  // namespace kova::library
