// File fingerprints ("<mtime ns>:<size>") and the fingerprints side file beside the library file.
#pragma once

#include <sys/stat.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zeph {

using FingerprintMap = std::unordered_map<std::string, std::string>;

// The empty text for a modification time before 1970.
std::string file_fingerprint(const struct stat& info);

// A missing, unreadable or malformed side file, or one holding a non-text value, reads as empty.
FingerprintMap read_fingerprints(const std::string& library_file);

// Failures are not reported: the side file only saves work on the next run.
void write_fingerprints(const std::string& library_file, const FingerprintMap& fingerprints);

// The stored value without one leading "i:".
std::string_view without_ingest_prefix(std::string_view stored);

}  // namespace zeph
