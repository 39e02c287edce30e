#include "commands/library/zeph_bridge.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

// The engine's own path conversions, so stored paths read back exactly as it writes them.
#include "zeph/portable.h"

#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "commands/library/json_text.h"
#include "commands/library/library_location.h"
#include "commands/library/portable_migration.h"
#include "commands/library/python_engine.h"
#include "log/log.h"
#include "text/utf8.h"

namespace kova::library {
namespace {

using nlohmann::json;
using Result = Fallible<std::string>;

const std::string* text_member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

Fallible<json> working_request(const std::optional<std::string>& request) {
  if (!request || text::trim_white_space(*request).empty()) return Fallible<json>::good(json::object());
  auto parsed = parse_json_text(*request);
  if (!parsed.ok()) return Fallible<json>::bad("zeph native: bad request json: " + parsed.error());
  return parsed;
}

Result reply_text(const zeph::OpResult& result) {
  if (!result.ok()) return Result::bad(result.error());
  return Result::good(compact_text(result.reply()));
}

// Steps before the engine runs, under the environment lock: the ingest root gets its name,
// and the library's first request of the run migrates its absolute roots.
Fallible<PortableEnv> prepare_env(const std::string& library_file, std::string_view op, const json& request,
                                  const Engine& engine) {
  const auto guard = lock_portable_envs();
  PortableEnv env = load_portable_env(library_file);
  if (const std::string* root = op == "ingest" ? text_member(request, "root") : nullptr;
      root && !root->starts_with("zeph://")) {
    env[derive_root_name(env, *root)] = trim_folder(*root);
    if (auto error = save_portable_env(library_file, env)) {
      return Fallible<PortableEnv>::bad(
          fmt::format("zeph bridge: cannot save root names to {}: {}", env_file_path(library_file), *error));
    }
  }
  if (claim_migration(library_file)) migrate_absolute_roots(library_file, env, engine);
  return Fallible<PortableEnv>::good(std::move(env));
}

void forget_unchart_root(const std::string& library_file, const std::string& root) {
  const auto guard = lock_portable_envs();
  PortableEnv env = load_portable_env(library_file);
  forget_env_root(env, trim_folder(root));
  if (auto error = save_portable_env(library_file, env)) {
    log::write(log::Level::warn, "zeph",
               fmt::format("unchart: could not forget {} in {}: {}", root, env_file_path(library_file), *error));
  }
}

// Every "zeph://<root id>" reference in a text of a reply becomes the root's folder.
TextRewrite portable_expansion(const PortableEnv& env) {
  return [expand = zeph::PortableExpansion(env)](const std::string& text) { return expand(text); };
}

// The engine answers `load`, and a reindex that finds nothing to do, with the same shared reply
// until the library changes; its text (some 4 MB for 10,000 documents) is kept with it, one per
// operation, so a repeated call writes nothing again.
class SharedReplyTexts {
 public:
  static bool kept_for(std::string_view op) { return op == "load" || op == "reindex"; }

  std::string text_of(std::string_view op, const zeph::OpResult& result, const PortableEnv& env,
                      const TextRewrite& expand) {
    {
      std::lock_guard guard(lock_);
      const auto found = kept_.find(op);
      if (found != kept_.end() && &found->second.reply.reply() == &result.reply() && found->second.env == env)
        return found->second.text;
    }
    std::string text = compact_text(result.reply(), expand);
    std::lock_guard guard(lock_);
    // Holding the result keeps the reply, and so its address, from being reused.
    kept_.insert_or_assign(std::string(op), Kept{result, env, text});
    return text;
  }

 private:
  struct Kept {
    zeph::OpResult reply;
    PortableEnv env;
    std::string text;
  };
  std::mutex lock_;
  std::map<std::string, Kept, std::less<>> kept_;
};

SharedReplyTexts& shared_reply_texts() {
  static SharedReplyTexts kept;
  return kept;
}

Result default_library_road(const std::string& library_file, std::string_view op, json request, const Engine& engine) {
  if (!request.is_object()) return Result::bad("zeph native: bad request json: the request is not a JSON object");
  auto env = prepare_env(library_file, op, request, engine);
  if (!env.ok()) return Result::bad(env.error());

  std::optional<std::string> unchart_root;
  if (op == "unchart") {
    if (const std::string* root = text_member(request, "root")) unchart_root = *root;
  }
  // The merge opens its incoming library as a plain file, wherever that file lies.
  std::optional<json> incoming;
  if (op == "merge" && request.contains("incoming")) incoming = request["incoming"];
  zeph::make_portable_json(request, env.value());
  if (incoming) request["incoming"] = *incoming;
  request["env"] = portable_env_json(env.value());

  const zeph::OpResult result = engine(op, library_file, request);
  if (!result.ok()) return Result::bad(result.error());
  // The reply is the engine's own (possibly cached) value: it is read, never copied or changed.
  const json& reply = result.reply();
  const TextRewrite expand = portable_expansion(env.value());

  if (unchart_root && reply.is_object()) {
    const auto root = reply.find("root");
    if (root != reply.end() && !root->is_null()) forget_unchart_root(library_file, *unchart_root);
  }
  if (op == "viz") {
    if (const std::string* page = text_member(reply, "html")) {
      expand_page_references(expand(*page).value_or(*page), env.value());
    }
  }
  if (SharedReplyTexts::kept_for(op))
    return Result::good(shared_reply_texts().text_of(op, result, env.value(), expand));
  return Result::good(compact_text(reply, expand));
}

}  // namespace

const Engine& builtin_engine() {
  static const Engine engine = [](std::string_view op, const std::string& library_file, const json& request) {
    return zeph::native_dispatch(op, library_file, request);
  };
  return engine;
}

Result zeph_bridge(std::string_view library_id, std::string_view op, const std::optional<std::string>& request,
                   const Engine& engine) {
  const auto library_file = library_file_path(library_id);
  if (!library_file.ok()) return library_file;
  if (python_engine_selected()) return run_python_engine(library_file.value(), op, request);
  auto parsed = working_request(request);
  if (!parsed.ok()) return Result::bad(parsed.error());
  if (!is_default_library(library_id)) return reply_text(engine(op, library_file.value(), parsed.value()));
  if (parsed.value().is_null()) parsed.value() = json::object();
  return default_library_road(library_file.value(), op, std::move(parsed.value()), engine);
}

void expand_page_references(const std::string& page_path, const PortableEnv& env) {
  const commands::FileBytes page = commands::read_whole_file(page_path);
  if (page.error) return;
  const std::string expanded = zeph::expand_page_paths(page.bytes, env);
  if (expanded != page.bytes) commands::replace_file(page_path, expanded);
}

}  // namespace kova::library
