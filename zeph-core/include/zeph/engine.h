// The knowledge-library engine: one entry point for every operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace zeph {

// The reply of one engine operation: a JSON value, or the failure text shown to the user.
class OpResult {
 public:
  static OpResult success(nlohmann::json reply) {
    return OpResult(std::make_shared<const nlohmann::json>(std::move(reply)), {});
  }
  // A reply shared with the engine's cache; it is never changed afterwards.
  static OpResult success(std::shared_ptr<const nlohmann::json> reply) { return OpResult(std::move(reply), {}); }
  static OpResult failure(std::string message) { return OpResult(nullptr, std::move(message)); }

  bool ok() const { return reply_ != nullptr; }
  // null when the operation failed.
  const nlohmann::json& reply() const {
    static const nlohmann::json kNone;
    return reply_ ? *reply_ : kNone;
  }
  const std::string& error() const { return error_; }

 private:
  OpResult(std::shared_ptr<const nlohmann::json> reply, std::string error)
      : reply_(std::move(reply)), error_(std::move(error)) {}
  std::shared_ptr<const nlohmann::json> reply_;
  std::string error_;
};

// Runs one operation on one library file, one call at a time in the whole process.
// `request` members other than the operation's own keys: `env` (root id -> folder).
OpResult native_dispatch(std::string_view op, const std::string& library_file, const nlohmann::json& request);

// Receives (operation name, done, total) from long operations, on the operation's thread.
using ProgressSink = std::function<void(std::string_view op, std::uint64_t done, std::uint64_t total)>;

// Installs the sink once per process; returns false (and keeps the first) when one is set.
bool install_progress_sink(ProgressSink sink);

}  // namespace zeph
