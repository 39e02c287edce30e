/*
 * Stores a library's identity as ordinary graph data: nodes whose keys begin with "library_", and
 * role edges from them to device and account nodes, with counters in the edge modifiers.
 * ensure_library_node finds or makes the node, touch_member_node rewrites one member's edge, and
 * library_summary folds the edges of all library nodes into one entry per member. A graph can hold
 * several library nodes, for instance after a merge; the earliest is the primary and the others
 * are reported as aliases.
 */
#include "ops/library_identity.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "base/siphash.h"
#include "ingest/names.h"

namespace zeph {

namespace {

// Modifiers that merge_member_entry copies from the most recent edge; first_seen, last_seen and
// rounds have their own folding rules.
const std::vector<std::string_view> kDeviceKeys = {"platform", "app_version"};
const std::vector<std::string_view> kAccountKeys = {"handle", "last_generation", "last_device", "last_action"};

std::optional<double> number_of(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Gives 0 for a missing or non-integer value, and also for an unsigned one above the int64
// maximum, so 18446744073709551615 counts as 0 instead of wrapping to -1.
std::int64_t integer_of(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(value)
               : 0;
  }
  return it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Removes repeated prefixes too: "library_library_x" becomes "x".
std::string strip_prefixes(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

void append_le(std::string& bytes, unsigned __int128 value, int count) {
  // Lowest byte first whatever the machine's own order; 0x0102 with count 2 appends 02, then 01.
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(static_cast<unsigned char>(value >> (8 * i))));
}

// Joins two hashes into the id. The first covers the clock in nanoseconds and the process id; the
// second covers the first hash, the altered clock and a stack address. Zero padding to 16 digits
// per half keeps the length at 32.
std::string new_library_id() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const unsigned __int128 clock = ticks < 0 ? 0 : static_cast<unsigned __int128>(ticks);
  std::string seed;
  append_le(seed, clock, 16);
  append_le(seed, static_cast<std::uint32_t>(::getpid()), 4);
  const std::uint64_t first = siphash13(seed);
  std::string more;
  append_le(more, first, 8);
  append_le(more, clock ^ 0x9e3779b97f4a7c15ULL, 16);
  append_le(more, reinterpret_cast<std::uintptr_t>(&first), 8);
  const std::uint64_t second = siphash13(more);
  return fmt::format("{:016x}{:016x}", first, second);
}

}  // namespace

std::vector<std::pair<std::string, double>> primary_library_node(const Graph& graph) {
  std::vector<std::pair<std::string, double>> list;
  // Node keys are sorted, so those with the prefix lie together: the scan starts at the first and
  // stops at the first key without it.
  for (auto it = graph.nodes.lower_bound("library_"); it != graph.nodes.end() && it->first.starts_with("library_");
       ++it) {
    list.emplace_back(it->second.name,
                      number_of(it->second.metadata, "created_at").value_or(std::numeric_limits<double>::max()));
  }
  std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) {
    if (x.second < y.second) return true;
    if (y.second < x.second) return false;
    // Equal times fall back to the name, so the choice of primary is the same on each run.
    return x.first < y.first;
  });
  return list;
}

std::string ensure_library_node(Graph& graph, const Json& device) {
  // An existing primary is returned untouched; the device is used only when a new node is made.
  if (const auto list = primary_library_node(graph); !list.empty()) return list.front().first;
  const std::string name = "library_" + new_library_id();
  Json attributes = Json::object();
  attributes["kind"] = "library";
  attributes["created_at"] = now_secs();
  attributes["schema"] = 1;
  if (device.is_object()) {
    if (const auto id = device.find("id"); id != device.end() && id->is_string()) attributes["created_device"] = *id;
  }
  set_node_properties(graph, name, std::string("Library"), attributes);
  return name;
}

// Carries first_seen over from the old edge and adds one to its rounds. The other modifiers come
// from this call alone, so a platform given last time and left out now is gone.
void touch_member_node(Graph& graph, const std::string& library, const std::string& member,
                       const std::string& namespace_name, Json attributes, double now) {
  const std::string library_key = node_key(library);
  const std::string member_key = node_key(member);
  double first_seen = now;
  std::int64_t rounds = 1;
  for (const Edge& edge : graph.edges) {
    // Compared as node keys, so another spelling of a name that gives the same key still finds its
    // edge.
    if (node_key(edge.source) != library_key || node_key(edge.target) != member_key) continue;
    first_seen = number_of(edge.modifiers, "first_seen").value_or(now);
    rounds = integer_of(edge.modifiers, "rounds") + 1;
    break;
  }
  // The old counters were read above, because removing the edge loses them.
  remove_edge(graph, library, member);
  ensure_node(graph, member, namespace_name);
  attributes["first_seen"] = first_seen;
  attributes["last_seen"] = now;
  attributes["rounds"] = rounds;
  EdgeValues values;
  values.confidence = 1.0;
  values.strength = 0.5;
  values.rule = "empirical";
  values.created_at = now;
  values.modifiers = std::move(attributes);
  add_edge(graph, library, member, std::move(values));
}

// Takes the smallest first_seen, the sum of rounds and the largest last_seen; `keys` come from the
// edge seen last. An entry with first_seen 10, last_seen 20 and rounds 2, folded with an edge of
// 5, 5 and 1, ends with 5, 20 and 3 and keeps its own platform.
void merge_member_entry(Json& entry, const Json& modifiers, const std::vector<std::string_view>& keys) {
  const double first_seen = number_of(modifiers, "first_seen").value_or(0.0);
  const double last_seen = number_of(modifiers, "last_seen").value_or(0.0);
  const auto known_first = number_of(entry, "first_seen");
  if (!known_first || first_seen < *known_first) entry["first_seen"] = first_seen;
  entry["rounds"] = integer_of(entry, "rounds") + integer_of(modifiers, "rounds");
  // The default of -1 lets the first edge fill an empty entry even when its last_seen is missing
  // and counts as 0. On a tie the edge folded later wins.
  if (last_seen >= number_of(entry, "last_seen").value_or(-1.0)) {
    entry["last_seen"] = last_seen;
    for (std::string_view key : keys) {
      const std::string name(key);
      // A key the newest edge lacks is set to null, so a value from an older edge does not linger.
      entry[name] = modifiers.is_object() && modifiers.contains(name) ? modifiers.at(name) : Json(nullptr);
    }
  }
}

Json member_list(std::map<std::string, Json> entries, const char* id_key) {
  std::vector<Json> list;
  for (auto& [key, entry] : entries) {
    entry[id_key] = key;
    list.push_back(std::move(entry));
  }
  // Most recent first. The entries arrive in key order and the sort is stable, so equal times stay
  // ordered by id.
  std::stable_sort(list.begin(), list.end(), [](const Json& x, const Json& y) {
    return number_of(x, "last_seen").value_or(0.0) > number_of(y, "last_seen").value_or(0.0);
  });
  return list;
}

Json library_summary(const Graph& graph) {
  Json summary = Json::object();
  summary["accounts"] = Json::array();
  summary["aliases"] = Json::array();
  summary["devices"] = Json::array();
  // These defaults stand when no library node exists, so the reply has the same four keys either
  // way.
  summary["library"] = nullptr;
  const auto list = primary_library_node(graph);
  if (list.empty()) return summary;

  if (const auto primary = graph.nodes.find(node_key(list.front().first)); primary != graph.nodes.end()) {
    const Json& metadata = primary->second.metadata;
    Json library = Json::object();
    const auto created_at = number_of(metadata, "created_at");
    library["created_at"] = created_at ? Json(*created_at) : Json(nullptr);
    const auto device = metadata.is_object() ? metadata.find("created_device") : metadata.end();
    library["created_device"] = metadata.is_object() && device != metadata.end() ? *device : Json(nullptr);
    library["id"] = strip_prefixes(list.front().first, "library_");
    const auto schema = metadata.is_object() ? metadata.find("schema") : metadata.end();
    // A schema that is missing, not an integer or above the int64 maximum is reported as 1.
    const bool integral =
        metadata.is_object() && schema != metadata.end() && schema->is_number_integer() &&
        (!schema->is_number_unsigned() ||
         schema->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    library["schema"] = integral ? schema->get<std::int64_t>() : 1;
    summary["library"] = std::move(library);
  }

  std::map<std::string, Json> devices;
  std::map<std::string, Json> accounts;
  // Aliases are walked as well as the primary, so a device linked to two library nodes ends up in
  // one entry with its rounds added.
  for (const auto& [library_name, sort_time] : list) {
    const std::string library_key = node_key(library_name);
    for (const Edge& edge : graph.edges) {
      if (!edge.modifiers.is_object() || node_key(edge.source) != library_key) continue;
      const auto role = edge.modifiers.find("role");
      if (role == edge.modifiers.end() || !role->is_string()) continue;
      if (role->get_ref<const std::string&>() == "used_on") {
        Json& entry = devices.try_emplace(strip_prefixes(edge.target, "device_"), Json::object()).first->second;
        merge_member_entry(entry, edge.modifiers, kDeviceKeys);
      } else if (role->get_ref<const std::string&>() == "synced_with") {
        Json& entry = accounts.try_emplace(strip_prefixes(edge.target, "account_"), Json::object()).first->second;
        merge_member_entry(entry, edge.modifiers, kAccountKeys);
      }
    }
  }
  summary["accounts"] = member_list(std::move(accounts), "uid");
  // Starts at 1 because the primary at index 0 is already reported as the library.
  for (std::size_t i = 1; i < list.size(); ++i) summary["aliases"].push_back(strip_prefixes(list[i].first, "library_"));
  summary["devices"] = member_list(std::move(devices), "id");
  return summary;
}

}  // namespace zeph
