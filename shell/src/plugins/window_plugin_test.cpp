/*
 * Checks that dropped_paths decodes percent escapes, keeps the list's order and drops web links,
 * file URIs of another host and plain text.
 */
#include "plugins/window_plugin.h"

#include <gtest/gtest.h>

namespace shell::plugins {
namespace {

TEST(DroppedPaths, KeepsLocalFilesDecoded) {
  EXPECT_EQ(dropped_paths({"file:///home/u/My%20Notes/a.md", "https://example.com/x.md", "file:///tmp/b.markdown"}),
            (std::vector<std::string>{"/home/u/My Notes/a.md", "/tmp/b.markdown"}));
  EXPECT_TRUE(dropped_paths({"file://remote-host/x.md", "not a uri"}).empty());
}

}  // namespace
}  // namespace shell::plugins
