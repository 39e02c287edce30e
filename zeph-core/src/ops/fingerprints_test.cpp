/*
 * Checks the reading of the side file and the making of fingerprints. The first test writes raw
 * side file texts to a temporary folder and compares the map read back; the second builds stat
 * records by hand, so its expected texts don't depend on a real file's time.
 */
#include "ops/fingerprints.h"

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace zeph {
namespace {

TEST(ZephFingerprints, SideFileIsReadLenientlyAsAnObjectOfTexts) {
  struct Case {
    const char* name;
    std::string text;
    FingerprintMap expected;
  };
  // Apart from the first four, the cases are refused as a whole and not read up to the fault. The
  // deeply nested one already ends at its first bracket, since the reader takes no arrays.
  const std::vector<Case> cases = {
      {"texts",
       R"({"zeph://r/a.md":"1:2","zeph://r/b.md":"i:3:4"})",
       {{"zeph://r/a.md", "1:2"}, {"zeph://r/b.md", "i:3:4"}}},
      {"escapes and trailing white space",
       "{\"zeph://r/\\u00e9 \\\"q\\\".md\":\"5:6\"} \n",
       {{"zeph://r/\xc3\xa9 \"q\".md", "5:6"}}},
      {"a repeated path keeps its last value", R"({"p":"1:1","q":"2:2","p":"3:3"})", {{"p", "3:3"}, {"q", "2:2"}}},
      {"empty object", "{}", {}},
      {"a number", R"({"p":"1:1","q":7})", {}},
      {"null", R"({"p":null})", {}},
      {"a nested object", R"({"p":{"q":"1:1"}})", {}},
      {"a list", R"({"p":["1:1"]})", {}},
      {"not an object", R"(["p","1:1"])", {}},
      {"a bare text", R"("p")", {}},
      {"more after the object", R"({"p":"1:1"} {})", {}},
      {"cut short", R"({"p":"1:1")", {}},
      {"not UTF-8", "{\"p\":\"\xff\"}", {}},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), {}},
  };
  for (const Case& c : cases) {
    kova::test_support::TempFolder dir;
    const std::string library = dir.file("lib.orrery");
    dir.write("lib.orrery.fingerprints.json", c.text);
    EXPECT_EQ(read_fingerprints(library), c.expected) << c.name;
  }
  kova::test_support::TempFolder dir;
  EXPECT_TRUE(read_fingerprints(dir.file("missing.orrery")).empty());
}

TEST(ZephFingerprints, TimeInNanosecondsAndSize) {
  const auto info = [](time_t seconds, long nanoseconds, off_t size) {
    // The empty braces zero the fields that aren't set below.
    struct stat made {};
    made.st_mtim.tv_sec = seconds;
    made.st_mtim.tv_nsec = nanoseconds;
    made.st_size = size;
    return made;
  };
  EXPECT_EQ(file_fingerprint(info(0, 0, 0)), "0:0");
  EXPECT_EQ(file_fingerprint(info(1700000000, 123456789, 2048)), "1700000000123456789:2048");
  // The nanoseconds are added as a number and not joined as text, so 5 ends up as 000000005 after
  // the seconds.
  EXPECT_EQ(file_fingerprint(info(1700000000, 5, 7)), "1700000000000000005:7");
  EXPECT_EQ(file_fingerprint(info(-1, 0, 7)), "");
  std::string reused = "left over from before";
  file_fingerprint_into(info(9, 0, 1), reused);
  EXPECT_EQ(reused, "9000000000:1");
  // The buffer still holds "9000000000:1" here, so this shows that a refused time also clears the
  // old text.
  file_fingerprint_into(info(-5, 0, 1), reused);
  EXPECT_EQ(reused, "");
}

}  // namespace
}  // namespace zeph
