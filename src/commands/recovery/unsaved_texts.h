#pragma once
// The unsaved text of open tabs, kept as the user types so that a crashed page or program gives
// it back: one JSON file per tab in "<local data folder>/recovery" (a folder of the user's own,
// 0700, and files 0600: they hold what was typed), each replaced atomically.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command_api/command_api.h"

namespace kova::commands {

struct UnsavedText {
  std::string tab_id;          // letters, digits, '-' and '_' only: it names the file
  std::uint64_t position = 0;  // the tab's place in the strip
  std::string path;            // empty for a new document
  std::string name;
  std::string text;
  std::string disk_sha256;  // what the tab's file held when last read or written; empty: unknown
};

// "<local data folder>/recovery"
std::string recovery_folder(const std::string& app_local_data_dir);

// Whether a tab id may name a recovery file.
bool is_recovery_id(std::string_view tab_id);

// Each returns an error text, or nothing. Dropping a tab that was never kept is no error.
std::optional<std::string> keep_unsaved_text(const std::string& folder, const UnsavedText& entry);
std::optional<std::string> drop_unsaved_text(const std::string& folder, std::string_view tab_id);

// The kept texts in tab order; unreadable files are passed over.
std::vector<UnsavedText> list_unsaved_texts(const std::string& folder);

// Removes every kept text: a clean exit leaves nothing to bring back.
void clear_unsaved_texts(const std::string& folder);

shell::Answer keep_unsaved_text_command(const Args&, const shell::Invocation&);
shell::Answer drop_unsaved_text_command(const Args&, const shell::Invocation&);
shell::Answer list_unsaved_texts_command(const Args&, const shell::Invocation&);

}  // namespace kova::commands
