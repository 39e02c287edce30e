/*
 * Feeds runel text to the parser, the graph writer and the value sanitizer and compares the
 * outcome with literal expectations. The parse tests look at the returned statements alone; the
 * apply tests start from an empty graph, parse and apply in one call, and then read nodes and
 * edges. Nodes are looked up by a folded key such as "my_doc", while edges carry display names
 * such as "My-Doc". Failed table rows print their input, which identifies the row.
 */
#include "runel/statement.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zeph {
namespace {

Json object(const char* text) { return Json::parse(text); }

// A wrong count is recorded as a failure but does not stop the test, so an empty result must yield
// a blank Statement instead of reaching front() of an empty vector.
Statement only_statement(std::string_view text) {
  const std::vector<Statement> statements = parse_statements(text);
  EXPECT_EQ(statements.size(), 1u) << text;
  return statements.empty() ? Statement{} : statements.front();
}

TEST(ZephParseStatements, RelationsAndNodeRefs) {
  // Spaces just inside the brackets go before the split, so "[ A ]" gives "A", while "[ns: A]"
  // keeps the space after the colon. "[:x]" has an empty namespace, which is not the same as none.
  // A line yields one statement at most: the last row stops at P and Q.
  const struct {
    const char* line;
    const char* source;
    std::optional<std::string> source_ns;
    const char* target;
  } cases[] = {
      {"[A]->[B]", "A", std::nullopt, "B"}, {"[ A ] → [ B ]", "A", std::nullopt, "B"},
      {"[a:b:c] -> [d]", "b:c", "a", "d"},  {"[:x] -> [y]", "x", "", "y"},
      {"[ns: A] -> [B]", " A", "ns", "B"},  {"# note [P] -> [Q] and [R] -> [S]", "P", std::nullopt, "Q"},
  };
  for (const auto& c : cases) {
    const Statement statement = only_statement(c.line);
    EXPECT_EQ(statement.source, c.source) << c.line;
    EXPECT_EQ(statement.source_namespace, c.source_ns) << c.line;
    EXPECT_EQ(statement.target, c.target) << c.line;
  }
}

TEST(ZephParseStatements, LinesWithoutRelationsAreSkipped) {
  EXPECT_TRUE(parse_statements("").empty());
  // An empty bracket names no node and a plain "-" is no arrow, so none of the four lines counts.
  EXPECT_TRUE(parse_statements("# heading\nprose\n[] -> [B]\n[A] - [B]").empty());
  // The carriage return must neither hide the first relation nor join the two lines.
  EXPECT_EQ(parse_statements("[A] -> [B]\r\n[C] -> [D]").size(), 2u);
}

TEST(ZephParseStatements, ModifierValues) {
  // Bare numbers become doubles: "12abc" keeps its leading 12.0, but "1.2.3" and "." stay text, as
  // do true and null. A quoted number stays text in note="-1" but is converted for confidence,
  // strength and user_confidence. A bare minus loses the whole modifier, so a negative strength
  // has to be quoted. The later of two equal names wins.
  const struct {
    const char* modifiers;
    const char* expected;
  } cases[] = {
      {R"(a=1, b = "two", c=three)", R"({"a":1.0,"b":"two","c":"three"})"},
      {"a=1 b=2", R"({"a":1.0,"b":2.0})"},
      {"v=1.2.3", R"({"v":"1.2.3"})"},
      {"v=.", R"({"v":"."})"},
      {"v=12abc", R"({"v":12.0})"},
      {"flag=true, none=null", R"({"flag":"true","none":"null"})"},
      {"confidence=high", R"({"confidence":"high"})"},
      {R"(confidence="0.25")", R"({"confidence":0.25})"},
      {"confidence=inf", R"({"confidence":null})"},
      {R"(strength="-0.5")", R"({"strength":-0.5})"},
      {"strength=-0.5", "{}"},
      {R"(note="-1")", R"({"note":"-1"})"},
      {R"(user_confidence="0.7")", R"({"user_confidence":0.7})"},
      {"Confidence=0.5", R"({"Confidence":0.5})"},
      {"a=1, a=2", R"({"a":2.0})"},
      {R"(note="has ) inside")", R"({"note":"has ) inside"})"},
      {R"(e="")", R"({"e":""})"},
  };
  for (const auto& c : cases) {
    const Statement statement = only_statement(std::string("[A] -> [B] ::mod(") + c.modifiers + ")");
    EXPECT_EQ(statement.modifiers, object(c.expected)) << c.modifiers;
  }
  // Four hundred nines lie beyond the range of a double, about 1.8e308, and the value becomes null
  // as it does for inf.
  EXPECT_EQ(only_statement("[A] -> [B] ::mod(v=" + std::string(400, '9') + ")").modifiers, object(R"({"v":null})"));
  // Without the closing parenthesis the relation still counts, but its modifiers are dropped.
  EXPECT_EQ(only_statement("[A] -> [B] ::mod(a=1").modifiers, Json::object());
}

TEST(ZephApplyStatements, EdgeFieldsAndRuleInference) {
  // An explicit rule wins and is stored as text, so 5 becomes "5.0". Otherwise a source or status
  // gives "empirical", a strength or effect beside an action gives "causal", and a phase gives
  // "temporal"; status beats phase when both occur. The remaining rows fall back to
  // "definitional". Confidence and strength move into edge fields and leave the modifiers. A
  // confidence of inf or "high" leaves the default 1.0, and "Confidence" is an ordinary modifier
  // because names are case-sensitive.
  const struct {
    const char* line;
    double confidence;
    double strength;
    const char* rule;
    const char* modifiers;
  } cases[] = {
      {"[A] -> [B]", 1.0, 0.5, "definitional", "{}"},
      {R"([A] -> [B] ::mod(action="tagged", source="user"))", 1.0, 0.5, "empirical",
       R"({"action":"tagged","source":"user"})"},
      {R"([A] → [B] ::mod(action="links_to", status="unresolved"))", 1.0, 0.5, "empirical",
       R"({"action":"links_to","status":"unresolved"})"},
      {R"([x:A] -> [B] ::mod(confidence="0.8", strength=0.3))", 0.8, 0.3, "definitional", "{}"},
      {R"(Some text [A] -> [B] ::mod(kind=contradicts))", 1.0, 0.5, "definitional", R"({"kind":"contradicts"})"},
      {R"([A] -> [B] ::mod(action="x", strength=0.2))", 1.0, 0.2, "causal", R"({"action":"x"})"},
      {R"([A] -> [B] ::mod(action="x", effect=1))", 1.0, 0.5, "causal", R"({"action":"x","effect":1.0})"},
      {R"([A] -> [B] ::mod(phase=early))", 1.0, 0.5, "temporal", R"({"phase":"early"})"},
      {R"([A] -> [B] ::mod(status=open, phase=early))", 1.0, 0.5, "empirical", R"({"phase":"early","status":"open"})"},
      {R"([A] -> [B] ::mod(rule=5))", 1.0, 0.5, "5.0", "{}"},
      {R"([A] -> [B] ::mod(confidence=inf))", 1.0, 0.5, "definitional", "{}"},
      {R"([A] -> [B] ::mod(confidence=high))", 1.0, 0.5, "definitional", "{}"},
      {R"([A] -> [B] ::mod(Confidence=0.5))", 1.0, 0.5, "definitional", R"({"Confidence":0.5})"},
      {R"([A] -> [B] ::mod(target="T", session_id="s", event_id="e", created_at=5))", 1.0, 0.5, "definitional", "{}"},
  };
  for (const auto& c : cases) {
    // A new graph for each row keeps edges[0] the edge of that row.
    Graph graph;
    apply_statements(graph, c.line, 42.0);
    ASSERT_EQ(graph.edges.size(), 1u) << c.line;
    const Edge& edge = graph.edges[0];
    EXPECT_DOUBLE_EQ(edge.confidence, c.confidence) << c.line;
    EXPECT_DOUBLE_EQ(edge.strength, c.strength) << c.line;
    EXPECT_EQ(edge.rule, c.rule) << c.line;
    EXPECT_EQ(edge.modifiers, object(c.modifiers)) << c.line;
    // The last row carries created_at=5, yet the time passed by the caller has to win.
    EXPECT_EQ(edge.created_at, 42.0) << c.line;
    EXPECT_FALSE(edge.session_id || edge.event_id) << c.line;
  }
}

TEST(ZephApplyStatements, NamespacesAndTimeText) {
  Graph graph;
  apply_statements(graph, "[x:Topic] -> [y:Paper] ::mod(time=2024)", 0.0);
  EXPECT_EQ(graph.nodes.at("topic").namespace_name, "x");
  EXPECT_EQ(graph.nodes.at("paper").namespace_name, "y");
  // The bare 2024 was parsed as a double before it became text, hence the ".0".
  EXPECT_EQ(graph.edges.at(0).time, "2024.0");
}

// The source is made first: its spelling names a node that both ends share.
TEST(ZephApplyStatements, TheSourceNamesANodeBothEndsShare) {
  struct Case {
    const char* line;
    std::optional<std::string> namespace_name;
  };
  // Both spellings fold to the key "my_doc", so one node results. Its namespace comes from
  // whichever end gives one: the second row takes "y" from the target although the source made the
  // node.
  for (const Case& c : {Case{R"([My-Doc] -> [my_doc] ::mod(action="loops"))", std::nullopt},
                        Case{R"([My-Doc] -> [y:my_doc] ::mod(action="loops"))", "y"},
                        Case{R"([x:My-Doc] -> [my_doc] ::mod(action="loops"))", "x"}}) {
    Graph graph;
    apply_statements(graph, c.line, 0.0);
    ASSERT_EQ(graph.nodes.size(), 1u) << c.line;
    EXPECT_EQ(graph.nodes.at("my_doc").name, "My-Doc") << c.line;
    EXPECT_EQ(graph.nodes.at("my_doc").namespace_name, c.namespace_name) << c.line;
    ASSERT_EQ(graph.edges.size(), 1u) << c.line;
    EXPECT_EQ(graph.edges[0].source, "My-Doc") << c.line;
    EXPECT_EQ(graph.edges[0].target, "My-Doc") << c.line;
  }
}

TEST(ZephApplyStatements, IntrinsicStatementsSetAttributesOnly) {
  Graph graph;
  // X and x share a key, so this counts as a statement about one node. Modifiers that describe an
  // edge, such as rule, source, time and confidence, are kept out of the metadata; title and
  // user_confidence remain, the latter as a number despite its quotes.
  apply_statements(graph,
                   "[ns:X] -> [x] ::mod(action=\"intrinsic_properties\", title=\"T\", rule=\"definitional\", "
                   "source=\"user\", time=\"t\", edge_class=\"c\", confidence=0.3, user_confidence=\"0.7\")",
                   5.0);
  EXPECT_TRUE(graph.edges.empty());
  const Node& node = graph.nodes.at("x");
  EXPECT_EQ(node.name, "X");
  EXPECT_EQ(node.namespace_name, "ns");
  EXPECT_EQ(node.metadata, object(R"({"title":"T","user_confidence":0.7})"));

  // With no properties to set, the node is still made with its namespace, and its metadata is an
  // empty object, not null.
  Graph empty_properties;
  apply_statements(empty_properties, R"([r:root_a] -> [root_a] ::mod(action="intrinsic_properties"))", 0.0);
  EXPECT_EQ(empty_properties.nodes.at("root_a").namespace_name, "r");
  EXPECT_EQ(empty_properties.nodes.at("root_a").metadata, Json::object());
}

TEST(ZephApplyStatements, SelfRelationWithOtherActionIsAnEdge) {
  Graph graph;
  // Equal ends alone do not make a statement intrinsic; the action decides.
  apply_statements(graph, R"([X] -> [X] ::mod(action="loops"))", 0.0);
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].source, "X");
  EXPECT_EQ(graph.edges[0].target, "X");
}

TEST(ZephApplyStatements, RepetitionAndVersions) {
  Graph graph;
  apply_statements(graph, "[A] -> [B] ::mod(action=\"t\")\n[A] -> [B] ::mod(action=\"t\")", 1.0);
  EXPECT_EQ(graph.edges.size(), 1u);
  // An added source is merged into the existing edge, which keeps its first time, 1.0.
  apply_statements(graph, R"([A] -> [B] ::mod(action="t", source="user"))", 2.0);
  ASSERT_EQ(graph.edges.size(), 1u);
  EXPECT_EQ(graph.edges[0].modifiers.at("source"), "user");  // a repetition can still mark the edge
  EXPECT_EQ(graph.edges[0].created_at, 1.0);
  // A confidence of 0.8 against the stored 1.0 makes a new version: the old edge stays at position
  // 0 and the index moves to position 1.
  apply_statements(graph, R"([A] -> [B] ::mod(action="t", confidence=0.8))", 3.0);
  EXPECT_EQ(graph.edges.size(), 2u);
  EXPECT_EQ(graph.edge_index.at({"a", "b"}), 1u);
}

TEST(ZephSanitizeValue, MakesQuotedValuesSafe) {
  // Replaced text is not scanned again: in ":::" the first two colons become one and the third
  // stays, which leaves "::". In "-->" only the last two characters form an arrow, so two dashes
  // remain. Runs of whitespace, no-break spaces included, shrink to one space and vanish at the
  // ends.
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"say \"hi\" [x] -> y \u2192 z a::b\nnext", "say 'hi' (x) - y - z a:b next"},
      {":::", "::"},
      {"-->", "--"},
      {" \t\n ", ""},
      {"a\u00A0\u00A0b", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_value(c.input), c.expected) << c.input;
}

TEST(ZephSanitizeValue, SanitizedTextParsesBackUnchanged) {
  // The sanitized value still holds ")" and ":mod(", so the parser must end a quoted value at its
  // closing quote and not at a parenthesis.
  const std::string value = sanitize_value("A \"quoted\" [title] -> with ) and ::mod( inside");
  const Statement statement = only_statement("[A] -> [B] ::mod(note=\"" + value + "\")");
  EXPECT_EQ(statement.modifiers.at("note"), value);
}

}  // namespace
}  // namespace zeph
