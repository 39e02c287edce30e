#include "commands/library/child_process.h"

#include <gtest/gtest.h>

namespace kova::library {
namespace {

TEST(RunChild, FeedsInputWhileReadingBothOutputs) {
  // More than a pipe holds in each direction: a child echoing as it reads would deadlock a
  // parent that writes everything first.
  const std::string input(1 << 20, 'x');
  const ChildRun run = run_child({"sh", "-c", "cat; echo done >&2"}, input);
  ASSERT_EQ(run.failure, ChildRun::Failure::none) << run.error;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, input);
  EXPECT_EQ(run.err, "done\n");
}

TEST(RunChild, AcceptsAChildThatAnswersWithoutReading) {
  const ChildRun run = run_child({"sh", "-c", "echo early; exec 0<&-; exit 0"}, std::string(1 << 20, 'y'));
  ASSERT_EQ(run.failure, ChildRun::Failure::none) << run.error;
  EXPECT_EQ(run.out, "early\n");
}

TEST(RunChild, ReportsStatusAndSpawnFailure) {
  const ChildRun failed = run_child({"sh", "-c", "exit 3"}, std::nullopt);
  EXPECT_EQ(failed.exit_code, 3);
  const ChildRun missing = run_child({"kova-no-such-program-here"}, std::nullopt);
  EXPECT_EQ(missing.failure, ChildRun::Failure::spawn);
  EXPECT_EQ(missing.error, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kova::library
