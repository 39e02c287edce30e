#include "commands/library/json_text.h"

#include "json/limited_json.h"

namespace kova::library {
namespace {

using nlohmann::json;

// Texts from file names may carry stray bytes; they become U+FFFD rather than fail.
constexpr auto kStrayBytes = json::error_handler_t::replace;

// A member name that needs no escaping: printable ASCII without quote or backslash.
bool writes_as_is(const std::string& name) {
  for (const unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

class RewritingWriter {
 public:
  RewritingWriter(std::string& out, const TextRewrite& rewrite)
      : out_(out),
        rewrite_(rewrite),
        scalars_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', kStrayBytes) {}

  void write(const json& value) {
    switch (value.type()) {
      case json::value_t::object: {
        out_.push_back('{');
        bool first = true;
        for (auto member = value.begin(); member != value.end(); ++member) {
          if (!first) out_.push_back(',');
          first = false;
          write_name(member.key());
          out_.push_back(':');
          write(member.value());
        }
        out_.push_back('}');
        return;
      }
      case json::value_t::array: {
        out_.push_back('[');
        bool first = true;
        for (const json& item : value) {
          if (!first) out_.push_back(',');
          first = false;
          write(item);
        }
        out_.push_back(']');
        return;
      }
      case json::value_t::string:
        if (auto replaced = rewrite_(value.get_ref<const std::string&>())) {
          scalars_.dump(json(std::move(*replaced)), false, false, 0);
          return;
        }
        [[fallthrough]];
      default: scalars_.dump(value, false, false, 0);
    }
  }

 private:
  void write_name(const std::string& name) {
    if (!writes_as_is(name)) {
      scalars_.dump(json(name), false, false, 0);
      return;
    }
    out_.push_back('"');
    out_.append(name);
    out_.push_back('"');
  }

  std::string& out_;
  const TextRewrite& rewrite_;
  // The library's own writer for texts and numbers; it appends to `out_` as it goes.
  nlohmann::detail::serializer<json> scalars_;
};

}  // namespace

std::string compact_text(const nlohmann::json& value) { return value.dump(-1, ' ', false, kStrayBytes); }

std::string compact_text(const nlohmann::json& value, const TextRewrite& rewrite) {
  std::string out;
  RewritingWriter(out, rewrite).write(value);
  return out;
}

Fallible<nlohmann::json> parse_json_text(std::string_view text) {
  std::string fault;
  if (auto value = parse_json_limited(text, kJsonMaxDepth, &fault)) return Fallible<nlohmann::json>::good(*value);
  return Fallible<nlohmann::json>::bad(fault);
}

}  // namespace kova::library
