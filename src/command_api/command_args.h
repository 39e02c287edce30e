#pragma once
// Argument types of the command table, their decoding and typed access for bodies.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kova {

// `path` and `path_list` decode as text and text_list, but refuse a NUL: the OS would cut the
// path there and act on another file than the one named.
enum class ArgType { text, path, boolean, u64, u16, number, text_list, path_list, u16_list, text_map, any };

struct Param {
  std::string_view key;
  ArgType type;
  bool optional = false;
};

// The decoded arguments: every declared key is present, absent optionals as null,
// numbers already in their declared type.
class Args {
 public:
  explicit Args(nlohmann::json values) : values_(std::move(values)) {}

  const std::string& text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint64_t> optional_u64(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<double> optional_number(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  std::optional<std::vector<std::string>> optional_text_list(std::string_view key) const;
  std::vector<std::uint16_t> u16_list(std::string_view key) const;
  std::map<std::string, std::string> text_map(std::string_view key) const;
  const nlohmann::json& json(std::string_view key) const;  // null when absent

 private:
  const nlohmann::json& at(std::string_view key) const;
  nlohmann::json values_;
};

// Decodes the keys in order; the first that fails gives the caller's rejection text.
std::variant<Args, std::string> decode_args(std::string_view command, const std::vector<Param>& params,
                                            const nlohmann::json& args);

}  // namespace kova
