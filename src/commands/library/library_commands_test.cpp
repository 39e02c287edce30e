/*
 * Checks the engine commands from decoded arguments to final answer, with a fake bridge in place
 * of the engine. The helpers look up a command's parameters in the command table, decode JSON
 * arguments against them and run the body, while a Recorder keeps what reached the bridge and
 * supplies the reply. The tests cover the exact request texts, refusals that must leave the bridge
 * uncalled, error and exception reporting, and the match between the command table and the
 * available bodies.
 */
#include "commands/library/library_commands.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "lib/command_table.h"

namespace kova::library {
namespace {

using nlohmann::json;

// Throws for an unknown name, so a misspelled command in a case list ends the test instead of
// checking nothing. The returned reference points into the command table, which therefore has to
// outlive this call.
const CommandSpec& spec_of(std::string_view name) {
  for (const CommandSpec& spec : command_table()) {
    if (spec.name == name) return spec;
  }
  throw std::invalid_argument(std::string(name));
}

// A fake bridge that copies what it is handed and answers with one preset reply. A test may
// replace `reply` before the run to play an engine error.
struct Recorder {
  std::vector<BridgeCall> calls;
  Fallible<std::string> reply = Fallible<std::string>::good("{\"docs\":[]}");
  Bridge bridge() {
    // Captures the recorder by address, so the recorder must stay in place and outlive any body
    // built from this bridge.
    return [this](const BridgeCall& call) {
      calls.push_back(call);
      return reply;
    };
  }
};

// Decodes `args` as the dispatcher does, then runs the body against the recorder.
shell::Answer run(std::string_view name, const json& args, Recorder& recorder) {
  const CommandSpec& spec = spec_of(name);
  auto decoded = decode_args(spec.name, spec.params, args);
  // A decoding error becomes the answer at once, and the body is never built. This is how the
  // refusal tests see argument errors with an empty call list.
  if (auto* error = std::get_if<std::string>(&decoded)) return fail(*error);
  // The callback drops its answer because the tests look only at the one the body returns.
  shell::Invocation call(std::string(name), args, nullptr, [](shell::Answer) {});
  return engine_command_body(name, recorder.bridge())(std::get<Args>(decoded), call);
}

// Pins library, operation and request text exactly. Built objects come out with sorted keys and no
// blanks, while merge keeps the blank of its template and tension keeps its input untouched. A
// `confidence` of 1 must arrive as 1.0, and 0.8 must stay 0.8; a detour through float would show
// as 0.800000011920929.
TEST(EngineCommands, SendTheirRequestTextsToTheirLibraries) {
  struct Case {
    std::string command;
    json args;
    std::string lib, op;
    std::optional<std::string> request;
  };
  // Null and missing arguments are meant to act alike, but empty ones are kept: a null `lib` gives
  // "zeph" and an empty `lib` gives "", just as a null `root` is left out and an empty `root` is
  // sent as "".
  const std::vector<Case> cases = {
      {"zeph_persist_load", json::object(), "zeph", "load", std::nullopt},
      {"zeph_persist_load", {{"lib", nullptr}}, "zeph", "load", std::nullopt},
      {"zeph_persist_load", {{"lib", ""}}, "", "load", std::nullopt},
      {"zeph_persist_load", {{"lib", "ai-memory"}}, "ai-memory", "load", std::nullopt},
      {"zeph_roots", json::object(), "zeph", "roots", std::nullopt},
      {"zeph_protected", json::object(), "zeph", "protected", std::nullopt},
      {"zeph_concepts", json::object(), "zeph", "concepts", std::nullopt},
      {"zeph_resolve_links", {{"targets", json::array()}}, "zeph", "resolve", R"({"targets":[]})"},
      {"zeph_resolve_links", {{"targets", {"b", "a"}}}, "zeph", "resolve", R"({"targets":["b","a"]})"},
      {"zeph_persist_aliases", {{"path", "C:\\N\\a.md"}}, "zeph", "aliases", R"({"path":"C:\\N\\a.md"})"},
      {"zeph_library",
       {{"ensure", false}},
       "zeph",
       "library",
       R"({"device":{"app_version":"1.4.11","platform":"linux"},"ensure":false})"},
      {"zeph_library",
       {{"ensure", true}, {"device", {{"id", "d1"}}}},
       "zeph",
       "library",
       R"({"device":{"app_version":"1.4.11","id":"d1","platform":"linux"},"ensure":true})"},
      {"zeph_library",
       {{"ensure", true}, {"device", "a text"}},
       "zeph",
       "library",
       R"({"device":{"app_version":"1.4.11","platform":"linux"},"ensure":true})"},
      {"zeph_library_touch",
       {{"req", R"({"generation":3,"account":{"uid":"u","handle":"h"},"device":{"id":"d"},"action":"push"})"}},
       "zeph",
       "library_touch",
       R"({"account":{"handle":"h","uid":"u"},"action":"push","device":{"app_version":"1.4.11","id":"d","platform":"linux"},"generation":3})"},
      {"zeph_library_touch",
       {{"req", "null"}},
       "zeph",
       "library_touch",
       R"({"device":{"app_version":"1.4.11","platform":"linux"}})"},
      {"zeph_tension", {{"req", "  {\"op\": \"list\"} "}}, "zeph", "tension", "  {\"op\": \"list\"} "},
      {"zeph_persist_merge",
       {{"incoming", "C:\\a \"b\".orrery"}},
       "zeph",
       "merge",
       R"({"incoming": "C:\\a \"b\".orrery"})"},
      {"zeph_persist_ingest", {{"paths", json::array()}}, "zeph", "ingest", R"({"paths":[]})"},
      {"zeph_persist_ingest",
       {{"paths", {"/r/a.md"}}, {"root", nullptr}, {"force", false}},
       "zeph",
       "ingest",
       R"({"paths":["/r/a.md"]})"},
      {"zeph_persist_ingest",
       {{"paths", {"/r/a.md"}}, {"root", "/r"}, {"force", true}, {"lib", "ai-memory"}},
       "ai-memory",
       "ingest",
       R"({"force":true,"paths":["/r/a.md"],"root":"/r"})"},
      {"zeph_persist_ingest",
       {{"paths", {"q\"\\\n\x01"}}, {"root", ""}},
       "zeph",
       "ingest",
       "{\"paths\":[\"q\\\"\\\\\\n\\u0001\"],\"root\":\"\"}"},
      {"zeph_persist_meta",
       {{"path", "/r/a.md"}, {"addTags", json::array()}, {"removeTags", json::array()}},
       "zeph",
       "meta",
       R"({"add_tags":[],"path":"/r/a.md","remove_tags":[]})"},
      {"zeph_persist_meta",
       {{"path", "/r/a.md"},
        {"addTags", {"x"}},
        {"removeTags", {"y"}},
        {"category", ""},
        {"confidence", 1},
        {"addAliases", json::array()},
        {"removeAliases", {"z"}}},
       "zeph",
       "meta",
       R"({"add_aliases":[],"add_tags":["x"],"category":"","confidence":1.0,"path":"/r/a.md","remove_aliases":["z"],"remove_tags":["y"]})"},
      {"zeph_persist_meta",
       {{"path", "p"},
        {"addTags", json::array()},
        {"removeTags", json::array()},
        {"confidence", 0.8},
        {"addAliases", nullptr}},
       "zeph",
       "meta",
       R"({"add_tags":[],"confidence":0.8,"path":"p","remove_tags":[]})"},
      {"zeph_persist_remove", {{"paths", {"/a", "/b"}}}, "zeph", "remove", R"({"paths":["/a","/b"]})"},
      {"zeph_unchart_root", {{"root", "/r/"}, {"lib", "x"}}, "x", "unchart", R"({"root":"/r/"})"},
      {"zeph_persist_reindex", json::object(), "zeph", "reindex", std::nullopt},
      {"zeph_locate_root", {{"root", "/r"}}, "zeph", "locate_root", R"({"candidate":null,"root":"/r"})"},
      {"zeph_locate_root",
       {{"root", "/r"}, {"candidate", "/s"}},
       "zeph",
       "locate_root",
       R"({"candidate":"/s","root":"/r"})"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case keeps the call count and index 0 tied to the case at hand.
    Recorder recorder;
    const shell::Answer answer = run(c.command, c.args, recorder);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.error;
    EXPECT_EQ(answer.value, "{\"docs\":[]}") << c.command;  // the reply as a JSON string
    // Must be an ASSERT: the lines below index the first call, which would be out of bounds if the
    // bridge was not reached. It also catches a body that calls the bridge twice.
    ASSERT_EQ(recorder.calls.size(), 1u) << c.command;
    EXPECT_EQ(recorder.calls[0].library_id, c.lib) << c.command << " " << c.args.dump();
    EXPECT_EQ(recorder.calls[0].op, c.op) << c.command;
    EXPECT_EQ(recorder.calls[0].request, c.request) << c.command << " " << c.args.dump();
  }
}

// Covers two stages of refusal. The "invalid args" cases stop at decoding, while the library_touch
// cases decode well, since `req` is a text, and are refused by the request builder when that text
// is no JSON object.
TEST(EngineCommands, RefuseBeforeTheEngineRuns) {
  struct Case {
    std::string command;
    json args;
    std::string error_start;
  };
  // Only the start of the message is compared, because the rest carries the detail of the decoder
  // or JSON parser.
  const std::vector<Case> cases = {
      {"zeph_persist_meta", {{"path", "p"}, {"removeTags", json::array()}}, "invalid args `addTags`"},
      {"zeph_persist_ingest", json::object(), "invalid args `paths`"},
      {"zeph_unchart_root", {{"root", nullptr}}, "invalid args `root`"},
      {"zeph_library", {{"device", {{"id", "d"}}}}, "invalid args `ensure`"},
      {"zeph_resolve_links", {{"targets", {1}}}, "invalid args `targets`"},
      {"zeph_library_touch", {{"req", ""}}, "zeph library_touch: bad request json: "},
      {"zeph_library_touch", {{"req", "{"}}, "zeph library_touch: bad request json: "},
      {"zeph_library_touch", {{"req", "[1]"}}, "zeph library_touch: bad request json: "},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    const shell::Answer answer = run(c.command, c.args, recorder);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_TRUE(answer.error.starts_with(c.error_start)) << c.command << ": " << answer.error;
    // The point of the test: a refused command must leave the engine untouched.
    EXPECT_TRUE(recorder.calls.empty()) << c.command;
  }
}

TEST(EngineCommands, PassBridgeErrorsAndReportFailedTasks) {
  Recorder recorder;
  recorder.reply = Fallible<std::string>::bad("zeph bridge: unknown library 'x'");
  // The bridge's error text has to come through word for word, with no "task failed" prefix, since
  // a returned error is not an exception.
  const shell::Answer failed = run("zeph_persist_load", {{"lib", "x"}}, recorder);
  EXPECT_EQ(failed.error, "zeph bridge: unknown library 'x'");

  // The return type is spelled out because a body that only throws would be deduced as void, which
  // does not fit Bridge.
  const Bridge throwing = [](const BridgeCall&) -> Fallible<std::string> { throw std::runtime_error("boom"); };
  // These commands all have a task word, so run_task catches the exception. The message uses that
  // word and not the command name: zeph_persist_merge reports "zeph merge task failed: boom".
  const struct {
    std::string command;
    json args;
    std::string error;
  } cases[] = {
      {"zeph_persist_reindex", json::object(), "zeph reindex task failed: boom"},
      {"zeph_concepts", json::object(), "zeph concepts task failed: boom"},
      {"zeph_locate_root", {{"root", "/r"}}, "zeph locate_root task failed: boom"},
      {"zeph_library_touch", {{"req", "{}"}}, "zeph library_touch task failed: boom"},
      {"zeph_persist_merge", {{"incoming", "/m"}}, "zeph merge task failed: boom"},
  };
  for (const auto& c : cases) {
    const CommandSpec& spec = spec_of(c.command);
    auto decoded = decode_args(spec.name, spec.params, c.args);
    shell::Invocation call(c.command, c.args, nullptr, [](shell::Answer) {});
    // std::get throws if decoding failed, so the arguments in these cases must be valid for their
    // command.
    EXPECT_EQ(engine_command_body(c.command, throwing)(std::get<Args>(decoded), call).error, c.error);
  }
}

// Guards against a command added to the command table without a body. zeph_viz_3d shares the
// prefix but has no row among the engine commands, so it is skipped in the loop and must be
// refused by engine_command_body.
TEST(EngineCommands, EveryLibraryRowButTheStarMapHasABody) {
  for (const CommandSpec& spec : command_table()) {
    if (!spec.name.starts_with("zeph_") || spec.name == "zeph_viz_3d") continue;
    EXPECT_TRUE(static_cast<bool>(spec.body)) << spec.name;
  }
  EXPECT_THROW(engine_command_body("zeph_viz_3d"), std::invalid_argument);
}

}  // namespace
}  // namespace kova::library
