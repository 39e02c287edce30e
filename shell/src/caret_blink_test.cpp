/*
 * Drives the caret blink timeout with a clock that moves only when told, so the tests need neither
 * real time nor a main loop. The clock keeps each armed callback under its handle and notes the
 * seconds asked for; a test then fires them or counts what is still armed. The list filled by the
 * blink setter shows each call to it, so an unneeded one fails the test.
 */
#include "caret_blink.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace shell {
namespace {

// A clock that fires only when told.
struct ManualClock {
  std::map<unsigned, std::function<void()>> armed;
  unsigned next = 1;
  std::vector<int> seconds;
  CaretBlinkTimeout::Clock clock() {
    return {[this](int s, std::function<void()> fire) {
              seconds.push_back(s);
              armed[next] = std::move(fire);
              return next++;
            },
            [this](unsigned handle) { armed.erase(handle); }};
  }
  void fire_all() {
    // Moved out before the loop, since a callback may arm or disarm a timer and so change the map
    // being walked.
    auto due = std::move(armed);
    armed.clear();
    for (auto& [handle, fire] : due) fire();
  }
};

TEST(CaretBlinkTimeout, StopsAfterTheTimeoutAndBlinksAgainAtInput) {
  ManualClock clock;
  std::vector<bool> set;
  CaretBlinkTimeout blink(
      10, [&](bool on) { set.push_back(on); }, clock.clock());
  EXPECT_TRUE(blink.blinking());
  EXPECT_TRUE(set.empty());
  clock.fire_all();
  EXPECT_FALSE(blink.blinking());
  EXPECT_EQ(set, std::vector<bool>({false}));
  EXPECT_TRUE(clock.armed.empty());
  blink.input();
  EXPECT_EQ(set, std::vector<bool>({false, true}));
  EXPECT_EQ(clock.armed.size(), 1u);
  // One timer armed at construction and one by the input, each for the full ten seconds.
  EXPECT_EQ(clock.seconds, std::vector<int>({10, 10}));
}

TEST(CaretBlinkTimeout, EachInputCountsTheTimeoutAfreshWithOneTimerArmed) {
  ManualClock clock;
  std::vector<bool> set;
  CaretBlinkTimeout blink(
      10, [&](bool on) { set.push_back(on); }, clock.clock());
  blink.input();
  blink.input();
  EXPECT_EQ(clock.armed.size(), 1u);
  EXPECT_TRUE(set.empty());
  clock.fire_all();
  EXPECT_EQ(set, std::vector<bool>({false}));
}

TEST(CaretBlinkTimeout, ItsTimerEndsWithIt) {
  ManualClock clock;
  {
    CaretBlinkTimeout blink(
        10, [](bool) {}, clock.clock());
  }
  EXPECT_TRUE(clock.armed.empty());
}

}  // namespace
}  // namespace shell
