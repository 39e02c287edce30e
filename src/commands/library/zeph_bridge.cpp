#include "commands/library/zeph_bridge.h"

#include <memory>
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
  return Result::good(ascii_compact_text(result.reply()));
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

// Load, ingest and reindex replies share the engine's document list of the library as it
// stands; its text (some 4 MB for 10,000 documents) is kept with it, so the next reply that
// holds the same list writes only its few other members.
class SharedMemberTexts {
 public:
  std::shared_ptr<const std::string> text_of(std::string_view key, const std::shared_ptr<const json>& value,
                                             const PortableEnv& env, const TextRewrite& expand) {
    {
      std::lock_guard guard(lock_);
      if (kept_.value == value && kept_.key == key && kept_.env == env && kept_.text) return kept_.text;
    }
    auto text = std::make_shared<const std::string>(compact_text(*value, expand));
    std::lock_guard guard(lock_);
    // Holding the value keeps it, and so its address, from being reused.
    kept_ = Kept{value, std::string(key), env, text};
    return text;
  }

 private:
  struct Kept {
    std::shared_ptr<const json> value;
    std::string key;
    PortableEnv env;
    std::shared_ptr<const std::string> text;
  };
  std::mutex lock_;
  Kept kept_;
};

SharedMemberTexts& shared_member_texts() {
  static SharedMemberTexts kept;
  return kept;
}

std::string expanded_reply_text(const zeph::OpResult& result, const PortableEnv& env, const TextRewrite& expand) {
  const std::string* key = result.shared_key();
  if (key == nullptr) return compact_text(result.reply(), expand);
  const auto member = shared_member_texts().text_of(*key, result.shared_value(), env, expand);
  return compact_text_with_member(result.others(), *key, *member, expand);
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
  const TextRewrite expand = portable_expansion(env.value());
  if (unchart_root) {
    const json& reply = result.reply();
    const auto root = reply.is_object() ? reply.find("root") : reply.end();
    if (root != reply.end() && !root->is_null()) forget_unchart_root(library_file, *unchart_root);
  }
  if (op == "viz") {
    if (const std::string* page = text_member(result.reply(), "html")) {
      expand_page_references(expand(*page).value_or(*page), env.value());
    }
  }
  return Result::good(expanded_reply_text(result, env.value(), expand));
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
  if (expanded != page.bytes) commands::replace_private_file(page_path, expanded);
}

}  // namespace kova::library
