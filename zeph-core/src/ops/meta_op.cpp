// meta: the user's tags, category, aliases and confidence on top of what a document says.
#include <algorithm>

#include <fmt/format.h>

#include "ingest/library_file.h"
#include "ingest/names.h"
#include "links/link_index.h"
#include "ops/doc_lookup.h"
#include "ops/docs_list.h"
#include "ops/operations.h"
#include "runel/statement.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// Trimmed, non-empty texts of an array member; nothing for any other value.
std::vector<std::string> request_texts(const Json& request, const char* key) {
  std::vector<std::string> texts;
  const Json* list = member(request, key);
  if (list == nullptr || !list->is_array()) return texts;
  for (const Json& item : *list) {
    if (!item.is_string()) continue;
    // Trimming comes before the test, so a text of white space alone is dropped. Order and repeats
    // are kept.
    const std::string_view text = kova::text::trim_white_space(item.get_ref<const std::string&>());
    if (!text.empty()) texts.emplace_back(text);
  }
  return texts;
}

// Compares exactly, so tags that differ in case are different tags; aliases use the comparison
// below instead.
bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Folds only A to Z, so "Note" equals "NOTE" but accented letters must match byte for byte. The
// length test keeps the index within both texts.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  return fmt::format("{}", fmt::join(items, separator));
}

// Builds the edge as a statement, so for "doc_a" and "tag_x" with "tagged" it applies [doc_a] ->
// [tag_x] ::mod(action="tagged", source="user"). The source modifier marks the edge as the user's.
void apply_user_edge(Graph& graph, const std::string& doc, std::string_view target, std::string_view action) {
  apply_statements(graph, fmt::format(R"([{}] -> [{}] ::mod(action="{}", source="user"))", doc, target, action),
                   now_secs());
}

// The stored text of a confidence, or nothing when the key is to be removed.
std::optional<std::string> confidence_text(const Json& value) {
  // Null and the empty string both ask for removal. Other values that are not strings, such as
  // numbers, are stored as their JSON text.
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return text;
  }
  return compact_json(value);
}

}  // namespace

// Changes the graph in memory in two steps, first the edges and then the document's metadata, and
// saves once at the end. The metadata must agree with the edges, since it records which tags and
// category are the user's.
OpResult op_meta(const std::string& library_file, const Json& request) {
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());
  Graph& graph = loaded.value();
  const std::string path = text_member(request, "path");
  const auto found = find_doc_by_path(graph, path);
  Json reply = Json::object();
  // An unknown path is a normal reply with a null doc, and nothing is saved.
  if (!found) {
    reply["doc"] = nullptr;
    return OpResult::success(std::move(reply));
  }
  const std::string doc = *found;
  // A copy, so the old values can still be read while the edge calls below change the graph.
  const Json before = graph.nodes.at(node_key(doc)).metadata;
  const std::vector<std::string> own_tags = collect_tag_list(node_attr_str(before, "tags"));
  std::vector<std::string> user_tags = collect_tag_list(node_attr_str(before, "user_tags"));
  std::vector<std::string> untags = collect_tag_list(node_attr_str(before, "user_untags"));

  for (const std::string& tag : request_texts(request, "add_tags")) {
    // Adding a tag takes back an earlier removal. It joins user_tags only if the document lacks
    // it: with own tag "a", adding "a" and "b" stores just "b".
    std::erase(untags, tag);
    if (!contains(own_tags, tag) && !contains(user_tags, tag)) user_tags.push_back(tag);
    apply_user_edge(graph, doc, "tag_" + slugify(tag), "tagged");
  }
  for (const std::string& tag : request_texts(request, "remove_tags")) {
    std::erase(user_tags, tag);
    // A tag from the document itself cannot be deleted there, so it is noted in untags; a tag only
    // the user gave just disappears. Removals run after additions, so a tag in both lists ends up
    // removed.
    if (contains(own_tags, tag) && !contains(untags, tag)) untags.push_back(tag);
    remove_edge(graph, doc, "tag_" + slugify(tag));
  }

  std::optional<std::string> new_category;
  if (const Json* category = member(request, "category")) {
    // A value that is not a string counts as empty, which clears the user's category.
    new_category =
        category->is_string() ? std::string(kova::text::trim_white_space(category->get_ref<const std::string&>())) : "";
    std::string old_category = node_attr_str(before, "user_category");
    // The user's category takes precedence over the document's own, so that is the edge to take
    // away. Removing comes before adding, so setting the same category again leaves its edge in
    // place.
    if (old_category.empty()) old_category = node_attr_str(before, "category");
    if (!old_category.empty()) remove_edge(graph, doc, "cat_" + slugify(old_category));
    if (!new_category->empty()) apply_user_edge(graph, doc, "cat_" + slugify(*new_category), "categorized");
  }

  std::optional<std::vector<std::string>> aliases;
  // Without either member aliases stays unset, which leaves the stored aliases alone and skips
  // resolving the links below.
  if (member(request, "add_aliases") != nullptr || member(request, "remove_aliases") != nullptr) {
    aliases = split_pipe_list(node_attr_str(before, "user_aliases"));
    for (const std::string& alias : request_texts(request, "add_aliases")) {
      const bool known = std::any_of(aliases->begin(), aliases->end(),
                                     [&](const std::string& held) { return equal_ignoring_ascii_case(held, alias); });
      // The spelling held first stays: with "Note" stored, adding "NOTE" changes nothing.
      if (!known) aliases->push_back(alias);
    }
    for (const std::string& alias : request_texts(request, "remove_aliases"))
      std::erase_if(*aliases, [&](const std::string& held) { return equal_ignoring_ascii_case(held, alias); });
  }

  // Looked up only now, after the edge changes, and not held as a reference across them.
  Json& metadata = graph.nodes.at(node_key(doc)).metadata;
  // The tag lists are written even when empty, whereas an empty alias list removes its key.
  metadata["user_tags"] = joined(user_tags, ", ");
  metadata["user_untags"] = joined(untags, ", ");
  if (aliases) {
    if (aliases->empty()) {
      metadata.erase("user_aliases");
    } else {
      metadata["user_aliases"] = joined(*aliases, " | ");
    }
  }
  // An emptied category is stored as an empty text, so the key remains.
  if (new_category) metadata["user_category"] = *new_category;
  if (const Json* confidence = member(request, "confidence")) {
    if (auto text = confidence_text(*confidence)) {
      metadata["user_confidence"] = std::move(*text);
    } else {
      metadata.erase("user_confidence");
    }
  }

  // A new or lost alias can change which document another document's link reaches.
  if (aliases) resolve_links(graph);
  // Saving follows resolve_links, so the file holds the links as the new aliases make them.
  if (auto saved = save_graph(graph, library_file); !saved.ok()) return OpResult::failure(saved.error());

  reply["doc"] = nullptr;
  // The entry is built from the changed graph, so the caller sees the result of its request. If no
  // entry has the requested path, doc stays null although the change was saved.
  for (Json& entry : docs_list(graph)) {
    if (entry["path"] == path) {
      reply["doc"] = std::move(entry);
      break;
    }
  }
  return OpResult::success(std::move(reply));
}

}  // namespace zeph
