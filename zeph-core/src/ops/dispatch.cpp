#include <array>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "ops/docs_list.h"
#include "ops/library_cache.h"
#include "portable/portable_path.h"
#include "zeph/engine.h"

namespace zeph {

namespace {

enum class OpKind { ReadOnly, Mutating, Neither };

using OpHandler = OpResult (*)(const std::string& library_file, const Json& request);

struct OpEntry {
  std::string_view name;
  OpKind kind;
  OpHandler handler;  // nullptr: not available yet, answered as an unknown operation
};

constexpr std::array<OpEntry, 20> kOps = {{
    {"load", OpKind::ReadOnly, op_load},
    {"roots", OpKind::ReadOnly, nullptr},
    {"concepts", OpKind::ReadOnly, nullptr},
    {"protected", OpKind::ReadOnly, nullptr},
    {"doc_by_id", OpKind::ReadOnly, nullptr},
    {"aliases", OpKind::ReadOnly, nullptr},
    {"resolve", OpKind::ReadOnly, nullptr},
    {"locate_root", OpKind::ReadOnly, nullptr},
    {"viz", OpKind::Neither, nullptr},
    {"meta", OpKind::Mutating, nullptr},
    {"ingest", OpKind::Mutating, nullptr},
    {"remove", OpKind::Mutating, nullptr},
    {"unchart", OpKind::Mutating, nullptr},
    {"reindex", OpKind::Mutating, nullptr},
    {"tension", OpKind::Mutating, nullptr},
    {"migrate", OpKind::Mutating, nullptr},
    {"merge", OpKind::Mutating, nullptr},
    {"library", OpKind::Mutating, nullptr},
    {"library_touch", OpKind::Mutating, nullptr},
    {"reset", OpKind::Mutating, nullptr},
}};

std::mutex& dispatch_lock() {
  static std::mutex lock;
  return lock;
}

RootMap env_of(const Json& request) {
  RootMap roots;
  if (!request.is_object()) return roots;
  const auto env = request.find("env");
  if (env == request.end() || !env->is_object()) return roots;
  for (const auto& [id, folder] : env->items()) {
    if (folder.is_string()) roots.emplace(id, folder.get<std::string>());
  }
  return roots;
}

const OpEntry* find_op(std::string_view name) {
  for (const OpEntry& entry : kOps) {
    if (entry.name == name) return entry.handler != nullptr ? &entry : nullptr;
  }
  return nullptr;
}

}  // namespace

OpResult native_dispatch(std::string_view op, const std::string& library_file, const nlohmann::json& request) {
  std::lock_guard guard(dispatch_lock());
  set_portable_env(env_of(request));
  const OpEntry* entry = find_op(op);
  if (entry == nullptr) return OpResult::failure(fmt::format("zeph-core native dispatch: unknown op '{}'", op));
  if (entry->kind == OpKind::Mutating) invalidate_library_cache();
  static const Json kEmptyRequest = Json::object();
  const Json& own_request = request.is_object() ? request : kEmptyRequest;
  try {
    return entry->handler(library_file, own_request);
  } catch (const std::exception& fault) {
    // An internal fault fails this call only; the lock is released on the way out.
    return OpResult::failure(fmt::format("zeph-core native dispatch: internal error in '{}': {}", op, fault.what()));
  }
}

}  // namespace zeph
