#include "ops/fingerprints.h"

#include <fmt/format.h>

#include "base/file_io.h"
#include "base/json_text.h"
#include "json/limited_json.h"

namespace zeph {

namespace {

std::string fingerprints_file(const std::string& library_file) { return library_file + ".fingerprints.json"; }

std::string decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

}  // namespace

std::string file_fingerprint(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0) return {};
  const unsigned __int128 nanos = static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
                                  static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
  return fmt::format("{}:{}", decimal(nanos), static_cast<std::uint64_t>(info.st_size));
}

FingerprintMap read_fingerprints(const std::string& library_file) {
  FingerprintMap fingerprints;
  const auto content = read_whole_file(fingerprints_file(library_file));
  if (!content) return fingerprints;
  const Json parsed = kova::parse_json_limited(*content).value_or(nullptr);
  if (!parsed.is_object()) return fingerprints;
  fingerprints.reserve(parsed.size());
  for (const auto& [path, value] : parsed.items()) {
    if (!value.is_string()) return {};
    fingerprints.emplace(path, value.get<std::string>());
  }
  return fingerprints;
}

void write_fingerprints(const std::string& library_file, const FingerprintMap& fingerprints) {
  if (const auto text = fingerprints_text(fingerprints)) write_fingerprints_text(library_file, *text);
}

std::optional<std::string> fingerprints_text(const FingerprintMap& fingerprints) {
  Json object = Json::object();
  for (const auto& [path, value] : fingerprints) object[path] = value;
  try {
    return compact_json(object);
  } catch (const Json::exception&) {
    return std::nullopt;  // not UTF-8: nothing is written
  }
}

void write_fingerprints_text(const std::string& library_file, std::string_view text) {
  (void)replace_file(fingerprints_file(library_file), text);
}

std::string_view without_ingest_prefix(std::string_view stored) {
  if (stored.starts_with("i:")) stored.remove_prefix(2);
  return stored;
}

}  // namespace zeph
