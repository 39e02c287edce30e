/*
 * Converts the transfer records to JSON, using ordered_json so that members keep the order in
 * which they are assigned.
 */
#include "commands/cloud/blob_records.h"

namespace kova::cloud {

nlohmann::ordered_json write_blob_reply(const BlobReply& reply) {
  // Starting from an explicit object makes an empty header set come out as {}, where an untouched
  // value would be null.
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const auto& [name, value] : reply.headers) headers[name] = value;
  nlohmann::ordered_json out;
  out["status"] = reply.status;
  out["body"] = reply.body;
  out["headers"] = std::move(headers);
  return out;
}

nlohmann::ordered_json write_blob_progress(const BlobProgress& progress) {
  nlohmann::ordered_json out;
  out["phase"] = progress.phase;
  out["loaded"] = progress.loaded;
  out["total"] = progress.total;
  return out;
}

ResponseHeaders precheck_header_map(std::string name, std::string value) {
  return ResponseHeaders{{std::move(name), std::move(value)}};
}

}  // namespace kova::cloud
