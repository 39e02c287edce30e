// The runel notation: "[source] -> [target] ::mod(key="value", ...)", one statement a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_text.h"
#include "ingest/graph.h"

namespace zeph {

struct Statement {
  std::string source;
  std::string target;
  std::optional<std::string> source_namespace;
  std::optional<std::string> target_namespace;
  Json modifiers = Json::object();
};

// "ns:name" splits at the first ':'; without one there is no namespace. Neither part is trimmed.
std::pair<std::optional<std::string>, std::string> split_node_ref(std::string_view bracket_text);

// Every line that holds a relation, in text order; other lines are skipped.
std::vector<Statement> parse_statements(std::string_view text);

// One parsed statement into the graph; `created_at` stamps a new edge.
void apply_statement(Graph& graph, Statement statement, double created_at);

// Parses every statement, then applies them in order; `created_at` stamps every new edge.
void apply_statements(Graph& graph, std::string_view text, double created_at);

// Makes a text safe between the double quotes of a modifier value.
std::string sanitize_value(std::string_view text);

}  // namespace zeph
