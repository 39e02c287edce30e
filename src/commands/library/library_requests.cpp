/*
 * Builds the JSON texts sent to the engine from decoded arguments. Most builders fill a JSON
 * object and print it compactly; the path lists are spliced in as text, and the merge request is
 * put together by hand. Only the library_touch builder takes raw JSON from the caller, so it alone
 * can refuse. Both library requests pass their device through stamp_device.
 */
#include "commands/library/library_requests.h"

#include "commands/library/json_text.h"

namespace kova::library {

using nlohmann::json;

namespace {

// The decoded list (thousands of paths when a folder is charted) is written straight into the
// request, never copied.
std::string with_paths(const Args& args, const json& others) {
  // `others` must not hold "paths" itself. With force and root "/r" the result is
  // {"force":true,"paths":["/r/a.md"],"root":"/r"}.
  return compact_text_with_member(others, "paths", compact_text(args.json("paths")));
}

}  // namespace

// A false `force` is left out just like a missing one, while an empty `root` is still sent.
std::string ingest_request(const Args& args) {
  json others = json::object();
  if (auto root = args.optional_text("root")) others["root"] = *root;
  if (args.optional_boolean("force").value_or(false)) others["force"] = true;
  return with_paths(args, others);
}

std::string paths_request(const Args& args) { return with_paths(args, json::object()); }

std::string single_path_list_request(const std::string& path) {
  // json::array keeps a single path a list of one.
  return compact_text(json{{"paths", json::array({path})}});
}

std::string unchart_request(const Args& args) { return compact_text(json{{"root", args.text("root")}}); }

std::string aliases_request(const Args& args) { return compact_text(json{{"path", args.text("path")}}); }

std::string resolve_request(const Args& args) { return compact_text(json{{"targets", args.text_list("targets")}}); }

std::string meta_request(const Args& args) {
  json request = {
      {"path", args.text("path")},
      {"add_tags", args.text_list("addTags")},
      {"remove_tags", args.text_list("removeTags")},
  };
  // Presence decides here, not content: an empty category or alias list is sent, a missing one
  // leaves no key.
  if (auto category = args.optional_text("category")) request["category"] = *category;
  // The cast makes a whole number print as floating point, so 1 becomes 1.0.
  if (auto confidence = args.optional_number("confidence")) request["confidence"] = static_cast<double>(*confidence);
  if (auto aliases = args.optional_text_list("addAliases")) request["add_aliases"] = *aliases;
  if (auto aliases = args.optional_text_list("removeAliases")) request["remove_aliases"] = *aliases;
  return compact_text(request);
}

std::string locate_root_request(const Args& args) {
  const auto candidate = args.optional_text("candidate");
  // Both branches are wrapped in json because the conditional needs one common type.
  return compact_text(json{{"root", args.text("root")}, {"candidate", candidate ? json(*candidate) : json(nullptr)}});
}

std::string merge_request(const Args& args) {
  // Compact printing would drop the blank after the colon, so the frame is written by hand and
  // only the path goes through the JSON printer, which quotes and escapes it.
  return "{\"incoming\": " + compact_text(json(args.text("incoming"))) + "}";
}

// Anything but an object is replaced by an empty one. Only the presence of a key counts, so a
// `platform` of 7 or a null `app_version` is kept.
json stamp_device(const json& device) {
  json stamped = device.is_object() ? device : json::object();
  if (!stamped.contains("platform")) stamped["platform"] = kPlatformName;
  if (!stamped.contains("app_version")) stamped["app_version"] = kAppVersion;
  return stamped;
}

std::string library_request(const Args& args) {
  return compact_text(json{{"ensure", args.boolean("ensure")}, {"device", stamp_device(args.json("device"))}});
}

// Refusals share one prefix, whether the text fails to parse or parses to something other than an
// object.
Fallible<std::string> library_touch_request(const std::string& req) {
  auto parsed = parse_json_text(req);
  if (!parsed.ok()) return Fallible<std::string>::bad("zeph library_touch: bad request json: " + parsed.error());
  // The JSON text null counts as an empty request, so its result holds just the stamped device.
  json request = parsed.value().is_null() ? json::object() : std::move(parsed.value());
  if (!request.is_object()) {
    return Fallible<std::string>::bad("zeph library_touch: bad request json: the request is not a JSON object");
  }
  const auto device = request.find("device");
  // A missing device is passed as null, which stamp_device turns into an object with the two
  // stamped members.
  request["device"] = stamp_device(device == request.end() ? json() : *device);
  return Fallible<std::string>::good(compact_text(request));
}

}  // namespace kova::library
