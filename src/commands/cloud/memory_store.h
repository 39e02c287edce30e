/*
 * Keeps entries in a map that tests may inspect and edit directly, behind the same interface as a
 * real store. Each call consults its failure set before the map, so a refused call changes nothing
 * and is never reported as a missing entry, even where the entry does not exist.
 */
#pragma once
// For tests: a credential store in memory, with failures that can be switched on per entry.

#include <map>
#include <set>

#include "commands/cloud/credential_store.h"

namespace kova::cloud::testing {

class MemoryStore final : public CredentialStore {
 public:
  std::map<std::string, std::string> entries;
  // Keyed by the full entry name, so "a#1" fails a single chunk while the head "a" keeps working.
  std::set<std::string> failing_sets, failing_gets, failing_removes;

  std::variant<std::string, StoreError> get(const std::string& account) override {
    if (failing_gets.count(account)) return StoreError{false, "store locked"};
    auto found = entries.find(account);
    if (found == entries.end()) return StoreError{true, "no entry"};
    return found->second;
  }
  std::optional<StoreError> set(const std::string& account, const std::string& secret) override {
    if (failing_sets.count(account)) return StoreError{false, "store refused the write"};
    entries[account] = secret;
    return std::nullopt;
  }
  std::optional<StoreError> remove(const std::string& account) override {
    if (failing_removes.count(account)) return StoreError{false, "store refused the delete"};
    // Erase returns the number of entries removed; 0 means the account was absent.
    if (!entries.erase(account)) return StoreError{true, "no entry"};
    return std::nullopt;
  }
};

}  // namespace kova::cloud::testing
