#pragma once
// The narrow face of the system's credential store: whole entries of one service, named by
// an account text. A missing entry is told apart from every other failure.

#include <optional>
#include <string>
#include <variant>

namespace kova::cloud {

struct StoreError {
  bool no_entry = false;  // the entry does not exist
  std::string text;       // the store's display text; never holds a secret
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual std::variant<std::string, StoreError> get(const std::string& account) = 0;
  // Creates or replaces the entry.
  virtual std::optional<StoreError> set(const std::string& account, const std::string& secret) = 0;
  virtual std::optional<StoreError> remove(const std::string& account) = 0;
};

}  // namespace kova::cloud
