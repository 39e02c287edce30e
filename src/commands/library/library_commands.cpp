/*
 * Drives the engine-backed commands from one constexpr table, whose rows give the engine
 * operation, the library choice, the request builder and an optional task word.
 * engine_command_body finds the row by name and returns a closure over it and the bridge. When
 * called, the closure builds the request first, so a refusal is answered before the bridge is
 * touched; otherwise the bridge's reply or error becomes the answer. Rows with a task word also
 * have exceptions turned into error answers.
 */
#include "commands/library/library_commands.h"

#include <array>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

#include "commands/library/library_requests.h"
#include "commands/library/zeph_bridge.h"

namespace kova::library {
namespace {

// A request text, none, or the command's own refusal.
using RequestBuilder = Fallible<std::optional<std::string>> (*)(const Args&);
using Request = Fallible<std::optional<std::string>>;

Request none(const Args&) { return Request::good(std::nullopt); }

// Lifts a builder that cannot refuse into the table's signature. The builder is a template
// argument and needs no capture, so the result is still a plain function pointer.
template <std::string (*Build)(const Args&)>
Request built(const Args& args) {
  return Request::good(Build(args));
}

// Passes the text on as received, without parsing it, so even its outer blanks reach the bridge.
Request req_text(const Args& args) { return Request::good(args.text("req")); }

Request touch_request(const Args& args) {
  auto request = library_touch_request(args.text("req"));
  if (!request.ok()) return Request::bad(request.error());
  return Request::good(std::move(request.value()));
}

struct EngineCommand {
  std::string_view name;
  std::string_view op;
  std::string_view task_word;  // empty: the bridge runs directly in the command's task
  bool takes_lib;              // the `lib` argument picks the library, else "zeph"
  RequestBuilder request;
};

// The size must match the rows: a larger number would leave value-initialized rows whose request
// pointer is null.
constexpr std::array<EngineCommand, 16> kCommands = {{
    {"zeph_persist_load", "load", "", true, none},
    {"zeph_roots", "roots", "", false, none},
    {"zeph_protected", "protected", "", false, none},
    {"zeph_resolve_links", "resolve", "", false, built<resolve_request>},
    {"zeph_persist_aliases", "aliases", "", false, built<aliases_request>},
    {"zeph_library", "library", "", false, built<library_request>},
    {"zeph_concepts", "concepts", "concepts", false, none},
    {"zeph_library_touch", "library_touch", "library_touch", false, touch_request},
    {"zeph_tension", "tension", "tension", false, req_text},
    {"zeph_persist_merge", "merge", "merge", false, built<merge_request>},
    {"zeph_persist_ingest", "ingest", "ingest", true, built<ingest_request>},
    {"zeph_persist_meta", "meta", "meta", false, built<meta_request>},
    {"zeph_persist_remove", "remove", "remove", true, built<paths_request>},
    {"zeph_unchart_root", "unchart", "unchart", true, built<unchart_request>},
    {"zeph_persist_reindex", "reindex", "reindex", true, none},
    {"zeph_locate_root", "locate_root", "locate_root", false, built<locate_root_request>},
}};

shell::Answer run_engine_command(const EngineCommand& command, const Args& args, const Bridge& bridge) {
  const Request request = command.request(args);
  if (!request.ok()) return fail(request.error());
  // value_or replaces only a missing `lib`: an empty one goes to the bridge as "", not as "zeph".
  BridgeCall call{command.takes_lib ? args.optional_text("lib").value_or("zeph") : "zeph", std::string(command.op),
                  request.value()};
  // Without a task word nothing is caught here, so an exception from the bridge leaves the body.
  if (command.task_word.empty()) return bridge_answer(bridge(call));
  return run_task(command.task_word, [&] { return bridge_answer(bridge(call)); });
}

}  // namespace

const Bridge& engine_bridge() {
  static const Bridge bridge = [](const BridgeCall& call) {
    return zeph_bridge(call.library_id, call.op, call.request);
  };
  return bridge;
}

shell::Answer bridge_answer(Fallible<std::string> reply) {
  return reply.ok() ? ok(std::move(reply.value())) : fail(reply.error());
}

shell::Answer run_task(std::string_view word, const std::function<shell::Answer()>& work) {
  try {
    return work();
  } catch (const std::exception& fault) {
    return fail(fmt::format("zeph {} task failed: {}", word, fault.what()));
  } catch (...) {
    return fail(fmt::format("zeph {} task failed: task panicked", word));
  }
}

Body engine_command_body(std::string_view name, Bridge bridge) {
  for (const EngineCommand& command : kCommands) {
    if (command.name == name) {
      // The row can be held by reference since the table has static storage. The bridge is moved
      // at most once because the function returns here.
      return [&command, bridge = std::move(bridge)](const Args& args, const shell::Invocation&) {
        return run_engine_command(command, args, bridge);
      };
    }
  }
  throw std::invalid_argument(fmt::format("no engine command {}", name));
}

std::vector<std::string_view> engine_command_names() {
  std::vector<std::string_view> names;
  for (const EngineCommand& command : kCommands) names.push_back(command.name);
  return names;
}

}  // namespace kova::library
