// The knowledge-library engine: one entry point for every operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace zeph {

// The reply of one engine operation: a JSON value, or the failure text shown to the user.
// A reply object may share one member's value with the engine's cache (the document list that
// load, ingest and reindex replies hold alike): the engine then never copies that value, and
// writers that know it (`shared_key`, `shared_value`, `others`) write its text only once.
class OpResult {
 public:
  static OpResult success(nlohmann::json reply) {
    return OpResult(std::make_shared<const nlohmann::json>(std::move(reply)), nullptr, {});
  }
  // A reply shared with the engine's cache; it is never changed afterwards.
  static OpResult success(std::shared_ptr<const nlohmann::json> reply) {
    return OpResult(std::move(reply), nullptr, {});
  }
  // A shared reply object whose member `key` other replies hold as well.
  static OpResult success_sharing(std::shared_ptr<const nlohmann::json> reply, std::string key) {
    std::shared_ptr<const nlohmann::json> value(reply, &reply->at(key));
    auto sharing = std::make_shared<Sharing>(nlohmann::json::object(), std::move(key), std::move(value));
    return OpResult(std::move(reply), std::move(sharing), {});
  }
  // A reply object made of `others` and the member `key` with the shared `value`; the whole
  // object is put together only when reply() asks for it.
  static OpResult success_sharing(nlohmann::json others, std::string key, std::shared_ptr<const nlohmann::json> value) {
    auto sharing = std::make_shared<Sharing>(std::move(others), std::move(key), std::move(value));
    return OpResult(nullptr, std::move(sharing), {});
  }
  static OpResult failure(std::string message) { return OpResult(nullptr, nullptr, std::move(message)); }

  bool ok() const { return reply_ != nullptr || sharing_ != nullptr; }
  // null when the operation failed.
  const nlohmann::json& reply() const {
    static const nlohmann::json kNone;
    if (reply_) return *reply_;
    if (!sharing_) return kNone;
    std::call_once(sharing_->assembled, [sharing = sharing_.get()] {
      sharing->whole = sharing->others;
      sharing->whole[sharing->key] = *sharing->value;
    });
    return sharing_->whole;
  }
  const std::string& error() const { return error_; }

  // The name of the shared member; null when the reply shares none.
  const std::string* shared_key() const { return sharing_ ? &sharing_->key : nullptr; }
  // Its value, which lives as long as any holder of it.
  const std::shared_ptr<const nlohmann::json>& shared_value() const {
    static const std::shared_ptr<const nlohmann::json> kNone;
    return sharing_ ? sharing_->value : kNone;
  }
  // The reply object's other members; it may hold the shared member too, which writers skip.
  const nlohmann::json& others() const { return reply_ || !sharing_ ? reply() : sharing_->others; }

 private:
  struct Sharing {
    Sharing(nlohmann::json others, std::string key, std::shared_ptr<const nlohmann::json> value)
        : others(std::move(others)), key(std::move(key)), value(std::move(value)) {}
    nlohmann::json others;
    std::string key;
    std::shared_ptr<const nlohmann::json> value;
    std::once_flag assembled;
    nlohmann::json whole;  // assembled on first use
  };

  OpResult(std::shared_ptr<const nlohmann::json> reply, std::shared_ptr<Sharing> sharing, std::string error)
      : reply_(std::move(reply)), sharing_(std::move(sharing)), error_(std::move(error)) {}
  std::shared_ptr<const nlohmann::json> reply_;
  std::shared_ptr<Sharing> sharing_;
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
