#pragma once
// One key-value store: a JSON object kept in memory and saved whole to its file.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::plugins {

class StoreFile {
 public:
  StoreFile(std::string path, nlohmann::ordered_json defaults, bool override_defaults);

  // Reads the file when it exists: its keys over the defaults (or the defaults over its
  // keys with override_defaults). Throws for a file that is not a JSON object; the store
  // keeps what it had.
  void load();
  // Text of the whole store, written later by write().
  std::string snapshot() const { return data_.dump(2) + "\n"; }
  // Atomic write, the folder created when missing.
  static void write(const std::string& path, const std::string& text);

  const std::string& path() const { return path_; }
  nlohmann::ordered_json& data() { return data_; }
  void reset() { data_ = defaults_; }

 private:
  std::string path_;
  nlohmann::ordered_json defaults_;
  bool override_defaults_;
  nlohmann::ordered_json data_;
};

}  // namespace shell::plugins
