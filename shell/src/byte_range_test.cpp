/*
 * Checks parse_range with a table of headers for a 100-byte file, then with an empty file. The
 * table covers closed, open and suffix ranges, ends that are cut to the file, ranges that cannot
 * be met and headers that fall back to the whole file.
 */
#include "byte_range.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ParseRange, SingleRangesAgainstAHundredBytes) {
  struct Case {
    const char* header;
    RangeKind kind;
    std::uint64_t first, last;
  };
  const Case cases[] = {
      {"bytes=0-9", RangeKind::partial, 0, 9},
      {"bytes=90-", RangeKind::partial, 90, 99},
      {"bytes=-10", RangeKind::partial, 90, 99},
      {"bytes=-500", RangeKind::partial, 0, 99},
      {"bytes=50-5000", RangeKind::partial, 50, 99},
      {"bytes=100-", RangeKind::unsatisfiable, 0, 0},
      {"bytes=-0", RangeKind::unsatisfiable, 0, 0},
      {"bytes=9-1", RangeKind::whole, 0, 0},
      {"bytes=0-1,5-6", RangeKind::whole, 0, 0},
      {"items=0-1", RangeKind::whole, 0, 0},
      {"bytes=x-1", RangeKind::whole, 0, 0},
      {"bytes=-", RangeKind::whole, 0, 0},
      {"", RangeKind::whole, 0, 0},
  };
  for (const auto& c : cases) {
    RangeRequest r = parse_range(c.header, 100);
    EXPECT_EQ(r.kind, c.kind) << c.header;
    // The zeros in the other rows are only fillers, so the bounds are compared for partial ranges
    // alone.
    if (c.kind == RangeKind::partial) {
      EXPECT_EQ(r.range.first, c.first) << c.header;
      EXPECT_EQ(r.range.last, c.last) << c.header;
    }
  }
}

// With no bytes, even offset 0 lies past the end and a suffix has nothing to return; neither may
// reach the size - 1 arithmetic.
TEST(ParseRange, EmptyFileCannotSatisfyARange) {
  EXPECT_EQ(parse_range("bytes=0-", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(parse_range("bytes=-1", 0).kind, RangeKind::unsatisfiable);
}

}  // namespace
}  // namespace shell
