/*
 * Reads statements of the form [source] → [target] ::mod(key=value) from text and applies them to
 * a graph. parse_statements works line by line and yields statements that own their strings.
 * apply_statement then takes the known keys out of the modifiers and either sets properties on one
 * node or adds an edge that carries what is left. sanitize_value works the other way, turning free
 * text into something that can stand inside a statement without being read as its syntax.
 */
#include "runel/statement.h"

#include <array>
#include <cmath>

#include "base/regex.h"
#include "text/utf8.h"

namespace zeph {

namespace {

// Accepts both arrow spellings. A name needs at least one character and ends at the first closing
// bracket. The static is built on first use and shared by later calls.
const Regex& relation_pattern() {
  static const Regex pattern(R"(\[([^\]]+)\]\s*(?:→|->)\s*\[([^\]]+)\])");
  return pattern;
}

// The value is a quoted text, a run of digits and points, or a bare word, in groups 2, 3 and 4. In
// rule="x y", confidence=0.8, status=open each form occurs once.
const Regex& modifier_pattern() {
  static const Regex pattern(R"re((\w+)\s*=\s*(?:"([^"]*)"|([\d.]+)|(\w+)))re");
  return pattern;
}

// These keys become numbers even when quoted, so confidence="0.9" is stored as 0.9.
bool is_numeric_key(std::string_view key) {
  return key == "confidence" || key == "strength" || key == "certainty" || key == "user_confidence";
}

// A run of digits and points: its number when it is one ("1.2.3" and "." are not).
std::optional<double> parse_digit_run(std::string_view run) {
  for (char c : run) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;  // Unicode digits of \d are not decimal here
  }
  return parse_decimal(run);
}

// JSON has no form for infinity or NaN, so such a value becomes null.
Json number_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

Json parse_modifiers(std::string_view text) {
  Json modifiers = Json::object();
  modifier_pattern().for_each(text, [&](const RegexMatch& match) {
    const std::string key(match.group(1));
    Json value;
    // Tests whether the group took part in the match, not whether it has content, so key="" gives
    // an empty text.
    if (match.has_group(2)) {
      value = std::string(match.group(2));
    } else if (match.has_group(3)) {
      const std::string_view run = match.group(3);
      if (const auto number = parse_digit_run(run)) {
        value = number_or_null(*number);
      } else {
        value = std::string(run);
      }
    } else {
      value = std::string(match.group(4));
    }
    if (is_numeric_key(key) && value.is_string()) {
      if (const auto number = parse_decimal(value.get_ref<const std::string&>())) value = number_or_null(*number);
    }
    // A repeated key overwrites the earlier one, so the last value counts.
    modifiers[key] = std::move(value);
  });
  return modifiers;
}

// A line without a relation yields nullopt, even if it has a modifier part.
std::optional<Statement> parse_line(std::string_view line) {
  RegexMatch match(relation_pattern());
  if (!relation_pattern().find(line, 0, match)) return std::nullopt;
  Statement statement;
  // Trimming comes before the split, so spaces at the brackets go but a space right after the
  // colon stays in the name.
  auto [source_ns, source] = split_node_ref(kova::text::trim_white_space(match.group(1)));
  auto [target_ns, target] = split_node_ref(kova::text::trim_white_space(match.group(2)));
  statement.source = std::move(source);
  statement.source_namespace = std::move(source_ns);
  statement.target = std::move(target);
  statement.target_namespace = std::move(target_ns);

  constexpr std::string_view kModifierOpen = "::mod(";
  const std::size_t open = line.find(kModifierOpen);
  // The last parenthesis is used so that a value may hold its own, as in ::mod(note="a (b)").
  const std::size_t close = line.rfind(')');
  // The end may not lie before the start, or the length below would wrap around. For "::mod()"
  // they are equal and the modifiers are empty.
  if (open != std::string_view::npos && close != std::string_view::npos && close >= open + kModifierOpen.size()) {
    const std::size_t begin = open + kModifierOpen.size();
    statement.modifiers = parse_modifiers(line.substr(begin, close - begin));
  }
  return statement;
}

// A number as it is, a string that parses as a decimal number; anything else is absent.
std::optional<double> take_number(Json& modifiers, const char* key) {
  const auto it = modifiers.find(key);
  if (it == modifiers.end()) return std::nullopt;
  std::optional<double> number;
  if (it->is_number()) {
    number = it->get<double>();
  } else if (it->is_string()) {
    number = parse_decimal(it->get_ref<const std::string&>());
  }
  // Erased even when no number came of it, so an unusable value falls back to the default and does
  // not stay among the edge's modifiers.
  modifiers.erase(it);
  return number;
}

// Unlike take_number it gives a result for whatever value is there, since value_text turns it into
// text.
std::optional<std::string> take_text(Json& modifiers, const char* key) {
  const auto it = modifiers.find(key);
  if (it == modifiers.end()) return std::nullopt;
  std::string text = value_text(*it);
  modifiers.erase(it);
  return text;
}

// An action outranks the table below. The strength has already been taken out of the modifiers by
// now, so whether it was given comes as an argument.
std::string infer_rule(const Json& modifiers, bool strength_given) {
  if (modifiers.contains("action")) {
    const bool causal = strength_given || modifiers.contains("cause") || modifiers.contains("effect");
    return causal ? "causal" : "empirical";
  }
  // The order matters when several keys are present: status comes before phase, so a statement
  // with both is "empirical".
  static const std::array<std::pair<const char*, const char*>, 8> kRules = {{
      {"is_a", "definitional"},
      {"role", "definitional"},
      {"type", "definitional"},
      {"kind", "definitional"},
      {"status", "empirical"},
      {"phase", "temporal"},
      {"relation", "definitional"},
      {"predicate", "definitional"},
  }};
  for (const auto& [key, rule] : kRules) {
    if (modifiers.contains(key)) return rule;
  }
  return "definitional";
}

}  // namespace

void apply_statement(Graph& graph, Statement statement, double created_at) {
  Json modifiers = std::move(statement.modifiers);
  const std::optional<double> confidence = take_number(modifiers, "confidence");
  const std::optional<double> strength = take_number(modifiers, "strength");
  std::optional<std::string> rule = take_text(modifiers, "rule");
  std::optional<std::string> time = take_text(modifiers, "time");
  const std::optional<std::string> source_mark = take_text(modifiers, "source");
  // These keys are dropped without effect. The creation time comes from the argument, not from the
  // text.
  for (const char* discarded : {"target", "session_id", "event_id", "created_at"}) modifiers.erase(discarded);
  // Inferred after the known keys are gone, and just when the statement names no rule of its own.
  if (!rule) rule = infer_rule(modifiers, strength.has_value());

  const auto action = modifiers.find("action");
  // A statement from a node to itself can describe that node: [a] → [a]
  // ::mod(action="intrinsic_properties", color=red) sets color on a. The ends are compared by
  // node_key, so names with the same key count as one node.
  const bool intrinsic = action != modifiers.end() && action->is_string() &&
                         action->get_ref<const std::string&>() == "intrinsic_properties" &&
                         node_key(statement.source) == node_key(statement.target);
  if (intrinsic) {
    modifiers.erase("action");
    modifiers.erase("edge_class");
    set_node_properties(graph, statement.source, statement.source_namespace, modifiers);
    // No edge is made here, so confidence, strength, rule, time and source given with the
    // statement have no effect.
    return;
  }

  // add_edge makes missing nodes in this same order; only a namespace to set needs them made first.
  if (statement.source_namespace || statement.target_namespace) {
    ensure_node(graph, statement.source, statement.source_namespace);
    ensure_node(graph, statement.target, statement.target_namespace);
  }
  EdgeValues values;
  // A missing or unusable confidence counts as 1.0 and a strength as 0.5.
  values.confidence = confidence.value_or(1.0);
  values.strength = strength.value_or(0.5);
  values.rule = std::move(rule);
  values.time = std::move(time);
  values.created_at = created_at;
  values.modifiers = std::move(modifiers);
  const std::size_t position = add_edge(graph, statement.source, statement.target, std::move(values));
  // Written after add_edge, through the position it returned, so this mark replaces a "source"
  // that the edge may already hold.
  if (source_mark) graph.edges[position].modifiers["source"] = *source_mark;
}

// Splits at the first colon: "a:b:c" gives namespace "a" and name "b:c". A leading colon gives an
// empty namespace, which is different from none.
std::pair<std::optional<std::string>, std::string> split_node_ref(std::string_view bracket_text) {
  const std::size_t colon = bracket_text.find(':');
  if (colon == std::string_view::npos) return {std::nullopt, std::string(bracket_text)};
  return {std::string(bracket_text.substr(0, colon)), std::string(bracket_text.substr(colon + 1))};
}

std::vector<Statement> parse_statements(std::string_view raw_text) {
  // The line views below point into this repaired copy, so it has to live until the loop ends.
  const std::string text = kova::text::lossy_utf8(raw_text);
  std::vector<Statement> statements;
  std::string_view rest = text;
  while (true) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto statement = parse_line(kova::text::trim_white_space(line))) statements.push_back(std::move(*statement));
    // Tested after the line has been handled, so a last line without a newline is parsed too.
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return statements;
}

// Statements are applied in text order and share one creation time.
void apply_statements(Graph& graph, std::string_view text, double created_at) {
  for (Statement& statement : parse_statements(text)) apply_statement(graph, std::move(statement), created_at);
}

// Replaces what has meaning in a statement with plain look-alikes: the text a [b] -> "c" becomes a
// (b) - 'c'.
std::string sanitize_value(std::string_view text) {
  std::string step;
  step.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      step.push_back('\'');
    } else if (c == '[') {
      step.push_back('(');
    } else if (c == ']') {
      step.push_back(')');
    } else {
      step.push_back(c);
    }
  }
  const auto replace_all = [](std::string input, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(input.size());
    std::size_t pos = 0;
    while (true) {
      const std::size_t found = input.find(from, pos);
      if (found == std::string::npos) break;
      out.append(input, pos, found - pos);
      out.append(to);
      pos = found + from.size();
    }
    out.append(input, pos, std::string::npos);
    return out;
  };
  // The same two arrows as in relation_pattern, then the double colon that opens the modifier
  // part.
  step = replace_all(std::move(step), "->", "-");
  step = replace_all(std::move(step), "\u2192", "-");
  step = replace_all(std::move(step), "::", ":");

  // Decoding below walks by code points, so broken bytes are repaired first.
  const std::string valid = kova::text::lossy_utf8(step);
  std::string collapsed;
  collapsed.reserve(valid.size());
  std::size_t pos = 0;
  bool in_space = false;
  while (pos < valid.size()) {
    const std::size_t begin = pos;
    const char32_t cp = kova::text::next_code_point(valid, pos);
    if (kova::text::is_white_space(cp)) {
      // A run of white space gives one space. Newlines count as well, so the result stays on one
      // line: "a", newline, space, "b" becomes "a b".
      if (!in_space) collapsed.push_back(' ');
      in_space = true;
    } else {
      collapsed.append(valid, begin, pos - begin);
      in_space = false;
    }
  }
  return std::string(kova::text::trim_white_space(collapsed));
}

}  // namespace zeph
