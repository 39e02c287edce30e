#include <array>
#include <exception>
#include <mutex>

#include <fmt/format.h>

#include "ops/docs_list.h"
#include "ops/library_cache.h"
#include "ops/operations.h"
#include "ops/roots.h"
#include "portable/portable_path.h"
#include "viz/op_viz.h"
#include "zeph/engine.h"

namespace zeph {

namespace {

// Mutating operations empty the library cache before they run. `OwnCache` ones read the cached
// graph and, when they change the library, keep the graph they wrote: they mostly only read
// (a reindex that finds nothing to do, listing tensions, the library's identity), and reading a
// large library file again takes seconds.
enum class OpKind { ReadOnly, Mutating, OwnCache, Neither };

using OpHandler = OpResult (*)(const std::string& library_file, const Json& request);

struct OpEntry {
  std::string_view name;
  OpKind kind;
  OpHandler handler;  // nullptr: not available yet, answered as an unknown operation
};

// reindex reads no request key, so it is not handed the request at all.
OpResult reindex_without_request(const std::string& library_file, const Json&) { return op_reindex(library_file); }

constexpr std::array<OpEntry, 20> kOps = {{
    {"load", OpKind::ReadOnly, op_load},
    {"roots", OpKind::ReadOnly, op_roots},
    {"concepts", OpKind::ReadOnly, op_concepts},
    {"protected", OpKind::ReadOnly, op_protected},
    {"doc_by_id", OpKind::ReadOnly, op_doc_by_id},
    {"aliases", OpKind::ReadOnly, op_aliases},
    {"resolve", OpKind::ReadOnly, op_resolve},
    {"locate_root", OpKind::ReadOnly, op_locate_root},
    {"viz", OpKind::Neither, op_viz},
    {"meta", OpKind::Mutating, op_meta},
    {"ingest", OpKind::Mutating, op_ingest},
    {"remove", OpKind::Mutating, op_remove},
    {"unchart", OpKind::Mutating, op_unchart},
    {"reindex", OpKind::OwnCache, reindex_without_request},
    {"tension", OpKind::OwnCache, op_tension},
    {"migrate", OpKind::Mutating, op_migrate},
    {"merge", OpKind::Mutating, op_merge},
    {"library", OpKind::OwnCache, op_library},
    {"library_touch", OpKind::OwnCache, op_library_touch},
    {"reset", OpKind::Mutating, op_reset},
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
