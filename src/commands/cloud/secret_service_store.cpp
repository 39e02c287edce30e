/*
 * Stores entries in the desktop's Secret Service through libsecret, found by their service and
 * account attributes. Get, set and remove share one course: probe whether the service can be
 * reached, make the blocking libsecret call, then turn a GError into a StoreError. The probe runs
 * on a thread of its own, so a silent bus holds the caller for a few seconds at most. Only a call
 * that succeeds without a match is reported as no_entry.
 */
#include "commands/cloud/secret_service_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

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

// Takes over the error, which must not be null, and frees it after copying the text. no_entry
// stays false, so callers do not take a failure for an absent entry.
StoreError taken_error(GError* error) {
  StoreError out{false, error->message ? error->message : "credential store failure"};
  g_error_free(error);
  return out;
}

constexpr const char* kServiceName = "org.freedesktop.secrets";
// Where no Secret Service runs, libsecret waits on D-Bus for far longer than a caller should.
constexpr auto kReachDeadline = std::chrono::seconds(3);
// Limits each bus call by itself. Two slow calls could take 4 s together, so kReachDeadline still
// sets the caller's wait.
constexpr int kBusCallMillis = 2000;

std::string taken_message(GError* error) {
  std::string text = error->message ? error->message : "unknown failure";
  g_error_free(error);
  return text;
}

// Empty when the session bus has the Secret Service or can start it; otherwise why not.
std::string service_problem() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return taken_message(error);
  // Both calls share one `error`, which GLib requires to be null on entry. That holds because the
  // second call is made only after the first has succeeded.
  const auto call = [&](const char* method, GVariant* parameters, const GVariantType* reply) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       method, parameters, reply, G_DBUS_CALL_FLAGS_NONE, kBusCallMillis, nullptr,
                                       &error);
  };
  std::string problem;
  if (GVariant* owned = call("NameHasOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"))) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    // No owner only means that the service is not running; the bus may still be able to start it.
    // Any reply to the start request counts as success, so its code is not read.
    if (!has_owner) {
      if (GVariant* started =
              call("StartServiceByName", g_variant_new("(su)", kServiceName, 0u), G_VARIANT_TYPE("(u)")))
        g_variant_unref(started);
      else
        problem = taken_message(error);
    }
  } else {
    problem = taken_message(error);
  }
  g_object_unref(bus);
  return problem;
}

// Nullopt when the service can be reached; decided within kReachDeadline. Where it runs,
// the store's calls are left unbounded, as unlocking a keyring may wait for the user.
std::optional<StoreError> unreachable_service() {
  // Shared with the thread because this function may return at the deadline while the probe is
  // still running and has yet to set its result.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto answer = promise->get_future();
  // Detached so that nobody waits for a stuck probe. A future taken from a promise, unlike one
  // from std::async, does not block when destroyed.
  std::thread([promise] { promise->set_value(service_problem()); }).detach();
  std::string problem = answer.wait_for(kReachDeadline) == std::future_status::ready
                            ? answer.get()
                            : "no answer from the session bus within " + std::to_string(kReachDeadline.count()) + " s";
  if (problem.empty()) return std::nullopt;
  return StoreError{false, "the Secret Service is not available: " + problem};
}

}  // namespace

std::variant<std::string, StoreError> SecretServiceStore::get(const std::string& account) {
  if (auto missing = unreachable_service()) return *missing;
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", kSecretService,
                                                          "account", account.c_str(), nullptr);
  // Checked before the null test, as the lookup returns null both on a failure and when nothing
  // matches.
  if (error) return taken_error(error);
  if (!value) return StoreError{true, kNoEntry};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied with its length, so NUL bytes survive, and before the unref that may free the buffer.
  std::string text(bytes, length);
  secret_value_unref(value);
  return text;
}

std::optional<StoreError> SecretServiceStore::set(const std::string& account, const std::string& secret) {
  if (auto missing = unreachable_service()) return missing;
  // Binary form, so a value holding a NUL is kept whole.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  // The label is for people browsing their keyring; lookups go by the attributes.
  const std::string label = std::string(kSecretService) + " " + account;
  GError* error = nullptr;
  // An item in the collection with the same attributes is updated, which gives the replacing that
  // the interface promises.
  secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
                                    "service", kSecretService, "account", account.c_str(), nullptr);
  // Released before the error check, so both ways out free it.
  secret_value_unref(value);
  if (error) return taken_error(error);
  return std::nullopt;
}

std::optional<StoreError> SecretServiceStore::remove(const std::string& account) {
  if (auto missing = unreachable_service()) return missing;
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", kSecretService, "account",
                                                      account.c_str(), nullptr);
  if (error) return taken_error(error);
  // False without an error means that no item matched.
  if (!removed) return StoreError{true, kNoEntry};
  return std::nullopt;
}

}  // namespace kova::cloud
