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
  if (::geteuid() != 0) {
    EXPECT_FALSE(has_gpu_render_node(dri.path())) << "a render node closed to this user";
  }
  ::chmod(node.c_str(), 0600);
  EXPECT_TRUE(has_gpu_render_node(dri.path()));
}

TEST(PaintingMode, PaintsOnTheCpuWithoutAGpuAndCompositesOnlyWithEnoughCpus) {
  TempFolder dri;
  dri.write("renderD128", "");
  struct Case {
    const char* what;
    bool gpu;
    int cpus;
    bool cpu_painting;
    bool composite;
  };
  const Case cases[] = {
      {"a GPU", true, 2, false, true},
      {"no GPU, two CPUs", false, 2, true, false},
      {"no GPU, three CPUs", false, kCompositingCpus - 1, true, false},
      {"no GPU, four CPUs", false, kCompositingCpus, true, true},
      {"no GPU, eight CPUs", false, 8, true, true},
  };
  for (const Case& c : cases) {
    ::unsetenv(kVariable);
    const PaintingMode mode = choose_painting_mode(c.gpu ? dri.path() : dri / "missing", c.cpus);
    EXPECT_EQ(mode.composite, c.composite) << c.what;
    EXPECT_EQ(std::getenv(kVariable) != nullptr, c.cpu_painting) << c.what;
    if (c.cpu_painting) {
      EXPECT_STREQ(std::getenv(kVariable), "1") << c.what;
    }
  }

  ::setenv(kVariable, "0", 1);
  EXPECT_TRUE(choose_painting_mode(dri / "missing", 2).composite) << "GPU painting asked for keeps its compositor";
  EXPECT_STREQ(std::getenv(kVariable), "0");
  ::unsetenv(kVariable);
  EXPECT_GE(usable_cpus(), 1);
}

}  // namespace
}  // namespace shell
