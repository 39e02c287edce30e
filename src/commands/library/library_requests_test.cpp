/*
 * Checks device stamping and the library_touch request directly, without commands or a bridge.
 */
#include "commands/library/library_requests.h"

#include <gtest/gtest.h>

namespace kova::library {
namespace {

using nlohmann::json;

// The first three inputs are not objects and give the bare stamp. The last two hold a key with an
// odd value, 7 or null, which must survive.
TEST(StampDevice, AddsOnlyWhatIsMissing) {
  const struct {
    json input, expected;
  } cases[] = {
      {json(), {{"platform", "linux"}, {"app_version", "1.4.11"}}},
      {"text", {{"platform", "linux"}, {"app_version", "1.4.11"}}},
      {json::array({1}), {{"platform", "linux"}, {"app_version", "1.4.11"}}},
      {{{"id", "d"}}, {{"id", "d"}, {"platform", "linux"}, {"app_version", "1.4.11"}}},
      {{{"platform", 7}}, {{"platform", 7}, {"app_version", "1.4.11"}}},
      {{{"app_version", nullptr}}, {{"app_version", nullptr}, {"platform", "linux"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp_device(c.input), c.expected) << c.input.dump();
}

// A device that is a text is replaced by the stamp, while other members such as `n` pass through.
TEST(LibraryTouchRequest, StampsTheDeviceAndRefusesNonObjects) {
  EXPECT_EQ(library_touch_request("{}").value(), R"({"device":{"app_version":"1.4.11","platform":"linux"}})");
  EXPECT_EQ(library_touch_request(R"({"device":"x","n":1.5})").value(),
            R"({"device":{"app_version":"1.4.11","platform":"linux"},"n":1.5})");
  // The first three fail to parse, "{} {}" because of what follows the first object. The rest are
  // valid JSON but no objects, and must be refused with the same prefix.
  for (const char* bad : {"", "nope", "{} {}", "3", "\"x\"", "true"}) {
    const auto request = library_touch_request(bad);
    ASSERT_FALSE(request.ok()) << bad;
    EXPECT_TRUE(request.error().starts_with("zeph library_touch: bad request json: ")) << request.error();
  }
}

}  // namespace
}  // namespace kova::library
