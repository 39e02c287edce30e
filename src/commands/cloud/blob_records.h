#pragma once
// What the blob commands answer and report: the reply record and the progress record.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace kova::cloud {

using ResponseHeaders = std::unordered_map<std::string, std::string>;  // lower-case names

struct BlobReply {
  std::uint16_t status = 0;
  std::string body;
  ResponseHeaders headers;
};

struct BlobProgress {
  std::string_view phase;  // "download" or "upload"
  std::uint64_t loaded = 0;
  std::uint64_t total = 0;  // 0: no length announced
};

// Receives the progress of one transfer; it must not block.
using ProgressSink = std::function<void(const BlobProgress&)>;

inline constexpr const char* kBlobProgressEvent = "cloud:blob-progress";

// {"status":..,"body":..,"headers":{..}} in that order.
nlohmann::ordered_json write_blob_reply(const BlobReply& reply);
// {"phase":..,"loaded":..,"total":..} in that order.
nlohmann::ordered_json write_blob_progress(const BlobProgress& progress);

// The headers of the upload's local size answer: the one given entry.
ResponseHeaders precheck_header_map(std::string name, std::string value);

}  // namespace kova::cloud
