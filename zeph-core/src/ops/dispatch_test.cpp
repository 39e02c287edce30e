/*
 * Runs native_dispatch against a library file on disk and checks replies, error texts, the
 * environment each call leaves behind and which graph the cache holds. The fixture ingests one
 * document and saves the graph, and the tests then name operations to run on that file. The
 * library cache and the portable environment both outlive a call, so the fixture resets them
 * around each test. Several tests compare cached graphs by pointer, which tells a kept graph from
 * an equal one that was read again.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "doc/doc_statements.h"
#include "ingest/library_file.h"
#include "ops/library_cache.h"
#include "portable/portable_path.h"
#include "test_support/temp_folder.h"
#include "testing/engine_fixture.h"
#include "zeph/engine.h"

namespace zeph {
namespace {

class ZephDispatch : public ::testing::Test {
 protected:
  // The root r1 has to be set while plan.md is ingested, because the document is named by its
  // portable path. It is cleared again after the save, so a test starts with an empty environment
  // and has to set r1 itself before it ingests more.
  void SetUp() override {
    invalidate_library_cache();
    dir.write("notes/plan.md", "---\ntitle: Plan\ntags: work\n---\n# Plan details\n");
    set_portable_env({{"r1", dir.file("notes")}});
    Graph graph;
    ingest_document(graph, "zeph://r1/plan.md");
    ASSERT_TRUE(save_graph(graph, file).ok());
    set_portable_env({});
  }
  void TearDown() override {
    invalidate_library_cache();
    set_portable_env({});
  }

  kova::test_support::TempFolder dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string file = dir.file("memory.orrery");
};

TEST_F(ZephDispatch, LoadListsTheDocuments) {
  const OpResult result = native_dispatch("load", file, Json::object());
  ASSERT_TRUE(result.ok()) << result.error();
  // The title comes from the front matter, not from the heading "Plan details", and the plain text
  // "work" is listed as an array of one tag.
  EXPECT_EQ(result.reply(), Json::parse(R"({"docs":[{"category":null,"confidence":null,"folder":"zeph://r1",
      "links":[],"path":"zeph://r1/plan.md","tags":["work"],"title":"Plan"}]})"));
}

TEST_F(ZephDispatch, LoadFailsWithTheLibraryError) {
  // The file exists but has no content, so the error is about a missing table. op_load hands the
  // text of the cache's error on unchanged.
  const std::string broken = dir.write("broken.orrery", "");
  const OpResult result = native_dispatch("load", broken, Json::object());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no such table: nodes");
}

TEST_F(ZephDispatch, UnknownOperations) {
  ASSERT_TRUE(cached_graph(file).ok());
  // Holding this pointer keeps the graph alive, so an equal pointer at the end means the same
  // object and not a new graph at a reused address.
  const SharedGraph cached = cached_graph(file).value();
  // Names match byte for byte: another case, a leading or trailing space and the empty name are
  // all refused, and the error quotes the name exactly as it was sent.
  for (const char* op : {"Load", "LOAD", "", " load", "bogus", "Reindex", "reset "}) {
    const OpResult result = native_dispatch(op, file, Json::object());
    ASSERT_FALSE(result.ok()) << op;
    EXPECT_EQ(result.error(), std::string("zeph-core native dispatch: unknown op '") + op + "'");
  }
  EXPECT_EQ(cached_graph(file).value(), cached);  // the cache keeps its graph
}

TEST_F(ZephDispatch, RequestsThatAreNotObjectsActAsEmpty) {
  for (const char* request : {"null", "[1]", "\"text\"", "3"}) {
    // A leftover root is planted before each call. Without it the check for an empty environment
    // would pass even if the call never touched it.
    set_portable_env({{"stale", "/x"}});
    const OpResult result = native_dispatch("load", file, Json::parse(request));
    EXPECT_TRUE(result.ok()) << request;
    EXPECT_TRUE(portable_env().empty()) << request;
  }
}

TEST_F(ZephDispatch, EnvironmentTakesTextMembersAndIsReplacedByEveryCall) {
  // Only r1 survives, because the number n and the object o are not text.
  native_dispatch("load", file, Json::parse(R"({"env":{"r1":"/a","n":5,"o":{"x":1}}})"));
  EXPECT_EQ(portable_env(), (RootMap{{"r1", "/a"}}));
  // The environment is replaced even though the operation is unknown and the call fails.
  native_dispatch("unknown", file, Json::parse(R"({"env":{"r2":"/b"}})"));
  EXPECT_EQ(portable_env(), (RootMap{{"r2", "/b"}}));
  native_dispatch("load", file, Json::object());
  EXPECT_TRUE(portable_env().empty());
  native_dispatch("load", file, Json::parse(R"({"env":"not an object"})"));
  EXPECT_TRUE(portable_env().empty());
}

// The first load fills the cache, then save_graph changes the file without going through
// native_dispatch. Counting 2 documents afterwards shows that a cached graph is not served once
// its file has changed.
TEST_F(ZephDispatch, CachedLoadSeesChangesOnDisk) {
  ASSERT_EQ(native_dispatch("load", file, Json::object()).reply().at("docs").size(), 1u);
  Graph graph = load_graph(file).value();
  // The load above replaced the environment with an empty one, so r1 must be set again before
  // ingesting.
  set_portable_env({{"r1", dir.file("notes")}});
  ingest_document(graph, "zeph://r1/other.md");
  ASSERT_TRUE(save_graph(graph, file).ok());
  EXPECT_EQ(native_dispatch("load", file, Json::object()).reply().at("docs").size(), 2u);
}

// Reading a large library file again takes seconds: calls that only read keep the cached graph,
// and a change leaves the graph it wrote in the cache, the same as the file.
TEST_F(ZephDispatch, ReadingCallsKeepTheCachedGraphAndChangesKeepTheWrittenOne) {
  // Creating the library node is a write, so it is done before the pointer is taken. The later
  // calls with "ensure" then find the node present and have nothing to change.
  ASSERT_TRUE(native_dispatch("library", file, Json::parse(R"({"ensure":true})")).ok());  // a library node
  const SharedGraph before = cached_graph(file).value();
  for (const char* request : {R"({"op":"list"})", R"({"op":"list","all":true})", R"({})"}) {
    const OpResult listed = native_dispatch("tension", file, Json::parse(request));
    ASSERT_TRUE(listed.ok()) << request << ": " << listed.error();
    EXPECT_EQ(listed.reply(), Json::parse(R"({"tensions":[]})")) << request;
  }
  for (const char* request : {R"({})", R"({"ensure":true})"})
    ASSERT_TRUE(native_dispatch("library", file, Json::parse(request)).ok()) << request;
  EXPECT_EQ(cached_graph(file).value(), before);

  const std::string mark = R"({"op":"mark","a":"zeph://r1/plan.md","b":"zeph://r1/other.md","note":"n"})";
  ASSERT_TRUE(native_dispatch("tension", file, Json::parse(mark)).ok());
  const SharedGraph written = cached_graph(file).value();
  // A write puts a new graph in the cache and leaves the one that `before` still shares as it was.
  EXPECT_NE(written, before);
  const Json listed = native_dispatch("tension", file, Json::parse(R"({"op":"list"})")).reply();
  ASSERT_EQ(listed.at("tensions").size(), 1u);
  const Json touched =
      native_dispatch("library_touch", file, Json::parse(R"({"device":{"id":"d1","platform":"linux"}})")).reply();
  EXPECT_NE(cached_graph(file).value(), written);

  // What the cache serves is what the file holds.
  const Json loaded = native_dispatch("load", file, Json::object()).reply();
  // The replies so far came from the cached graph. Dropping it forces a read of the file, so equal
  // replies below prove that the cache and the file agree after two writes.
  invalidate_library_cache();
  EXPECT_EQ(native_dispatch("tension", file, Json::parse(R"({"op":"list"})")).reply(), listed);
  EXPECT_EQ(native_dispatch("library", file, Json::object()).reply(), touched);
  EXPECT_EQ(native_dispatch("load", file, Json::object()).reply(), loaded);
}

// The link index is kept with the cached graph; a changed library gets its own.
TEST_F(ZephDispatch, ResolvingFollowsTheLibraryAsItChanges) {
  const Json request = Json::parse(R"({"targets":["Plan","other","nothing"]})");
  EXPECT_EQ(native_dispatch("resolve", file, request).reply(),
            Json::parse(R"({"resolved":{"Plan":"zeph://r1/plan.md","other":null,"nothing":null}})"));
  // The graph has not changed since the first call, so this repeat must get the same answer from
  // the index kept with it.
  EXPECT_EQ(native_dispatch("resolve", file, request).reply().at("resolved").at("Plan"), "zeph://r1/plan.md");
  dir.write("notes/other.md", "---\ntitle: Other\n---\n# Other\n");
  Graph graph = load_graph(file).value();
  set_portable_env({{"r1", dir.file("notes")}});
  ingest_document(graph, "zeph://r1/other.md");
  set_portable_env({});
  ASSERT_TRUE(save_graph(graph, file).ok());
  // An index left over from the earlier graph would still answer null for "other".
  EXPECT_EQ(native_dispatch("resolve", file, request).reply(),
            Json::parse(R"({"resolved":{"Plan":"zeph://r1/plan.md","other":"zeph://r1/other.md","nothing":null}})"));
}

// A null sink is refused, and so is a second sink once the recorder is in place.
TEST_F(ZephDispatch, ProgressSinkIsInstalledOnce) {
  EXPECT_FALSE(install_progress_sink(nullptr));
  testing::progress_calls();  // the shared recorder is the process's sink
  EXPECT_FALSE(install_progress_sink([](std::string_view, std::uint64_t, std::uint64_t) {}));
}

TEST_F(ZephDispatch, CallsFromManyThreadsAllSucceed) {
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // For i = 3 the request is {"env":{"t":"3"}}, so each thread can recognise its own value.
      const Json request = {{"env", {{"t", std::to_string(i)}}}};
      for (int n = 0; n < 20; ++n) {
        // The environment is read after the call has returned, while other threads are setting
        // theirs. The count reaches 8 * 20 = 160 only if no thread ever sees the value of another.
        if (native_dispatch("load", file, request).ok() && portable_env().at("t") == std::to_string(i)) ++succeeded;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 160);
}

}  // namespace
}  // namespace zeph
