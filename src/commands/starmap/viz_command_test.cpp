/*
 * Runs the star map command without the engine: arguments are decoded against the real command
 * table entry, and the body talks to a fake bridge that records its calls and gives a chosen
 * reply. The cases then check the request sent, the answer made from the reply, and the failures
 * on either side of the bridge. The embedded assets are checked directly.
 */
#include "commands/starmap/viz_command.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "lib/command_table.h"
#include "viz/embedded_assets.h"

namespace kova::starmap {
namespace {

using nlohmann::json;
using Reply = library::Fallible<std::string>;

// Throws when the entry is missing, so a renamed command fails the tests with a clear message.
const CommandSpec& viz_spec() {
  for (const CommandSpec& spec : command_table()) {
    if (spec.name == "zeph_viz_3d") return spec;
  }
  throw std::logic_error("zeph_viz_3d is not in the command table");
}

// An empty list of calls means the bridge was never reached.
struct VizRun {
  std::vector<library::BridgeCall> calls;
  shell::Answer answer;
};

// Decodes `args` as the dispatcher does, then runs the body against a bridge that answers `reply`.
VizRun run(const json& args, const std::function<Reply()>& reply) {
  VizRun out;
  const CommandSpec& spec = viz_spec();
  // decode_args gives either the arguments or an error text; on an error the body is not run.
  auto decoded = decode_args(spec.name, spec.params, args);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    out.answer = fail(*error);
    return out;
  }
  const library::Bridge bridge = [&](const library::BridgeCall& call) {
    out.calls.push_back(call);
    return reply();
  };
  shell::Invocation call("zeph_viz_3d", args, nullptr, [](shell::Answer) {});
  out.answer = viz_command_body(bridge)(std::get<Args>(decoded), call);
  return out;
}

// A minimal successful reply, for tests that look at the request or the arguments.
const auto page_reply = [] { return Reply::good(R"({"html":"/lib/starmap.html"})"); };

TEST(ZephViz3d, BuildsTheRequestFromTheGivenArguments) {
  // The expected texts have their keys in alphabetical order because nlohmann::json sorts object
  // keys, whatever order they were added in. A null argument counts as absent, but an empty mode
  // is kept.
  const std::pair<json, const char*> cases[] = {
      {json::object(), R"({"mode":"full"})"},
      {{{"mode", nullptr}, {"ego", nullptr}, {"bg", nullptr}}, R"({"mode":"full"})"},
      {{{"mode", ""}}, R"({"mode":""})"},
      {{{"mode", "ego"}, {"ego", "/n/a.md"}, {"bg", "#fff"}}, R"({"bg":"#fff","ego":"/n/a.md","mode":"ego"})"},
  };
  for (const auto& [args, request] : cases) {
    const VizRun result = run(args, page_reply);
    // Stops the test here if there was no call, since calls[0] is read next.
    ASSERT_EQ(result.calls.size(), 1u) << args;
    EXPECT_EQ(result.calls[0].library_id, "zeph");
    EXPECT_EQ(result.calls[0].op, "viz");
    EXPECT_EQ(result.calls[0].request, request) << args;
    EXPECT_TRUE(result.answer.ok);
    EXPECT_EQ(result.answer.value, "/lib/starmap.html");
  }
}

TEST(ZephViz3d, TurnsTheReplyIntoThePathOrAFailure) {
  // An empty error string is still a string and is passed on unchanged; the general message
  // appears only when no field has a usable type.
  const std::pair<Reply, const char*> cases[] = {
      {Reply::bad("no such table: nodes"), "no such table: nodes"},
      {Reply::good(R"({"html":null,"error":"not in index: /n/x.md"})"), "not in index: /n/x.md"},
      {Reply::good(R"({"html":null,"error":""})"), ""},
      {Reply::good(R"({"html":null})"), "starmap render failed"},
      {Reply::good(R"({"html":3,"error":4})"), "starmap render failed"},
      {Reply::good("[]"), "starmap render failed"},
  };
  for (const auto& [reply, error] : cases) {
    const VizRun result = run(json::object(), [&] { return reply; });
    EXPECT_FALSE(result.answer.ok) << error;
    EXPECT_EQ(result.answer.error, error);
  }
  // The parser words this error itself, so the test asks only that some text is there.
  const VizRun not_json = run(json::object(), [] { return Reply::good("<html>"); });
  EXPECT_FALSE(not_json.answer.ok);
  EXPECT_FALSE(not_json.answer.error.empty());
}

TEST(ZephViz3d, FaultsAndBadArguments) {
  // An exception from the bridge must come back as a failed answer that names the task, not escape
  // the command.
  const VizRun faulted = run(json::object(), []() -> Reply { throw std::runtime_error("pool gone"); });
  EXPECT_EQ(faulted.answer.error, "zeph viz task failed: pool gone");

  // A number for bg is refused while decoding, so the bridge sees no call.
  const VizRun numeric = run({{"bg", 3}}, page_reply);
  EXPECT_FALSE(numeric.answer.ok);
  EXPECT_TRUE(numeric.calls.empty());
}

TEST(VizAssets, AnswerTheEnginesOwnTemplateAndDrawingLibrary) {
  const shell::Answer answer = viz_assets_answer();
  ASSERT_TRUE(answer.ok);
  const std::string page = answer.value.at("template").get<std::string>();
  const std::string vendor = answer.value.at("vendor").get<std::string>();
  // These markers must survive embedding, because whoever fills the template needs them to place
  // its content.
  for (const char* placeholder : {"@@VENDOR@@", "@@GRAPH_DATA@@", "@@TITLE@@", "@@LEGEND@@", "<body>", "</body>"}) {
    EXPECT_NE(page.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(page, std::string(zeph::starmap_template()));
  EXPECT_NE(vendor.find("__ZEPH_VIZ_VENDOR__"), std::string::npos);
  EXPECT_EQ(vendor.size(), zeph::starmap_vendor_script().size());
}

}  // namespace
}  // namespace kova::starmap
