// File fingerprints ("<mtime ns>:<size>") and the fingerprints side file beside the library file.
#pragma once

#include <sys/stat.h>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zeph {

using FingerprintMap = std::unordered_map<std::string, std::string>;
// The side file's entries in the order it holds them; a repeated path stands twice, the later
// entry being the one that counts.
using FingerprintList = std::vector<std::pair<std::string, std::string>>;

// The empty text for a modification time before 1970.
std::string file_fingerprint(const struct stat& info);
// The same into `out`, whose room is used again: a reindex takes one per file.
void file_fingerprint_into(const struct stat& info, std::string& out);

// A missing, unreadable or malformed side file, or one holding a non-text value, reads as empty.
FingerprintMap read_fingerprints(const std::string& library_file);
FingerprintList read_fingerprint_list(const std::string& library_file);

// Failures are not reported: the side file only saves work on the next run.
void write_fingerprints(const std::string& library_file, const FingerprintMap& fingerprints);

// The side file's text, made apart from writing it; nothing when a path or value is not UTF-8.
std::optional<std::string> fingerprints_text(const FingerprintMap& fingerprints);

// Replaces the side file with a text of fingerprints_text; failures are not reported.
void write_fingerprints_text(const std::string& library_file, std::string_view text);

// The stored value without one leading "i:".
std::string_view without_ingest_prefix(std::string_view stored);

}  // namespace zeph
