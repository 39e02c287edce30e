/*
 * Parses JSON text into nlohmann values but gives up as soon as the nesting passes a limit. The
 * parser reports each piece to DepthLimitedBuilder, which counts the open levels and lets its base
 * class build the value; returning false ends the parse. Both public functions share parse_limited
 * and differ only in whether objects keep their key order.
 */
#include "json/limited_json.h"

namespace kova {
namespace {

// The library's own DOM builder, stopping at the first array or object past the limit.
template <class Json>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  // The false turns off exceptions for syntax errors, which then arrive through parse_error.
  DepthLimitedBuilder(Json& result, std::size_t max_depth) : Base(result, false), max_depth_(max_depth) {}

  // The depth is checked first, so nothing is built for a level past the limit.
  bool start_object(std::size_t elements) { return enter() && Base::start_object(elements); }
  bool start_array(std::size_t elements) { return enter() && Base::start_array(elements); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& fault) {
    // Keeps the first message if more than one is reported.
    if (error_.empty()) error_ = fault.what();
    return Base::parse_error(position, token, fault);
  }

  const std::string& error() const { return error_; }

 private:
  bool enter() {
    // With a limit of 2, "[[1]]" passes and "[[[1]]]" stops at its third bracket. "[[],[]]" passes
    // too, since each end gives its level back.
    if (++depth_ <= max_depth_) return true;
    error_ = "JSON text nested deeper than " + std::to_string(max_depth_) + " levels";
    return false;
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::string error_;
};

template <class Json>
std::optional<Json> parse_limited(std::string_view text, std::size_t max_depth, std::string* error) {
  Json result;
  DepthLimitedBuilder<Json> builder(result, max_depth);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                             /*strict=*/true);
  } catch (const nlohmann::json::exception& fault) {
    if (error) *error = fault.what();
    return std::nullopt;
  }
  if (!parsed || builder.is_errored() || !builder.error().empty()) {
    // The caller's string is written only on failure; after a success it keeps its old content.
    if (error) *error = builder.error().empty() ? "not a JSON text" : builder.error();
    return std::nullopt;
  }
  return result;
}

}  // namespace

std::optional<nlohmann::json> parse_json_limited(std::string_view text, std::size_t max_depth, std::string* error) {
  return parse_limited<nlohmann::json>(text, max_depth, error);
}

std::optional<nlohmann::ordered_json> parse_ordered_json_limited(std::string_view text, std::size_t max_depth,
                                                                 std::string* error) {
  return parse_limited<nlohmann::ordered_json>(text, max_depth, error);
}

}  // namespace kova
