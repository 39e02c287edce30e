// locate_root: where a moved root folder went, judged by relative paths, fingerprints and ids.
#include <dirent.h>
#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "base/file_io.h"
#include "doc/analysis.h"
#include "ingest/library_file.h"
#include "ops/fingerprints.h"
#include "ops/operations.h"
#include "ops/root_files.h"
#include "portable/portable_path.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// Finds where a root folder went by measuring how many of its known documents turn up in another
// folder. op_locate_root turns the graph's documents under the old root into RootDocKeys, then has
// score_candidate_root compare them with the files on disk. A request that names a candidate gets
// the score of that folder alone; otherwise the folders beside the old root are scored and those
// that reach the threshold are listed. The graph is only read, so the caller has to act on the
// answer.
constexpr std::size_t kMaxFilesForIds = 4000;
constexpr double kMatchThreshold = 0.9;

// What a document can be recognised by after a move. rel_path has no leading slash, and a key left
// empty simply cannot match.
struct RootDocKeys {
  std::string rel_path;
  std::optional<std::string> fingerprint;
  std::optional<std::string> kova_id;
};

// Ids from the graph and from files both pass through here, so their case does not matter. Bytes
// outside a to z stay as they are, which keeps UTF-8 text intact.
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Gives nothing for a node without a text path or outside the root. The prefix ends in a slash, so
// "/a/notes/" turns "/a/notes/x/y.md" into "x/y.md" but does not take in "/a/notes2/y.md".
std::optional<RootDocKeys> docs_under_root(const std::string& prefix, const FingerprintMap& fingerprints,
                                           const Json& attributes) {
  if (!attributes.is_object()) return std::nullopt;
  const auto path = attributes.find("path");
  if (path == attributes.end() || !path->is_string()) return std::nullopt;
  const std::string& text = path->get_ref<const std::string&>();
  if (!text.starts_with(prefix)) return std::nullopt;
  RootDocKeys keys{text.substr(prefix.size()), std::nullopt, std::nullopt};
  if (const auto stored = fingerprints.find(text); stored != fingerprints.end())
    keys.fingerprint = std::string(without_ingest_prefix(stored->second));
  if (const auto id = attributes.find("kova_id"); id != attributes.end() && id->is_string())
    keys.kova_id = upper_ascii(id->get<std::string>());
  return keys;
}

// The share of docs found in the folder, from 0 to 1. Path, fingerprint and id are alternatives: a
// renamed file can still match by id, an edited one by path.
double score_candidate_root(const std::vector<RootDocKeys>& docs, const std::string& folder) {
  // The check for empty docs also guards the division at the end.
  if (!kova::text::is_valid_utf8(folder) || folder.find('\0') != std::string::npos || docs.empty()) return 0.0;
  std::vector<std::string> files;
  collect_markdown_files(folder, files);
  const std::size_t folder_length = folder.size();
  std::unordered_set<std::string> paths;
  std::unordered_set<std::string> fingerprints;
  std::unordered_set<std::string> ids;
  // Ids require reading whole files, so a folder with more than 4000 of them is judged by paths
  // and fingerprints alone.
  const bool read_ids = files.size() <= kMaxFilesForIds;
  for (const std::string& file : files) {
    // The min keeps substr from throwing should a listed path be shorter than the folder's.
    std::string_view below = std::string_view(file).substr(std::min(folder_length, file.size()));
    while (!below.empty() && (below.front() == '/' || below.front() == '\\')) below.remove_prefix(1);
    std::string relative(below);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    paths.insert(std::move(relative));
    if (const auto info = file_status(file)) fingerprints.insert(file_fingerprint(*info));
    if (!read_ids) continue;
    const auto text = read_whole_file(file);
    if (!text || !kova::text::is_valid_utf8(*text)) continue;
    if (const auto id = front_matter_id(*text)) ids.insert(upper_ascii(*id));
  }
  std::size_t matched = 0;
  for (const RootDocKeys& doc : docs) {
    // A document counts once however many of its keys match, so the ratio cannot exceed 1. Nine of
    // ten documents found gives 0.9.
    if (paths.contains(doc.rel_path) || (doc.fingerprint && fingerprints.contains(*doc.fingerprint)) ||
        (doc.kova_id && ids.contains(*doc.kova_id)))
      ++matched;
  }
  return static_cast<double>(matched) / static_cast<double>(docs.size());
}

Json locate_reply(double ratio, std::vector<std::string> matches) {
  Json reply = Json::object();
  reply["matches"] = std::move(matches);
  reply["ratio"] = ratio;
  return reply;
}

}  // namespace

OpResult op_locate_root(const std::string& library_file, const Json& request) {
  // Trailing slashes go so that the prefix built below ends in exactly one. A root of "/" alone
  // becomes empty and is refused.
  std::string root = text_member(request, "root");
  while (root.ends_with('/')) root.pop_back();
  if (root.empty()) return OpResult::failure("locate_root: missing root");
  auto loaded = load_graph(library_file);
  if (!loaded.ok()) return OpResult::failure(loaded.error());

  const std::string prefix = root + "/";
  const FingerprintMap fingerprints = read_fingerprints(library_file);
  std::vector<RootDocKeys> docs;
  for (const auto& [key, node] : loaded.value().nodes) {
    if (!key.starts_with("doc_")) continue;
    if (auto keys = docs_under_root(prefix, fingerprints, node.metadata)) docs.push_back(std::move(*keys));
  }
  // Without known documents there is nothing to recognise a folder by, so no folder is scanned.
  if (docs.empty()) return OpResult::success(locate_reply(0.0, {}));

  // A named candidate is not held to the threshold: its score comes back as the ratio and matches
  // stays empty.
  if (const Json* candidate = member(request, "candidate"); candidate != nullptr && candidate->is_string()) {
    const std::string folder = resolve_stored_path(candidate->get_ref<const std::string&>());
    return OpResult::success(locate_reply(score_candidate_root(docs, folder), {}));
  }

  const std::filesystem::path old(resolve_stored_path(root));
  // A path that is its own parent, such as "/", has no siblings to search.
  if (!old.has_parent_path() || old.parent_path() == old) return OpResult::success(locate_reply(0.0, {}));
  const std::filesystem::path parent = old.parent_path();
  DIR* directory = ::opendir(parent.c_str());
  if (directory == nullptr) return OpResult::success(locate_reply(0.0, {}));
  double best = 0.0;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::filesystem::path sibling = parent / std::string(name);
    const auto info = file_status(sibling.string());
    if (!info || !S_ISDIR(info->st_mode)) continue;
    // The old root may still exist and would match itself. The comparison is by text only and
    // follows no links.
    if (sibling.lexically_normal() == old.lexically_normal()) continue;
    const double score = score_candidate_root(docs, sibling.string());
    // The threshold itself is enough: 9 of 10 passes, 8 of 9 (about 0.89) does not.
    if (score >= kMatchThreshold && kova::text::is_valid_utf8(sibling.string())) matches.push_back(sibling.string());
    // The best score is kept even below the threshold, so a reply can carry a ratio of 0.6 with no
    // matches.
    if (score > best) best = score;
  }
  ::closedir(directory);
  return OpResult::success(locate_reply(best, std::move(matches)));
}

}  // namespace zeph
