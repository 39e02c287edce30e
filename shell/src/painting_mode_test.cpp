/*
 * Checks the render node search and the mode choice against temporary folders that stand in for
 * the device folder. The mode test changes the process environment, so it clears the variable
 * before its first call and again at the end, to leave nothing for later tests.
 */
#include "painting_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace shell {
namespace {

using kova::test_support::TempFolder;

constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

TEST(PaintingMode, FindsOnlyRenderNodesThisProcessMayOpen) {
  TempFolder dri;
  EXPECT_FALSE(has_gpu_render_node(dri / "missing"));
  EXPECT_FALSE(has_gpu_render_node(dri.path()));
  dri.write("card0", "");
  EXPECT_FALSE(has_gpu_render_node(dri.path())) << "a display card without a render node";
  const std::string node = dri.write("renderD128", "");
  ::chmod(node.c_str(), 0);
  // Root passes the access check whatever the file mode, so this expectation holds only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_FALSE(has_gpu_render_node(dri.path())) << "a render node closed to this user";
  }
  ::chmod(node.c_str(), 0600);
  EXPECT_TRUE(has_gpu_render_node(dri.path()));
}

TEST(PaintingMode, WithoutAGpuPaintsOnTheCpuStraightIntoTheWindow) {
  TempFolder dri;
  dri.write("renderD128", "");
  ::unsetenv(kVariable);
  EXPECT_TRUE(choose_painting_mode(dri.path()).composite) << "a GPU composites";
  EXPECT_EQ(std::getenv(kVariable), nullptr) << "a GPU paints";

  // This call sets the variable itself, which the next line checks.
  EXPECT_FALSE(choose_painting_mode(dri / "missing").composite);
  EXPECT_STREQ(std::getenv(kVariable), "1");

  ::setenv(kVariable, "0", 1);
  // The value "0" must survive: the choice returns before it looks for a node.
  EXPECT_TRUE(choose_painting_mode(dri / "missing").composite) << "GPU painting asked for keeps its compositor";
  EXPECT_STREQ(std::getenv(kVariable), "0");
  ::unsetenv(kVariable);
}

}  // namespace
}  // namespace shell
