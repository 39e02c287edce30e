#pragma once
// A file read as UTF-8 in chunks: a UTF-16 file (by its byte-order mark) is transcoded,
// a UTF-8 mark removed, anything else passed on as its raw bytes.

#include <cstddef>
#include <string>
#include <vector>

namespace kova::commands {

class TextSource {
 public:
  explicit TextSource(int fd) : fd_(fd) {}

  // Appends what the next read gives to `buf` from `filled` on (growing it as needed) and
  // advances `filled`. Returns false at the end of the file or on a read error; the
  // call that returns false may still have appended the file's last text.
  bool fill(std::vector<char>& buf, std::size_t& filled);

  bool failed() const { return failed_; }

 private:
  enum class Encoding { unknown, raw, utf16le, utf16be };
  void append_utf16(const unsigned char* bytes, std::size_t n, std::vector<char>& buf, std::size_t& filled,
                    bool at_end);

  int fd_;
  Encoding encoding_ = Encoding::unknown;
  bool failed_ = false;
  std::string pending_;  // half a UTF-16 code unit held back
  char16_t high_surrogate_ = 0;
  std::vector<unsigned char> raw_;
};

}  // namespace kova::commands
