/*
 * Tells by pointer identity whether a read came from the cache: the same SharedGraph means reuse,
 * a different one means the file was loaded again. The tests hold the first graph while comparing,
 * so a new one cannot take its address. The fixture empties the process-wide slot before and after
 * each test and writes a fresh file, so no entry carries over.
 */
#include "ops/library_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "ingest/library_file.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

Graph graph_with(const char* name) {
  Graph graph;
  ensure_node(graph, name);
  return graph;
}

struct timespec modification_time(const std::string& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mtim;
}

void set_modification_time(const std::string& file, struct timespec when) {
  const struct timespec times[2] = {when, when};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

class ZephLibraryCache : public ::testing::Test {
 protected:
  void SetUp() override {
    invalidate_library_cache();
    ASSERT_TRUE(save_graph(graph_with("first"), file).ok());
  }
  void TearDown() override { invalidate_library_cache(); }

  SharedGraph get(const std::string& path) {
    auto graph = cached_graph(path);
    EXPECT_TRUE(graph.ok()) << graph.error();
    return graph.ok() ? graph.value() : nullptr;
  }

  kova::test_support::TempFolder dir;
  // Initialised from dir, so it must stay declared after it.
  std::string file = dir.file("lib.orrery");
};

TEST_F(ZephLibraryCache, ReusedWhileStampMatches) {
  const SharedGraph first = get(file);
  EXPECT_EQ(get(file), first);
  EXPECT_TRUE(first->nodes.contains("first"));
}

TEST_F(ZephLibraryCache, ReadAgainWhenTimeOrSizeChanges) {
  const SharedGraph first = get(file);
  struct timespec later = modification_time(file);
  // The bytes stay the same, so a new pointer shows that the mtime alone forces a reload.
  later.tv_sec += 10;
  set_modification_time(file, later);
  const SharedGraph second = get(file);
  EXPECT_NE(second, first);
  EXPECT_TRUE(first->nodes.contains("first"));  // holders keep their graph
}

TEST_F(ZephLibraryCache, SameTimeAndSizeKeepsTheCachedGraph) {
  const SharedGraph first = get(file);
  const struct timespec stamp = modification_time(file);
  const auto size = fs::file_size(file);
  ASSERT_TRUE(save_graph(graph_with("other"), file).ok());  // same length of name: same size
  ASSERT_EQ(fs::file_size(file), size);
  // With the old mtime restored and both names five letters long, the stamp matches although the
  // content differs; the cache does not look at content.
  set_modification_time(file, stamp);
  EXPECT_EQ(get(file), first);
}

TEST_F(ZephLibraryCache, OtherSpellingOfThePathReplacesTheEntry) {
  const SharedGraph first = get(file);
  // Names the same file, but paths are compared as text, so this read takes over the slot and the
  // first spelling must load again.
  const std::string other_spelling = dir.path() + "/./lib.orrery";
  const SharedGraph second = get(other_spelling);
  EXPECT_NE(second, first);
  EXPECT_EQ(get(other_spelling), second);
  EXPECT_NE(get(file), first);
}

TEST_F(ZephLibraryCache, InvalidateEmptiesTheSlot) {
  const SharedGraph first = get(file);
  invalidate_library_cache();
  EXPECT_NE(get(file), first);
}

TEST_F(ZephLibraryCache, MissingFileIsEmptyAndNeverCached) {
  const std::string missing = dir.file("missing.orrery");
  const SharedGraph a = get(missing);
  EXPECT_TRUE(a->nodes.empty());
  // A missing file has no stamp, so both calls load, and each gets its own empty graph.
  EXPECT_NE(get(missing), a);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ZephLibraryCache, FileBeforeTheEpochIsNeverCached) {
  set_modification_time(file, {-100, 0});
  const SharedGraph a = get(file);
  EXPECT_NE(get(file), a);
}

TEST_F(ZephLibraryCache, FailedReadKeepsThePreviousEntry) {
  const SharedGraph first = get(file);
  // An empty file can be stamped but fails to load, and cached_graph returns before it touches the
  // slot.
  const std::string broken = dir.write("broken.orrery", "");
  EXPECT_FALSE(cached_graph(broken).ok());
  EXPECT_EQ(get(file), first);
}

}  // namespace
}  // namespace zeph
