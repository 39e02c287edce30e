#include <mutex>

#include "command_api/command_api.h"
#include "commands/cloud/cloud_commands.h"
#include "commands/cloud/cloud_secrets.h"
#include "commands/cloud/secret_service_store.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

// One store call sequence at a time, so two writes of one account never interleave their
// chunks and sweeps.
std::mutex& store_order() {
  static std::mutex mutex;
  return mutex;
}

shell::Answer done(const std::optional<std::string>& error) { return error ? fail(*error) : ok(); }

}  // namespace

shell::Answer cloud_secret_get(const Args& args, const shell::Invocation&) {
  cloud::SecretServiceStore store;
  std::lock_guard lock(store_order());
  cloud::SecretRead read = cloud::read_cloud_secret(store, args.text("account"));
  if (read.error) return fail(*read.error);
  if (!read.value) return ok();
  // Another program may have stored bytes that are not text; the reply must stay JSON.
  if (!text::is_valid_utf8(*read.value)) return ok(text::lossy_utf8(*read.value));
  return ok(std::move(*read.value));
}

shell::Answer cloud_secret_set(const Args& args, const shell::Invocation&) {
  cloud::SecretServiceStore store;
  std::lock_guard lock(store_order());
  return done(cloud::write_cloud_secret(store, args.text("account"), args.text("value")));
}

shell::Answer cloud_secret_delete(const Args& args, const shell::Invocation&) {
  cloud::SecretServiceStore store;
  std::lock_guard lock(store_order());
  return done(cloud::delete_cloud_secret(store, args.text("account")));
}

}  // namespace kova::commands
