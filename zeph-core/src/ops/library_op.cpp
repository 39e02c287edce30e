// library and library_touch: the library's identity and the devices and accounts that use it.
#include <limits>

#include "ingest/library_file.h"
#include "ingest/names.h"
#include "ops/library_cache.h"
#include "ops/library_identity.h"
#include "ops/operations.h"

namespace zeph {

namespace {

// Empty for a device that is no object or has no string id; the operations then go on without
// linking a device.
std::optional<std::string> device_id(const Json& device) {
  if (!device.is_object()) return std::nullopt;
  const auto id = device.find("id");
  if (id == device.end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

// The role decides where library_summary lists the member. Null values are left out, and the
// summary shows such keys as null again.
Json device_attributes(const Json& device) {
  Json attributes = Json::object();
  attributes["role"] = "used_on";
  for (const char* key : {"platform", "app_version"}) {
    if (const auto it = device.find(key); it != device.end() && !it->is_null()) attributes[key] = *it;
  }
  return attributes;
}

// Takes integers only: 3 and -2 pass, 3.0 and "4" do not. An unsigned value above the int64
// maximum is dropped, as the cast would change it.
std::optional<std::int64_t> generation_of(const Json& request) {
  const Json* value = member(request, "generation");
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto unsigned_value = value->get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsigned_value);
  }
  return value->get<std::int64_t>();
}

// The graph is a changed copy of the cached one; written, it serves the next reads.
OpResult saved_summary(Graph graph, const std::string& library_file) {
  // Made before the graph is moved into the save, and returned only if the write succeeds.
  Json summary = library_summary(graph);
  if (auto saved = save_and_keep(std::move(graph), library_file); !saved.ok()) return OpResult::failure(saved.error());
  return OpResult::success(std::move(summary));
}

}  // namespace

// Most calls only read, from the cached graph; one that links a new device works on a copy.
OpResult op_library(const std::string& library_file, const Json& request) {
  auto cached = cached_graph(library_file);
  if (!cached.ok()) return OpResult::failure(cached.error());
  const Graph& current = *cached.value();
  // Without ensure set to true the call is a plain read: no node is made and nothing is written.
  if (!true_member(request, "ensure")) return OpResult::success(library_summary(current));

  const Json* given = member(request, "device");
  const Json device = given != nullptr ? *given : Json(nullptr);
  const std::optional<std::string> id = device_id(device);
  const auto libraries = primary_library_node(current);
  if (!libraries.empty()) {
    // A device that is already linked causes no write and its rounds stay as they are;
    // op_library_touch is the call that counts repeated use. With no library node at all, control
    // falls through to create one.
    const bool linked = id && current_edge(current, libraries.front().first, "device_" + *id) != nullptr;
    if (!id || linked) return OpResult::success(library_summary(current));
  }
  Graph graph = current;
  // Drops this call's hold, so the old graph can be freed once save_and_keep empties the cache,
  // unless another holder remains. `current` refers into that graph and must not be used below.
  cached.value().reset();
  const std::string library = ensure_library_node(graph, device);
  if (id) touch_member_node(graph, library, "device_" + *id, "Device", device_attributes(device), now_secs());
  return saved_summary(std::move(graph), library_file);
}

OpResult op_library_touch(const std::string& library_file, const Json& request) {
  auto cached = cached_graph(library_file);
  if (!cached.ok()) return OpResult::failure(cached.error());
  // Shared graphs are const, so the changes go into a copy. This operation writes on each
  // successful call, even when the request names no device or account.
  Graph graph = *cached.value();
  cached.value().reset();
  const Json* given = member(request, "device");
  const Json device = given != nullptr ? *given : Json(nullptr);
  const std::string library = ensure_library_node(graph, device);
  // One clock reading serves both edges, so the device and the account get the same last_seen.
  const double now = now_secs();

  const std::optional<std::string> id = device_id(device);
  if (id) touch_member_node(graph, library, "device_" + *id, "Device", device_attributes(device), now);

  const Json* account = member(request, "account");
  if (account != nullptr && account->is_object()) {
    const auto uid = account->find("uid");
    // A uid that is not a string skips the account, while the library node and the device are
    // still saved.
    if (uid != account->end() && uid->is_string()) {
      const std::string name = "account_" + uid->get<std::string>();
      Json attributes = Json::object();
      attributes["role"] = "synced_with";
      const auto handle = account->find("handle");
      const bool has_handle = handle != account->end() && handle->is_string();
      if (has_handle) attributes["handle"] = *handle;
      if (const auto generation = generation_of(request)) attributes["last_generation"] = *generation;
      if (id) attributes["last_device"] = *id;
      if (const Json* action = member(request, "action"); action != nullptr && action->is_string())
        attributes["last_action"] = *action;
      touch_member_node(graph, library, name, "Account", std::move(attributes), now);
      // The handle is stored twice: the edge is replaced on each touch and loses it when a call
      // gives none, while the node is left alone then and keeps the last one. The node already
      // exists here because touch_member_node made it.
      if (has_handle) {
        Json properties = Json::object();
        properties["handle"] = *handle;
        properties["kind"] = "account";
        set_node_properties(graph, name, std::string("Account"), properties);
      }
    }
  }
  return saved_summary(std::move(graph), library_file);
}

}  // namespace zeph
