/*
 * Drives the bridge with a real python3 child running a small script, while a recording engine
 * stands by to show whether the built-in path was used. The script appends what it received to a
 * ".seen" file next to the library path, so the tests can check both directions.
 */
#include "commands/library/python_engine.h"

#include <gtest/gtest.h>

#include "commands/library/library_testing.h"
#include "commands/library/zeph_bridge.h"

namespace kova::library {
namespace {

using test_support::read_file_bytes;
using test_support::write_file_bytes;
using testing::LibraryHome;
using testing::RecordingEngine;

// A script that records its arguments and input, then answers by operation.
constexpr std::string_view kScript = R"(import sys
args = sys.argv[1:]
data = sys.stdin.read()
with open(args[2] + ".seen", "a") as seen:
    seen.write(repr(args[0]) + " " + repr(data) + "\n")
if args[0] == "fail":
    sys.stderr.write("  engine exploded\n")
    sys.exit(2)
sys.stdout.write('{"op": "%s", "lib": "%s"}' % (args[0], args[2]))
sys.stdout.flush()
sys.stdout.buffer.write(b"\xff")
)";

class PythonEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The subfolder and file name must match what the runner appends to the engine folder.
    write_file_bytes(home / "engine/scripts/zeph_bridge.py", std::string(kScript));
    home.env.set("KOVA_ZEPH_ENGINE_DIR", home / "engine");
    home.env.set("KOVA_ZEPH_PYTHON", "1");
  }
  LibraryHome home;
  RecordingEngine engine;
};

TEST_F(PythonEngine, EveryLibraryGoesToTheScriptUnchanged) {
  const auto load = zeph_bridge("zeph", "load", std::nullopt, engine.engine());
  ASSERT_TRUE(load.ok()) << load.error();
  // The script ends its answer with the lone byte 0xff, which arrives as the three-byte
  // replacement character.
  EXPECT_EQ(load.value(), "{\"op\": \"load\", \"lib\": \"" + home.library_file() + "\"}\xef\xbf\xbd");
  ASSERT_TRUE(zeph_bridge("ai-memory", "ingest", R"({"paths":["/a"]})", engine.engine()).ok());
  EXPECT_TRUE(engine.calls.empty());
  // With no request the script reads empty input and does not wait for more.
  EXPECT_EQ(read_file_bytes(home.library_file() + ".seen"), "'load' ''\n");
  EXPECT_EQ(read_file_bytes(home.memory_file() + ".seen"), "'ingest' '{\"paths\":[\"/a\"]}'\n");
  // The script route must not create an environment side file.
  EXPECT_FALSE(std::filesystem::exists(home.library_file() + ".env.json"));
}

TEST_F(PythonEngine, FailuresCarryTheScriptsMessage) {
  // The script writes leading spaces and a line break around its message; both are trimmed.
  EXPECT_EQ(zeph_bridge("zeph", "fail", "{}", engine.engine()).error(), "zeph bridge fail failed: engine exploded");
  home.env.set("KOVA_ZEPH_ENGINE_DIR", home / "nowhere");
  EXPECT_EQ(zeph_bridge("zeph", "load", std::nullopt, engine.engine()).error(),
            "Zeph persistence bridge not found at " + (home / "nowhere/scripts/zeph_bridge.py"));
  // With the variable unset the path falls back to a folder under the temporary home, where no
  // script exists.
  home.env.set("KOVA_ZEPH_ENGINE_DIR", std::nullopt);
  EXPECT_EQ(zeph_bridge("zeph", "load", std::nullopt, engine.engine()).error(),
            "Zeph persistence bridge not found at " + (home / "repos/kova-md-file-manager/scripts/zeph_bridge.py"));
  // The script is still missing here, so this message shows that the library name is checked
  // first.
  EXPECT_EQ(zeph_bridge("nope", "load", std::nullopt, engine.engine()).error(), "zeph bridge: unknown library 'nope'");
}

TEST_F(PythonEngine, OnlyTheExactValueOneSelectsIt) {
  // Neither surrounding spaces nor other words for yes are accepted. The script stays in place, so
  // only the value decides the route.
  for (const char* value : {"0", "true", " 1", "1 ", ""}) {
    home.env.set("KOVA_ZEPH_PYTHON", value);
    EXPECT_FALSE(python_engine_selected()) << value;
    ASSERT_TRUE(zeph_bridge("zeph", "load", std::nullopt, engine.engine()).ok());
  }
  // One call for each of the five values went to the built-in route.
  EXPECT_EQ(engine.calls.size(), 5u);
}

}  // namespace
}  // namespace kova::library
