/*
 * Holds a JSON object in memory over its defaults and moves it to and from disk. load() merges
 * into a separate object and swaps it in last, so a throw leaves data_ untouched. write() takes
 * finished text and no store, so a snapshot can be written while the store goes on changing.
 */
#include "plugins/store_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "files/folders.h"

#include "json/limited_json.h"
#include "plugins/support.h"

namespace shell::plugins {

// data_ copies defaults_, so defaults_ must stay declared before it in the class.
StoreFile::StoreFile(std::string path, nlohmann::ordered_json defaults, bool override_defaults)
    : path_(std::move(path)),
      defaults_(defaults.is_object() ? std::move(defaults) : nlohmann::ordered_json::object()),
      override_defaults_(override_defaults),
      data_(defaults_) {}

void StoreFile::load() {
  std::string text;
  try {
    text = read_whole_file(path_);
  } catch (const std::runtime_error&) {
    // The read error does not say why it failed, so stat asks again; a failure other than a
    // missing file is rethrown.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return;  // not written yet
    throw;
  }
  auto read = kova::parse_ordered_json_limited(text);
  nlohmann::ordered_json parsed = read ? std::move(*read) : nlohmann::ordered_json();
  if (!parsed.is_object()) throw std::runtime_error("the store file " + path_ + " does not hold a JSON object");
  nlohmann::ordered_json merged = defaults_;
  for (auto& [key, value] : parsed.items()) {
    if (!override_defaults_ || !merged.contains(key)) merged[key] = value;
  }
  data_ = std::move(merged);
}

void StoreFile::write(const std::string& path, const std::string& text) {
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    std::string folder = path.substr(0, slash);
    if (int code = kova::files::make_own_folders(folder)) throw os_error_about(code, folder);
  }
  write_file_atomically(path, text, kova::files::kPrivateFileMode);
}

}  // namespace shell::plugins
