#include "commands/library/portable_migration.h"

#include <mutex>
#include <set>

#include <fmt/format.h>

#include "commands/library/json_text.h"
#include "commands/library/roots_file.h"
#include "log/log.h"

namespace kova::library {

// Insertion reports false for a path already in the set. A claim is not given back, so a failed
// migration is not claimed again in this process.
bool claim_migration(const std::string& library_file) {
  static std::mutex mutex;
  static std::set<std::string> migrated;
  std::lock_guard guard(mutex);
  return migrated.insert(library_file).second;
}

void migrate_absolute_roots(const std::string& library_file, PortableEnv& env, const Engine& engine) {
  const auto roots = read_roots_file(library_file);
  if (!roots) return;
  nlohmann::json mapping = nlohmann::json::array();
  // Names are chosen against this growing copy, so "/a/Notes" and "/b/Notes" become "Notes" and
  // "Notes-2".
  PortableEnv named = env;
  for (const std::string& root : *roots) {
    if (root.starts_with("zeph://")) continue;
    const std::string name = derive_root_name(named, root);
    named[name] = trim_folder(root);
    // The mapping keeps the root exactly as listed, with any trailing separator, while the
    // environment stores it trimmed.
    mapping.push_back({{"from", root}, {"to", "zeph://" + name}});
  }
  if (mapping.empty()) return;
  // Without the names on disk the rewritten references could not be resolved again.
  if (auto error = save_portable_env(library_file, named)) {
    log::write(log::Level::error, "zeph", fmt::format("portable-path migration FAILED: {}", *error));
    return;
  }
  env = std::move(named);
  const zeph::OpResult result =
      engine("migrate", library_file, nlohmann::json{{"mapping", mapping}, {"env", portable_env_json(env)}});
  if (result.ok()) {
    log::write(log::Level::info, "zeph", fmt::format("portable-path migration: {}", compact_text(result.reply())));
  } else {
    // The names saved above stay on disk and in the caller's map even when the rewrite fails.
    log::write(log::Level::error, "zeph", fmt::format("portable-path migration FAILED: {}", result.error()));
  }
}

}  // namespace kova::library
