// One document into the graph: its DocNode with attributes, and its folder, tag and category edges.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "doc/analysis.h"
#include "ingest/graph.h"
#include "runel/statement.h"

namespace zeph {

// "doc_" + slug of the last path component (extension included) + "_" + short hash of the path.
std::string doc_node_name(std::string_view stored_path);

// The five user_ attributes that the node holds, whatever their JSON type.
Json user_overrides(const Json& attributes);

// Analyses the document and applies its statements; never fails.
void ingest_document(Graph& graph, std::string_view stored_path, const std::optional<Json>& overrides = {});

// The same with the document's facts already worked out (analyse_document of the path).
void ingest_document(Graph& graph, std::string_view stored_path, const DocFacts& facts,
                     const std::optional<Json>& overrides);

// What ingest_document applies, parsed apart from the graph so that it can be made ahead.
struct DocumentStatements {
  std::string doc;                   // the DocNode's name
  std::vector<Statement> head;       // its attributes, applied first
  std::vector<Statement> relations;  // folder, tag and category edges, each stamped when applied
};

DocumentStatements document_statements(std::string_view stored_path, const DocFacts& facts,
                                       const std::optional<Json>& overrides);

// Whether these overrides give other statements than none at all.
bool changes_statements(const std::optional<Json>& overrides);

void apply_document(Graph& graph, std::string_view stored_path, DocumentStatements statements);

struct DocLinkSource {
  std::string node_key;
  std::optional<std::string> links;
};

// Every "doc_" node with a path attribute, in key order (only those in `only` when given).
std::vector<DocLinkSource> doc_link_sources(const Graph& graph, const std::set<std::string>* only = nullptr);

}  // namespace zeph
