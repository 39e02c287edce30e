// The library's identity inside its graph: library nodes, device and account members, summary.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "ingest/graph.h"

namespace zeph {

// Every library node with its sort time, earliest first; the first is the primary.
std::vector<std::pair<std::string, double>> primary_library_node(const Graph& graph);

// The primary library node's name, made first (with `created_device` from `device`) when none exists.
std::string ensure_library_node(Graph& graph, const Json& device);

// Replaces the role edge library -> member with one whose rounds is one higher.
void touch_member_node(Graph& graph, const std::string& library, const std::string& member,
                       const std::string& namespace_name, Json attributes, double now);

Json library_summary(const Graph& graph);

// Folds one role edge's modifiers into a member's entry.
void merge_member_entry(Json& entry, const Json& modifiers, const std::vector<std::string_view>& keys);

Json member_list(std::map<std::string, Json> entries, const char* id_key);

}  // namespace zeph
