/*
 * Turns star map arguments into a JSON request for the engine, sends it through the bridge, and
 * reads the reply as either a page path or an error; a separate answer hands out the embedded page
 * assets.
 */
#include "commands/starmap/viz_command.h"

#include "commands/library/json_text.h"
#include "viz/embedded_assets.h"

namespace kova::starmap {

std::string viz_request(const Args& args) {
  // Only an absent mode becomes "full"; an empty one is sent as given. Absent ego and bg leave
  // their keys out.
  nlohmann::json request = {{"mode", args.optional_text("mode").value_or("full")}};
  if (auto ego = args.optional_text("ego")) request["ego"] = std::move(*ego);
  if (auto bg = args.optional_text("bg")) request["bg"] = std::move(*bg);
  return library::compact_text(request);
}

shell::Answer viz_answer(const library::Fallible<std::string>& reply) {
  if (!reply.ok()) return fail(reply.error());
  const auto parsed = library::parse_json_text(reply.value());
  if (!parsed.ok()) return fail(parsed.error());
  const nlohmann::json& value = parsed.value();
  if (value.is_object()) {
    // A string in html wins over any error. With {"html":null,"error":"x"} the type check fails
    // and the error below is used.
    if (const auto html = value.find("html"); html != value.end() && html->is_string())
      return ok(html->get<std::string>());
    if (const auto error = value.find("error"); error != value.end() && error->is_string()) {
      return fail(error->get<std::string>());
    }
  }
  // Reached when the reply is not an object, or when neither field holds a string.
  return fail("starmap render failed");
}

Body viz_command_body(library::Bridge bridge) {
  return [bridge = std::move(bridge)](const Args& args, const shell::Invocation&) {
    const std::string request = viz_request(args);
    return library::run_task("viz", [&] { return viz_answer(bridge({"zeph", "viz", request})); });
  };
}

shell::Answer viz_assets_answer() {
  return ok(
      {{"template", std::string(zeph::starmap_template())}, {"vendor", std::string(zeph::starmap_vendor_script())}});
}

}  // namespace kova::starmap
