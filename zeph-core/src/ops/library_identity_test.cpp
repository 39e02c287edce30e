/*
 * Works on graphs built in memory, with no library file, and checks how library nodes are ordered,
 * how member edges fold into the summary and what a new id looks like. Times are small literals
 * passed in by hand, so expected orders and counters can be worked out on paper.
 */
#include "ops/library_identity.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

void library_node(Graph& graph, const std::string& name, Json created_at) {
  Json attributes = {{"kind", "library"}};
  // Null leaves the key out, which lets a test make an undated node.
  if (!created_at.is_null()) attributes["created_at"] = created_at;
  set_node_properties(graph, name, std::string("Library"), attributes);
}

TEST(ZephLibraryIdentity, PrimaryIsTheEarliestThenByName) {
  Graph graph;
  library_node(graph, "library_late", 200.0);
  library_node(graph, "library_early", 100.0);
  library_node(graph, "library_b_same", 150.0);
  library_node(graph, "library_a_same", 150.0);
  library_node(graph, "library_undated", nullptr);
  // Text is no number, so this node ties with the undated one behind the others and the name
  // decides: "library_library_x" before "library_undated".
  library_node(graph, "library_library_x", "text");
  std::vector<std::string> order;
  for (const auto& [name, time] : primary_library_node(graph)) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"library_early", "library_a_same", "library_b_same", "library_late",
                                             "library_library_x", "library_undated"}));
  const Json summary = library_summary(graph);
  EXPECT_EQ(summary.at("library").at("id"), "early");
  EXPECT_EQ(summary.at("library").at("schema"), 1);
  EXPECT_EQ(summary.at("aliases"), Json::array({"a_same", "b_same", "late", "x", "undated"}));
  // A library node exists, so the device is ignored and no created_device is added.
  EXPECT_EQ(ensure_library_node(graph, Json{{"id", "dev"}}), "library_early");
  EXPECT_FALSE(graph.nodes.at("library_early").metadata.contains("created_device"));
}

TEST(ZephLibraryIdentity, MembersFoldOverEveryLibraryNode) {
  Graph graph;
  library_node(graph, "library_p", 1.0);
  library_node(graph, "library_q", 2.0);
  touch_member_node(graph, "library_p", "device_d", "Device", Json{{"role", "used_on"}, {"platform", "linux"}}, 10.0);
  touch_member_node(graph, "library_p", "device_d", "Device", Json{{"role", "used_on"}}, 20.0);
  // The library_p edge holds first_seen 10, last_seen 20 and rounds 2, and lost "linux" in the
  // second touch. Folding this one in gives first_seen 5 and rounds 3; its "mac" is older than 20
  // and does not count.
  touch_member_node(graph, "library_q", "device_d", "Device", Json{{"role", "used_on"}, {"platform", "mac"}}, 5.0);
  touch_member_node(graph, "library_p", "device_e", "Device", Json{{"role", "used_on"}}, 20.0);
  // A role other than used_on or synced_with is skipped, so accounts stays empty.
  touch_member_node(graph, "library_p", "account_u", "Account", Json{{"role", "other"}}, 30.0);
  const Json devices = library_summary(graph).at("devices");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], Json({{"app_version", nullptr},
                              {"first_seen", 5.0},
                              {"id", "d"},
                              {"last_seen", 20.0},
                              {"platform", nullptr},
                              {"rounds", 3}}));
  // Both devices were last seen at 20, so the id order d, e decides.
  EXPECT_EQ(devices[1].at("id"), "e");
  EXPECT_EQ(library_summary(graph).at("accounts"), Json::array());
}

TEST(ZephLibraryIdentity, NewIdsAreThirtyTwoHexDigits) {
  Graph graph;
  const std::string name = ensure_library_node(graph, Json{{"id", "dev"}});
  // Eight characters of "library_" and 32 hex digits.
  ASSERT_EQ(name.size(), 8u + 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 8), std::string::npos);
  EXPECT_EQ(graph.nodes.at(name).metadata.at("created_device"), "dev");
  EXPECT_EQ(graph.nodes.at(name).namespace_name, "Library");
}

}  // namespace
}  // namespace zeph
