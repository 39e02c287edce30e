/*
 * Turns the facts of one document into statements in the graph's text notation, parses them and
 * applies them. document_statements does the building without touching a graph, so it can run
 * ahead; apply_document then changes the graph, attributes first and edges after. A head statement
 * from the node to itself carries the attributes, and separate relation statements link the node
 * to its folder, tags and category. The user's overrides travel along as attributes of the node,
 * and user_overrides reads them back so that they can be given to the next ingest. Values are
 * sanitized and names are slugs, because both are placed inside the notation.
 */
#include "doc/doc_statements.h"

#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "doc/analysis.h"
#include "ingest/names.h"
#include "runel/statement.h"

namespace zeph {

namespace {

// Shared by user_overrides, which collects these keys, and head_statement, which writes them in
// this order. A key added here is therefore both carried and written, but it gets no edges unless
// document_statements handles it.
constexpr std::array<const char*, 5> kOverrideKeys = {"user_tags", "user_untags", "user_category", "user_confidence",
                                                      "user_aliases"};

bool is_drive(std::string_view component) {
  return component.size() == 2 && component[1] == ':' &&
         ((component[0] >= 'a' && component[0] <= 'z') || (component[0] >= 'A' && component[0] <= 'Z'));
}

// The last meaningful component with '/' and '\' as separators; empty for "..", a drive or a root.
std::string_view last_component(std::string_view path) {
  // Empty parts and "." are skipped, so "notes/sub/./" leaves "notes" and "sub" and gives "sub".
  // The views point into the caller's path and live only as long as it does.
  std::vector<std::string_view> components;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t separator = rest.find_first_of("/\\");
    const std::string_view part = rest.substr(0, separator);
    if (!part.empty() && part != ".") components.push_back(part);
    if (separator == std::string_view::npos) break;
    rest.remove_prefix(separator + 1);
  }
  if (components.empty() || components.back() == "..") return {};
  // With two leading separators the first two components are server and share, which form the
  // root: "\\server\share" gives nothing, while "\\server\share\a.md" gives "a.md".
  const bool unc = path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\');
  if (unc && components.size() <= 2) return {};
  // The drive must also open the path: "C:\" is a root and gives nothing, but in "./C:" the same
  // two characters are an ordinary name.
  if (components.size() == 1 && is_drive(components.front()) && path.starts_with(components.front())) return {};
  return components.back();
}

// A carried value as statement text: texts as they are, numbers (a stored confidence) in JSON form.
std::optional<std::string> override_text(const Json& overrides, const char* key) {
  const auto it = overrides.find(key);
  if (it == overrides.end()) return std::nullopt;
  std::string text;
  if (it->is_string()) {
    text = it->get<std::string>();
  } else if (it->is_number()) {
    text = value_text(*it);
  }
  // Empty text and values of other JSON types count as absent, so no empty attribute is written
  // for them.
  if (text.empty()) return std::nullopt;
  return text;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  return fmt::format("{}", fmt::join(items, separator));
}

std::string head_statement(const std::string& doc, std::string_view stored_path, const DocFacts& facts,
                           const std::optional<Json>& overrides) {
  // The document name goes in unsanitized because doc_node_name builds it from a slug and a hash;
  // path and title may hold quotes or brackets that would break the notation.
  std::string statement =
      fmt::format(R"([{0}] -> [{0}] ::mod(action="intrinsic_properties", path="{1}", title="{2}", rule="definitional")",
                  doc, sanitize_value(stored_path), sanitize_value(facts.title));
  const auto piece = [&](std::string_view key, std::string_view value) {
    statement += fmt::format(R"(, {}="{}")", key, sanitize_value(value));
  };
  // The document's tags are written in full, even those listed in user_untags, which only suppress
  // edges. Empty facts write no key at all.
  if (!facts.tags.empty()) piece("tags", joined(facts.tags, ", "));
  if (facts.category) piece("category", *facts.category);
  if (facts.kova_id) piece("kova_id", *facts.kova_id);
  if (!facts.headings.empty()) {
    std::vector<std::string> headings;
    // The level is written back as marks: level 2 with "Setup steps" becomes "## Setup steps".
    for (const DocHeading& heading : facts.headings)
      headings.push_back(std::string(static_cast<std::size_t>(heading.level), '#') + " " + heading.text);
    piece("headings", joined(headings, " | "));
  }
  if (!facts.links.empty()) piece("links", joined(facts.links, " | "));
  if (overrides && overrides->is_object()) {
    for (const char* key : kOverrideKeys) {
      if (auto value = override_text(*overrides, key)) piece(key, *value);
    }
  }
  statement += ")";
  return statement;
}

// The target and modifiers enter the notation as they are, so callers must pass a slugged target
// and well-formed modifiers.
void add_relation(DocumentStatements& statements, std::string_view target, std::string_view modifiers) {
  for (Statement& statement :
       parse_statements(fmt::format("[{}] -> [{}] ::mod({})", statements.doc, target, modifiers)))
    statements.relations.push_back(std::move(statement));
}

}  // namespace

// The hash covers the whole path, which keeps files of the same name in different folders apart.
// It also means that another spelling of the same path gives another node.
std::string doc_node_name(std::string_view stored_path) {
  return fmt::format("doc_{}_{}", slugify(last_component(stored_path)), short_hash(stored_path));
}

Json user_overrides(const Json& attributes) {
  Json overrides = Json::object();
  if (!attributes.is_object()) return overrides;
  for (const char* key : kOverrideKeys) {
    if (const auto it = attributes.find(key); it != attributes.end()) overrides[key] = *it;
  }
  return overrides;
}

void ingest_document(Graph& graph, std::string_view stored_path, const std::optional<Json>& overrides) {
  ingest_document(graph, stored_path, analyse_document(stored_path), overrides);
}

// False guarantees the same statements as without overrides. True is the cautious answer: an
// object with only unknown keys gives it too.
bool changes_statements(const std::optional<Json>& overrides) {
  return overrides && overrides->is_object() && !overrides->empty();
}

DocumentStatements document_statements(std::string_view stored_path, const DocFacts& facts,
                                       const std::optional<Json>& overrides) {
  DocumentStatements statements;
  statements.doc = doc_node_name(stored_path);
  const std::string& doc = statements.doc;
  statements.head = parse_statements(head_statement(doc, stored_path, facts, overrides));

  add_relation(statements, "folder_" + slugify(path_folder(stored_path)), R"(action="located_in")");
  std::unordered_set<std::string> removed;
  const Json no_overrides = Json::object();
  // Both branches are named objects, so this binds a reference without copying; the empty object
  // needs its own variable to stay alive as long as the reference.
  const Json& given = overrides && overrides->is_object() ? *overrides : no_overrides;
  if (const auto it = given.find("user_untags"); it != given.end() && it->is_string()) {
    // Removal compares the exact tag text before it is slugged, so an untag of "Garden" leaves
    // "garden" in place.
    for (std::string& tag : collect_tag_list(it->get_ref<const std::string&>())) removed.insert(std::move(tag));
  }
  for (const std::string& tag : facts.tags) {
    if (!removed.contains(tag)) add_relation(statements, "tag_" + slugify(tag), R"(action="tagged")");
  }
  // These come after the document's tags so that where both meet in one edge, the user's mark is
  // the one that remains. They are not filtered by user_untags.
  if (const auto it = given.find("user_tags"); it != given.end() && it->is_string()) {
    for (const std::string& tag : collect_tag_list(it->get_ref<const std::string&>()))
      add_relation(statements, "tag_" + slugify(tag), R"(action="tagged", source="user")");
  }
  // Only the document's own category makes an edge; user_category stays an attribute.
  if (facts.category) add_relation(statements, "cat_" + slugify(*facts.category), R"(action="categorized")");
  return statements;
}

void apply_document(Graph& graph, std::string_view stored_path, DocumentStatements statements) {
  for (Statement& statement : statements.head) apply_statement(graph, std::move(statement), 0.0);
  // The head statement carries a sanitized path, in which quotes and brackets are changed. The
  // exact one is set afterwards, since the head would otherwise overwrite it.
  ensure_node(graph, statements.doc).metadata["path"] = std::string(stored_path);
  for (Statement& statement : statements.relations) apply_statement(graph, std::move(statement), now_secs());
}

void ingest_document(Graph& graph, std::string_view stored_path, const DocFacts& facts,
                     const std::optional<Json>& overrides) {
  apply_document(graph, stored_path, document_statements(stored_path, facts, overrides));
}

std::vector<DocLinkSource> doc_link_sources(const Graph& graph, const std::set<std::string>* only) {
  std::vector<DocLinkSource> sources;
  for (const auto& [key, node] : graph.nodes) {
    if (!key.starts_with("doc_") || !node.metadata.is_object() || !node.metadata.contains("path")) continue;
    if (only != nullptr && !only->contains(key)) continue;
    DocLinkSource source{key, std::nullopt};
    // A node whose links are missing or not text is still listed, with no links.
    if (const auto it = node.metadata.find("links"); it != node.metadata.end() && it->is_string())
      source.links = it->get<std::string>();
    sources.push_back(std::move(source));
  }
  return sources;
}

}  // namespace zeph
