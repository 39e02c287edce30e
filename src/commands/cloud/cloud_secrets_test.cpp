/*
 * Runs the read, write, delete, sweep and split functions against an in-memory store and checks
 * both what they return and which raw entries they leave behind. The expected entries spell out
 * the stored layout: a short value sits whole under its account, a longer one under
 * "{account}#{i}" keys with the chunk count in the head. Failures are switched on for single keys,
 * so a test can break one step of a write that touches several entries. Stores are local to their
 * tests, so no state passes between them.
 */
#include "commands/cloud/cloud_secrets.h"

#include <gtest/gtest.h>

#include "commands/cloud/memory_store.h"

namespace kova::cloud {
namespace {

using testing::MemoryStore;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::vector<std::size_t> chunk_sizes(std::string_view value) {
  std::vector<std::size_t> sizes;
  for (auto chunk : split_into_chunks(value)) sizes.push_back(chunk.size());
  return sizes;
}

std::string must_read(MemoryStore& store, const std::string& account) {
  SecretRead read = read_cloud_secret(store, account);
  EXPECT_FALSE(read.error) << *read.error;
  EXPECT_TRUE(read.value);
  return read.value.value_or("<none>");
}

// A chunk ends early rather than cut a character. Of 400 three-byte characters, 341 fit (1023
// bytes) and 59 are left (177 bytes). A two-byte character after 1023 bytes would end at 1025, so
// it moves whole into the second chunk.
TEST(SplitIntoChunks, KeepsCharactersWholeWithinTheLimit) {
  const struct {
    std::string value;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {"", {}},
      {repeat("a", 1024), {1024}},
      {repeat("a", 1025), {1024, 1}},
      {repeat("a", 2500), {1024, 1024, 452}},
      {repeat("\xe2\x82\xac", 400), {1023, 177}},    // three-byte characters
      {repeat("a", 1023) + "\xc3\xa9", {1023, 2}},   // boundary inside a character
      {repeat("\xf0\x9f\x98\x80", 257), {1024, 4}},  // four-byte characters fit exactly
  };
  for (const auto& c : cases) EXPECT_EQ(chunk_sizes(c.value), c.sizes) << c.value.size();
}

// Pins both sides of the limit: 1024 bytes give one entry and no "#0", while 1025 give a head with
// count 2 and chunks of 1024 bytes and 1 byte.
TEST(CloudSecrets, StoresUpTo1024BytesWholeAndLongerInChunks) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "whole", repeat("w", 1024)));
  EXPECT_EQ(store.entries.at("whole"), repeat("w", 1024));
  EXPECT_EQ(store.entries.count("whole#0"), 0u);

  ASSERT_FALSE(write_cloud_secret(store, "long", repeat("l", 1025)));
  EXPECT_EQ(store.entries.at("long"), std::string("\x01kova-chunked:2"));
  EXPECT_EQ(store.entries.at("long#0"), repeat("l", 1024));
  EXPECT_EQ(store.entries.at("long#1"), "l");

  EXPECT_EQ(must_read(store, "whole"), repeat("w", 1024));
  EXPECT_EQ(must_read(store, "long"), repeat("l", 1025));
}

// The explicit length 10 keeps the text after the NUL, which a plain literal would lose. The last
// value is 65,536 bytes, exactly 64 full chunks and so the longest ASCII text that is accepted.
TEST(CloudSecrets, RoundTripsEveryShape) {
  const std::string values[] = {
      "",
      "token",
      repeat("\xe2\x82\xac", 2000),
      std::string("\x01kova-chunked:7"),  // looks like a head: stored chunked so it reads back as itself
      std::string("\x01kova-chunked:"),
      std::string("nul\0inside", 10),
      repeat("x", kChunkBytes * kMaxChunks),
  };
  for (const auto& value : values) {
    // A fresh store for each value, so that a chunk left by one case cannot complete the read of
    // another.
    MemoryStore store;
    ASSERT_FALSE(write_cloud_secret(store, "acct", value));
    EXPECT_EQ(must_read(store, "acct"), value) << value.size();
  }
}

TEST(CloudSecrets, NeverSetReadsAsNothing) {
  MemoryStore store;
  SecretRead read = read_cloud_secret(store, "nobody");
  EXPECT_FALSE(read.value);
  EXPECT_FALSE(read.error);
}

TEST(CloudSecrets, ShorterWritesSweepTheChunksLeftOver) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("5", 5 * 1024)));
  // Five chunks and their head.
  ASSERT_EQ(store.entries.size(), 6u);
  // Shares the "#0" ending but not the account, so the sweeps for "a" must leave it alone.
  store.entries["unrelated#0"] = "kept";

  // Chunks 0 to 2 are overwritten and the sweep takes 3 and 4. The later write of "short" needs no
  // chunks at all, so 0 to 2 must go too.
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("3", 3 * 1024)));
  EXPECT_EQ(store.entries.count("a#3"), 0u);
  EXPECT_EQ(store.entries.count("a#4"), 0u);
  EXPECT_EQ(must_read(store, "a"), repeat("3", 3 * 1024));

  ASSERT_FALSE(write_cloud_secret(store, "a", "short"));
  EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"a", "short"}, {"unrelated#0", "kept"}}));
}

// The sweep removes indexes 0 and 1, finds 2 missing and ends there, so 3 stays. It relies on
// chunks being numbered without gaps.
TEST(CloudSecrets, SweepStopsAtTheFirstGap) {
  MemoryStore store;
  store.entries = {{"a#0", "x"}, {"a#1", "x"}, {"a#3", "x"}};
  delete_secret_chunks(store, "a", 0);
  EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"a#3", "x"}}));
}

// Deleting an account that was never stored counts as success. The 3000 bytes make three chunks
// and a head, and none of the four entries may remain.
TEST(CloudSecrets, DeleteRemovesChunksAndHeadAndAcceptsNothingStored) {
  MemoryStore store;
  EXPECT_FALSE(delete_cloud_secret(store, "never"));
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("d", 3000)));
  EXPECT_FALSE(delete_cloud_secret(store, "a"));
  EXPECT_TRUE(store.entries.empty());
}

// All cases see the same three chunks, so only the head decides the result: count 0 reads as an
// empty value although chunks exist, and "+3" reads like "3".
TEST(CloudSecrets, ReadsHeadForms) {
  const std::string marker(kChunkMarker);
  const struct {
    std::string head;
    std::optional<std::string> value;
  } cases[] = {
      {marker + "0", ""},
      {marker + "+3", "abc"},
      {marker + "3", "abc"},
      {marker + "", std::nullopt},
      {marker + "-3", std::nullopt},
      {marker + "3a", std::nullopt},
      {marker + "++3", std::nullopt},
      {marker + " 3", std::nullopt},
      {marker + "18446744073709551616", std::nullopt},  // one past the 64-bit range
  };
  for (const auto& c : cases) {
    MemoryStore store;
    store.entries = {{"a", c.head}, {"a#0", "a"}, {"a#1", "b"}, {"a#2", "c"}};
    SecretRead read = read_cloud_secret(store, "a");
    if (c.value) {
      EXPECT_EQ(read.value, c.value) << c.head;
    } else {
      ASSERT_TRUE(read.error) << c.head;
      // With 0 as the start position, rfind can match only at the front, which makes this a test
      // for a prefix.
      EXPECT_EQ(read.error->rfind("bad chunk header", 0), 0u);
    }
  }
}

// The text after the marker could be part of a secret, so the error may quote neither it nor the
// marker.
TEST(CloudSecrets, ErrorsNeverCarryStoredText) {
  MemoryStore store;
  store.entries["a"] = std::string(kChunkMarker) + "hunter2";
  SecretRead read = read_cloud_secret(store, "a");
  ASSERT_TRUE(read.error);
  EXPECT_EQ(read.error->find("hunter2"), std::string::npos);
  EXPECT_EQ(read.error->find("kova-chunked"), std::string::npos);
}

// 2500 bytes make chunks 0, 1 and 2. The message pairs the zero-based index with the total, so the
// last chunk is "2/3". Putting "a#1" back lets the read get as far as "a#2", where a locked store
// is reported in the same form as an absent entry.
TEST(CloudSecrets, MissingChunkNamesItsIndexAndTheStoreText) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("m", 2500)));
  store.entries.erase("a#1");
  EXPECT_EQ(read_cloud_secret(store, "a").error, "secret chunk 1/3 missing: no entry");
  store.entries["a#1"] = "back";
  store.failing_gets.insert("a#2");
  EXPECT_EQ(read_cloud_secret(store, "a").error, "secret chunk 2/3 missing: store locked");
}

TEST(CloudSecrets, StoreFailuresPassTheirText) {
  MemoryStore store;
  store.failing_gets.insert("a");
  EXPECT_EQ(read_cloud_secret(store, "a").error, "store locked");
  store.failing_sets.insert("b");
  EXPECT_EQ(write_cloud_secret(store, "b", "v"), "store refused the write");
  store.entries["c"] = "v";
  store.failing_removes.insert("c");
  EXPECT_EQ(delete_cloud_secret(store, "c"), "store refused the delete");
}

// With "a#1" refused, chunks of both values can lie side by side. Were the old head still there, a
// read would join them into a value nobody wrote; without it the account reads as never set, and a
// later full write restores it.
TEST(CloudSecrets, FailedChunkedWriteNeverJoinsNewAndOldChunks) {
  MemoryStore store;
  const std::string old_value = repeat("o", 5 * 1024);
  ASSERT_FALSE(write_cloud_secret(store, "a", old_value));
  store.failing_sets.insert("a#1");

  EXPECT_EQ(write_cloud_secret(store, "a", repeat("n", 3 * 1024)), "store refused the write");
  SecretRead read = read_cloud_secret(store, "a");
  EXPECT_FALSE(read.error);
  EXPECT_FALSE(read.value);  // the head was retired before the first chunk changed

  store.failing_sets.clear();
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("n", 3 * 1024)));
  EXPECT_EQ(must_read(store, "a"), repeat("n", 3 * 1024));
}

// An earlier value stored whole depends on no chunk entry, so it can stay readable until the new
// head replaces it. Contrast the chunked case above, where the old head has to go first.
TEST(CloudSecrets, FailedChunkedWriteKeepsAnEarlierWholeValue) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "a", "old"));
  store.failing_sets.insert("a#0");
  EXPECT_TRUE(write_cloud_secret(store, "a", repeat("n", 2000)));
  EXPECT_EQ(must_read(store, "a"), "old");
}

// The old head must go before its chunks are overwritten. When the store refuses that, the write
// ends with the store's text and the old chunks still match their head.
TEST(CloudSecrets, HeadThatCannotBeRetiredStopsTheWrite) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "a", repeat("o", 2000)));
  store.failing_removes.insert("a");
  EXPECT_EQ(write_cloud_secret(store, "a", repeat("n", 3000)), "store refused the delete");
  EXPECT_EQ(must_read(store, "a"), repeat("o", 2000));
}

// The chunk count is checked before the store is changed, so the old value survives a refusal. In
// the three-byte case 64 chunks of 341 characters hold 21,824, and the 21,825th needs one more.
TEST(CloudSecrets, ValuesBeyondTheSweptChunksAreRefusedUntouched) {
  MemoryStore store;
  ASSERT_FALSE(write_cloud_secret(store, "a", "old"));
  auto error = write_cloud_secret(store, "a", repeat("x", kChunkBytes * kMaxChunks + 1));
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "secret too long: it needs 65 chunks of at most 1024 bytes, the limit is 64");
  EXPECT_EQ(store.entries, (std::map<std::string, std::string>{{"a", "old"}}));
  // Multi-byte text reaches the limit sooner: 65,475 bytes of three-byte characters need 65 chunks.
  EXPECT_TRUE(write_cloud_secret(store, "a", repeat("\xe2\x82\xac", 21825)));
}

}  // namespace
}  // namespace kova::cloud
