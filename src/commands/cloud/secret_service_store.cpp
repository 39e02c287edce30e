#include "commands/cloud/secret_service_store.h"

#include <libsecret/secret.h>

#include <memory>

namespace kova::cloud {
namespace {

constexpr const char* kNoEntry = "no entry in the credential store";

const SecretSchema* schema() {
  // Items are matched by their attributes alone, whatever schema name wrote them.
  static const SecretSchema kSchema = {
      "ai.kova.md.CloudSecret",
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
  return &kSchema;
}

StoreError taken_error(GError* error) {
  StoreError out{false, error->message ? error->message : "credential store failure"};
  g_error_free(error);
  return out;
}

}  // namespace

std::variant<std::string, StoreError> SecretServiceStore::get(const std::string& account) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", kSecretService,
                                                          "account", account.c_str(), nullptr);
  if (error) return taken_error(error);
  if (!value) return StoreError{true, kNoEntry};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string text(bytes, length);
  secret_value_unref(value);
  return text;
}

std::optional<StoreError> SecretServiceStore::set(const std::string& account, const std::string& secret) {
  // Binary form, so a value holding a NUL is kept whole.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  const std::string label = std::string(kSecretService) + " " + account;
  GError* error = nullptr;
  secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                    "service", kSecretService, "account", account.c_str(), nullptr);
  secret_value_unref(value);
  if (error) return taken_error(error);
  return std::nullopt;
}

std::optional<StoreError> SecretServiceStore::remove(const std::string& account) {
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", kSecretService, "account",
                                                      account.c_str(), nullptr);
  if (error) return taken_error(error);
  if (!removed) return StoreError{true, kNoEntry};
  return std::nullopt;
}

}  // namespace kova::cloud
