/*
 * Checks that the parallel reader gives what one-by-one calls give, over 300 generated notes, a
 * broken file, a missing file and a plain path.
 */
#include "doc/document_reads.h"

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "portable/portable_path.h"
#include "test_support/temp_folder.h"

namespace zeph {
namespace {

// Compares these six fields; a difference in another field of DocFacts would pass unnoticed.
bool same_facts(const DocFacts& a, const DocFacts& b) {
  return a.title == b.title && a.tags == b.tags && a.category == b.category && a.kova_id == b.kova_id &&
         a.headings == b.headings && a.links == b.links;
}

// Portable paths resolve on every thread; missing and broken files read as they do one at a time.
TEST(ZephDocumentReads, SameFactsAndMetadataAsOneByOne) {
  kova::test_support::TempFolder dir;
  set_portable_env(RootMap{{"r", dir.file("root")}});
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    dir.write("root/n" + std::to_string(i) + ".md", "---\ntags: [a" + std::to_string(i % 5) + "]\n---\n# Note " +
                                                        std::to_string(i) + "\nSee [[n" + std::to_string(i + 1) +
                                                        "]].\n");
    paths.push_back("zeph://r/n" + std::to_string(i) + ".md");
  }
  dir.write("root/bad.md", "# Bad \xFF\n");
  // These land at indexes 100, 101 and 102. The last names n7.md by its plain path, so that one
  // file is read through two spellings.
  paths.insert(paths.begin() + 100, {"zeph://r/bad.md", "zeph://r/gone.md", dir.file("root/n7.md")});

  std::vector<const std::string*> wanted;
  // The pointers refer into `paths`, which must not grow from here on.
  for (const std::string& path : paths) wanted.push_back(&path);
  const std::vector<DocumentRead> reads = read_documents(wanted);
  ASSERT_EQ(reads.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(same_facts(reads[i].facts, analyse_document(paths[i]))) << paths[i];
    const auto metadata = file_status(resolve_stored_path(paths[i]));
    ASSERT_EQ(reads[i].metadata.has_value(), metadata.has_value()) << paths[i];
    if (metadata) {
      // Equal inode numbers show that both calls reached the same file.
      EXPECT_EQ(reads[i].metadata->st_ino, metadata->st_ino) << paths[i];
    }
  }
  // Index 150 less the three inserted gives n147, and 147 % 5 is 2.
  EXPECT_EQ(reads[150].facts.tags, std::vector<std::string>{"a2"});  // n147, after the three inserted
  EXPECT_FALSE(reads[101].metadata.has_value());                     // the missing file
  // Keeps later tests from resolving against this temporary folder.
  set_portable_env({});
}

}  // namespace
}  // namespace zeph
