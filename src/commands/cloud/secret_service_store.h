#pragma once
// The credential store on the Secret Service: one item per entry, found by the attributes
// service = "kova-md-cloud" and account = the entry's account name, in the default collection.

#include "commands/cloud/credential_store.h"

namespace kova::cloud {

inline constexpr const char* kSecretService = "kova-md-cloud";

class SecretServiceStore final : public CredentialStore {
 public:
  std::variant<std::string, StoreError> get(const std::string& account) override;
  std::optional<StoreError> set(const std::string& account, const std::string& secret) override;
  std::optional<StoreError> remove(const std::string& account) override;
};

}  // namespace kova::cloud
