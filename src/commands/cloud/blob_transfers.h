#pragma once
// Whole-blob transfers between a local file and an HTTP endpoint, with progress.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "commands/cloud/blob_records.h"

namespace kova::cloud {

using BlobOutcome = std::variant<BlobReply, std::string>;  // the reply, or the error text

inline constexpr std::uint64_t kProgressStep = 1024 * 1024;

// GET `url` into `dest`. A success streams the body to a temporary file beside `dest`
// that replaces it only once the whole body arrived; any other status answers its text and
// leaves `dest` alone. Events: at the start, after each further mebibyte, at the end.
BlobOutcome download_blob(const std::string& url, const std::map<std::string, std::string>& headers,
                          const std::string& dest, const ProgressSink& progress);

// PUT the content of `path`. A file larger than `limit` is answered locally with 413 and
// the "x-local-precheck" header, nothing read or sent. Events: at the start and once the
// server's answer began.
BlobOutcome upload_blob(const std::string& url, const std::map<std::string, std::string>& headers,
                        const std::string& path, std::optional<std::uint64_t> limit, const ProgressSink& progress);

// Which received lengths report progress: the first piece, then the first piece ending at
// least one step after the previous report.
class ProgressMarks {
 public:
  bool passed(std::uint64_t received) {
    if (received < next_) return false;
    next_ = received + kProgressStep;
    return true;
  }

 private:
  std::uint64_t next_ = 0;
};

}  // namespace kova::cloud
