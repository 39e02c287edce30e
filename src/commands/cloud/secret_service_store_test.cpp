// Runs through run_with_secret_service.sh, which provides a private Secret Service, and on a
// session bus without one (or no bus at all), where every call must fail soon and say why.
#include "commands/cloud/secret_service_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "commands/cloud/cloud_secrets.h"

namespace kova::cloud {
namespace {

// The fixture for tests that need a live service. The store object is new for each test, but the
// entries live in the service and outlast it, so the tests that set an entry also delete it.
class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so without the variable no
    // entry is written to the session's own service.
    if (!std::getenv("KOVA_SECRET_SERVICE_TEST"))
      GTEST_SKIP() << "needs the private Secret Service of run_with_secret_service.sh";
  }
  SecretServiceStore store;
};

// What another client of the store sees: the item found by its two attributes.
std::optional<std::string> lookup_by_attributes(const std::string& account) {
  // DONT_MATCH_NAME makes libsecret ignore the schema name, so an item saved under another name
  // still matches by its attributes. The entry with the null name ends the attribute list.
  static const SecretSchema any_schema = {
      "org.example.Other",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  gchar* found = secret_password_lookup_sync(&any_schema, nullptr, nullptr, "service", "kova-md-cloud", "account",
                                             account.c_str(), nullptr);
  if (!found) return std::nullopt;
  // Copied first, because the text from libsecret must be released with its own free function.
  std::string text(found);
  secret_password_free(found);
  return text;
}

TEST_F(SecretServiceStoreTest, EntriesLiveUnderTheServiceWithTheAccountAsAttribute) {
  ASSERT_FALSE(store.set("session", "tok-1"));
  EXPECT_EQ(lookup_by_attributes("session"), "tok-1");
  ASSERT_FALSE(store.set("session", "tok-2"));  // replaced, not added
  EXPECT_EQ(std::get<std::string>(store.get("session")), "tok-2");
  ASSERT_FALSE(store.remove("session"));
  EXPECT_FALSE(lookup_by_attributes("session"));
}

TEST_F(SecretServiceStoreTest, MissingEntriesAreToldApart) {
  // No test sets this account, so the answer must be an error with no_entry, not an empty string.
  auto got = store.get("never-set");
  ASSERT_TRUE(std::holds_alternative<StoreError>(got));
  EXPECT_TRUE(std::get<StoreError>(got).no_entry);
  auto removed = store.remove("never-set");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(removed->no_entry);
}

TEST_F(SecretServiceStoreTest, ChunkedValuesRoundTripAndDeleteCleanly) {
  std::string value;
  for (int i = 0; i < 3000; ++i) value += static_cast<char>('a' + i % 26);
  // The explicit length 3 keeps the leading NUL, which a plain C string would end at. It makes
  // 3003 bytes in all, with a NUL and a two-byte character among them.
  value += std::string("\0\xc3\xa9", 3);
  ASSERT_FALSE(write_cloud_secret(store, "assistant-key", value));
  // The account's own item holds only a marker with the number of pieces, here 3; the text itself
  // lies in items such as "assistant-key#0".
  EXPECT_EQ(lookup_by_attributes("assistant-key"), std::string("\x01kova-chunked:3"));
  EXPECT_EQ(read_cloud_secret(store, "assistant-key").value, value);

  ASSERT_FALSE(write_cloud_secret(store, "assistant-key", "short"));
  // Going from a chunked value to a short one must also remove the old pieces, or they would stay
  // behind unused.
  EXPECT_FALSE(lookup_by_attributes("assistant-key#0"));
  EXPECT_EQ(read_cloud_secret(store, "assistant-key").value, "short");

  ASSERT_FALSE(delete_cloud_secret(store, "assistant-key"));
  SecretRead read = read_cloud_secret(store, "assistant-key");
  // After deletion a read gives neither value nor error: a missing entry is a normal result at
  // this level.
  EXPECT_FALSE(read.value);
  EXPECT_FALSE(read.error);
}

TEST(SecretServiceAbsent, CallsFailSoonNamingTheMissingService) {
  if (!std::getenv("KOVA_NO_SECRET_SERVICE_TEST")) GTEST_SKIP() << "needs a session without a Secret Service";
  SecretServiceStore store;
  // Soon: the bus's own answer that nobody owns the name, not the end of a call's time-out.
  const auto check = [](const char* call, std::optional<StoreError> error) {
    // ASSERT_TRUE leaves only this lambda, so the remaining calls are still checked after one
    // fails.
    ASSERT_TRUE(error) << call;
    // An absent service must not look like a missing entry.
    EXPECT_FALSE(error->no_entry) << call;
    // rfind from position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(error->text.rfind("the Secret Service is not available: ", 0), 0u) << call << ": " << error->text;
    EXPECT_EQ(error->text.find("Timeout was reached"), std::string::npos) << call << ": " << error->text;
  };
  check("set", store.set("session", "tok"));
  check("remove", store.remove("session"));
  auto got = store.get("session");
  ASSERT_TRUE(std::holds_alternative<StoreError>(got));
  check("get", std::get<StoreError>(got));
}

}  // namespace
}  // namespace kova::cloud
