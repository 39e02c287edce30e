/*
 * Turns a file's modification time and size into a short text, and keeps a JSON object of such
 * texts, by path, in a file named after the library file. Reading streams that JSON through a SAX
 * handler into a list in file order, and the map form is built from the list, so both forms accept
 * and refuse the same files. Writing has two steps, making the text and replacing the file, which
 * lets a caller prepare the text early and hold it back until the library itself is saved.
 */
#include "ops/fingerprints.h"

#include <iterator>

#include "base/file_io.h"
#include "base/json_text.h"

namespace zeph {

namespace {

std::string fingerprints_file(const std::string& library_file) { return library_file + ".fingerprints.json"; }

// Appends the decimal digits of the value.
void append_decimal(std::string& out, unsigned __int128 value) {
  // The largest 128-bit value has 39 decimal digits, so 40 places are enough. They are filled from
  // the back because the remainder gives the lowest digit first.
  char digits[40];
  char* first = std::end(digits);
  // The body runs at least once, so zero comes out as "0" and not as nothing.
  do {
    *--first = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  out.append(first, std::end(digits));
}

}  // namespace

void file_fingerprint_into(const struct stat& info, std::string& out) {
  out.clear();
  // A negative time would wrap to a huge number in the unsigned conversion below.
  if (info.st_mtim.tv_sec < 0) return;
  // The conversion has to come before the multiplication, or the product would be computed in the
  // type of tv_sec.
  const unsigned __int128 nanos = static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
                                  static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
  append_decimal(out, nanos);
  out.push_back(':');
  append_decimal(out, static_cast<std::uint64_t>(info.st_size));
}

std::string file_fingerprint(const struct stat& info) {
  std::string fingerprint;
  file_fingerprint_into(info, fingerprint);
  return fingerprint;
}

namespace {

// Reads the side file's one object of texts straight into a list, without building the
// document first: a large library's side file holds one entry per document.
class FingerprintReader : public nlohmann::json_sax<Json> {
 public:
  explicit FingerprintReader(FingerprintList& entries) : entries_(entries) {}

  // True only for the outermost object; a nested one finds depth 1, and returning false ends the
  // parse.
  bool start_object(std::size_t) override { return depth_++ == 0; }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool key(string_t& key) override {
    // The value stays empty until string() fills it. A key's value comes right after it, so back()
    // is then its entry.
    entries_.emplace_back(std::move(key), std::string());
    return true;
  }
  bool string(string_t& value) override {
    // A bare text outside an object arrives at depth 0 and is refused.
    if (depth_ != 1 || entries_.empty()) return false;
    entries_.back().second = std::move(value);
    return true;
  }
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  // Returning false makes sax_parse report failure through its result.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  FingerprintList& entries_;
  int depth_ = 0;
};

}  // namespace

FingerprintList read_fingerprint_list(const std::string& library_file) {
  FingerprintList entries;
  const auto content = read_whole_file(fingerprints_file(library_file));
  if (!content) return entries;
  // A side file of 4800 bytes reserves room for 100 entries.
  entries.reserve(content->size() / 48);  // about what one entry takes
  FingerprintReader reader(entries);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(*content, &reader, Json::input_format_t::json, /*strict=*/true);
  } catch (const Json::exception&) {
    parsed = false;
  }
  // Entries gathered before the fault go too: {"p":"1:1","q":7} has already stored p when the
  // number is refused.
  if (!parsed) entries.clear();
  return entries;
}

FingerprintMap read_fingerprints(const std::string& library_file) {
  FingerprintList entries = read_fingerprint_list(library_file);
  FingerprintMap fingerprints;
  fingerprints.reserve(entries.size());
  // Going in file order lets the later of two equal paths win: "1:1" and then "3:3" for p leaves
  // "3:3".
  for (auto& [path, value] : entries) fingerprints.insert_or_assign(std::move(path), std::move(value));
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
  // "i:3:4" becomes "3:4", while a value without the prefix is returned whole.
  if (stored.starts_with("i:")) stored.remove_prefix(2);
  return stored;
}

}  // namespace zeph
