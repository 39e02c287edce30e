/*
 * Turns the raw JSON arguments of a command into an Args object, or into one text that says why
 * they were refused. decode_args walks the declared parameters in order and hands each present
 * value to decode_value, which checks its type and range and returns it in normalised form. The
 * accessors at the end then read those stored values without checking ranges again, so they rely
 * on the body asking for the type that was declared. Errors travel as the std::string side of a
 * variant, not as exceptions.
 */
#include "command_api/command_args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace kova {
namespace {

using nlohmann::json;

// The decoder's own wording for a value it did not expect.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return fmt::format("string {}", v.dump());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

// Unsigned integer check shared by u64 and u16; returns an error text or nothing.
std::optional<std::string> check_unsigned(const json& v, std::uint64_t max, std::string_view name) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > max) return fmt::format("invalid value: {}, expected {}", describe(v), name);
    return std::nullopt;
  }
  // is_number_integer() is also true for unsigned numbers, but those have returned above, so only
  // the signed ones get here, such as -1.
  if (v.is_number_integer()) return fmt::format("invalid value: {}, expected {}", describe(v), name);
  return invalid_type(v, name);
}

// Returns the normalised value, or the error text.
std::variant<json, std::string> decode_value(const json& v, ArgType type) {
  switch (type) {
    case ArgType::text:
      if (v.is_string()) return v;
      return invalid_type(v, "a string");
    case ArgType::path:
      if (!v.is_string()) return invalid_type(v, "a string");
      if (v.get_ref<const std::string&>().find('\0') != std::string::npos) {
        return fmt::format("invalid value: {}, expected a path without NUL characters", describe(v));
      }
      return v;
    case ArgType::boolean:
      if (v.is_boolean()) return v;
      return invalid_type(v, "a boolean");
    case ArgType::u64:
      // The limit is the largest u64, so here only the sign and the type can fail.
      if (auto e = check_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64")) return *e;
      return json(v.get<std::uint64_t>());
    case ArgType::u16:
      if (auto e = check_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16")) return *e;
      return json(v.get<std::uint64_t>());
    case ArgType::number:
      // Integers are accepted and stored as double: 1 becomes 1.0, and beyond 2^53 an integer may
      // be rounded.
      if (v.is_number()) return json(v.get<double>());
      return invalid_type(v, "f64");
    case ArgType::text_list:
    case ArgType::path_list:
    case ArgType::u16_list: {
      if (!v.is_array()) return invalid_type(v, "a sequence");
      json out = json::array();
      // The element type is never itself a list, so the recursion below goes one level deep.
      ArgType element = type == ArgType::text_list   ? ArgType::text
                        : type == ArgType::path_list ? ArgType::path
                                                     : ArgType::u16;
      for (const auto& item : v) {
        auto decoded = decode_value(item, element);
        // The first bad item refuses the whole list, and the text describes that item without its
        // index: [80, 65536] as u16_list reports 65536.
        if (auto* e = std::get_if<std::string>(&decoded)) return *e;
        out.push_back(std::get<json>(std::move(decoded)));
      }
      return out;
    }
    case ArgType::text_map: {
      if (!v.is_object()) return invalid_type(v, "a map");
      for (const auto& [k, item] : v.items()) {
        if (!item.is_string()) return invalid_type(item, "a string");
      }
      return v;
    }
    case ArgType::any: return v;
  }
  // Each ArgType returns from the switch, so only a value outside the enum gets here.
  return std::string("unknown argument type");
}

}  // namespace

std::variant<Args, std::string> decode_args(std::string_view command, const std::vector<Param>& params,
                                            const json& args) {
  // Starting from an object keeps the values readable by key even when no parameter is declared.
  json values = json::object();
  for (const Param& p : params) {
    const std::string key(p.key);
    const json* value = nullptr;
    if (args.is_object()) {
      auto it = args.find(key);
      if (it != args.end()) value = &*it;
    }
    auto fail = [&](std::string_view reason) {
      return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
    };
    // This check sits inside the loop, so a command without parameters accepts arguments of any
    // shape. Null counts as an empty map: optional keys become null and required ones are reported
    // missing.
    if (!args.is_object() && !args.is_null()) return fail(invalid_type(args, "a map"));
    // An explicit null equals an absent key only for an optional parameter. For a required one it
    // goes on to decode_value, which refuses it for every type but `any`.
    if (!value || value->is_null()) {
      if (p.optional) {
        values[key] = nullptr;
        continue;
      }
      if (!value) return fail(fmt::format("command {} missing required key {}", command, key));
    }
    auto decoded = decode_value(*value, p.type);
    if (auto* e = std::get_if<std::string>(&decoded)) return fail(*e);
    // Only declared keys are copied, so extra keys in the call are dropped without an error, and
    // the result does not point into `args`.
    values[key] = std::get<json>(std::move(decoded));
  }
  return Args(std::move(values));
}

// Throws for a key that was not declared; an absent optional one is found, holding null.
const nlohmann::json& Args::at(std::string_view key) const { return values_.at(std::string(key)); }

// The reference points into this Args and is valid only as long as it lives. A null value throws,
// so optional parameters need optional_text.
const std::string& Args::text(std::string_view key) const { return at(key).get_ref<const std::string&>(); }

std::optional<std::string> Args::optional_text(std::string_view key) const {
  const auto& v = at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<std::string>();
}

bool Args::boolean(std::string_view key) const { return at(key).get<bool>(); }

std::optional<bool> Args::optional_boolean(std::string_view key) const {
  const auto& v = at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<bool>();
}

std::uint64_t Args::u64(std::string_view key) const { return at(key).get<std::uint64_t>(); }

std::optional<std::uint64_t> Args::optional_u64(std::string_view key) const {
  const auto& v = at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<std::uint64_t>();
}

double Args::number(std::string_view key) const { return at(key).get<double>(); }

std::optional<double> Args::optional_number(std::string_view key) const {
  const auto& v = at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<double>();
}

std::vector<std::string> Args::text_list(std::string_view key) const { return at(key).get<std::vector<std::string>>(); }

std::optional<std::vector<std::string>> Args::optional_text_list(std::string_view key) const {
  const auto& v = at(key);
  if (v.is_null()) return std::nullopt;
  return v.get<std::vector<std::string>>();
}

// The conversion to 16 bits does not check the range itself; it depends on decode_value having
// refused items above 65535.
std::vector<std::uint16_t> Args::u16_list(std::string_view key) const {
  return at(key).get<std::vector<std::uint16_t>>();
}

std::map<std::string, std::string> Args::text_map(std::string_view key) const {
  return at(key).get<std::map<std::string, std::string>>();
}

const nlohmann::json& Args::json(std::string_view key) const { return at(key); }

}  // namespace kova
