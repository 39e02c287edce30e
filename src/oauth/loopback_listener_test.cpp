#include "oauth/loopback_listener.h"

#include <gtest/gtest.h>

#include "command_api/managed_state.h"
#include "oauth/oauth_commands.h"
#include "oauth/test_client.h"

namespace kova {
namespace {

std::shared_ptr<LoopbackListener> bind_or_die(const std::vector<std::uint16_t>& ports) {
  auto bound = LoopbackListener::bind_first_free(ports);
  // An ASSERT cannot be used in a function that returns a value. If the bind failed, std::get
  // below throws and ends the test.
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<LoopbackListener>>(bound));
  return std::get<std::shared_ptr<LoopbackListener>>(bound);
}

// Two ports the system just handed out and released again, so they are most likely free.
std::vector<std::uint16_t> two_free_ports() {
  // Both listeners stay open until the return, so the two ports differ.
  auto a = bind_or_die({0});
  auto b = bind_or_die({0});
  return {a->port(), b->port()};
}

TEST(LoopbackListener, EmptyListHasNoFreePort) {
  auto bound = LoopbackListener::bind_first_free({});
  ASSERT_TRUE(std::holds_alternative<std::string>(bound));
  EXPECT_EQ(std::get<std::string>(bound), "no free callback port");
}

TEST(LoopbackListener, PortZeroGivesTheSystemsChoiceOnLoopback) {
  auto listener = bind_or_die({0});
  EXPECT_NE(listener->port(), 0);
  EXPECT_TRUE(testing::LoopbackPeer(listener->port()).connected());
}

TEST(LoopbackListener, BusyPortIsSkippedAndAllBusyFails) {
  const auto ports = two_free_ports();
  auto first = bind_or_die({ports[0]});
  // `first` still holds ports[0], so the walk through the list has to go on to ports[1]. Both
  // listeners must stay alive for the last bind to find every port busy.
  auto second = bind_or_die(ports);
  EXPECT_EQ(second->port(), ports[1]);

  auto none = LoopbackListener::bind_first_free(ports);
  ASSERT_TRUE(std::holds_alternative<std::string>(none));
  EXPECT_EQ(std::get<std::string>(none), "no free callback port");
}

TEST(OAuthStateSwap, SecondBindTakesTheNextPortAndClosesTheFirst) {
  OAuthState state;
  const auto ports = two_free_ports();
  auto first = bind_listener_into(state, ports);
  // The state still holds ports[0] during this bind, so ports[1] is taken; only the swap
  // afterwards frees ports[0].
  auto second = bind_listener_into(state, ports);
  ASSERT_TRUE(std::holds_alternative<std::uint16_t>(first));
  ASSERT_TRUE(std::holds_alternative<std::uint16_t>(second));
  EXPECT_EQ(std::get<std::uint16_t>(first), ports[0]);
  EXPECT_EQ(std::get<std::uint16_t>(second), ports[1]);
  EXPECT_FALSE(testing::LoopbackPeer(ports[0]).connected());
  EXPECT_TRUE(testing::LoopbackPeer(ports[1]).connected());
}

TEST(OAuthStateSwap, FailedBindLeavesTheKeptListener) {
  OAuthState state;
  auto kept = bind_listener_into(state, {0});
  ASSERT_TRUE(std::holds_alternative<std::uint16_t>(kept));
  // The only port offered is the one the state itself holds, so the bind fails before any swap.
  auto failed = bind_listener_into(state, {std::get<std::uint16_t>(kept)});
  ASSERT_TRUE(std::holds_alternative<std::string>(failed));
  ASSERT_NE(state.listener, nullptr);
  EXPECT_EQ(state.listener->port(), std::get<std::uint16_t>(kept));
}

TEST(OAuthStateSwap, TakeEmptiesTheState) {
  OAuthState state;
  EXPECT_EQ(take_listener(state), nullptr);
  bind_listener_into(state, {0});
  EXPECT_NE(take_listener(state), nullptr);
  EXPECT_EQ(take_listener(state), nullptr);
}

}  // namespace
}  // namespace kova
