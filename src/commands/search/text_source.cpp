/*
 * Reads a file descriptor piece by piece and appends its text to the caller's buffer, turning
 * UTF-16 into UTF-8 when the file starts with a byte order mark. The caller repeats fill until it
 * returns false; `filled` marks the end of the valid bytes, and the buffer's size is only room.
 * The encoding, an odd leftover byte and half a surrogate pair are kept between calls, so a
 * character may be split across reads.
 */
#include "commands/search/text_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/utf8.h"

namespace kova::commands {
namespace {
constexpr std::size_t kChunk = 64 * 1024;

void ensure_room(std::vector<char>& buf, std::size_t filled, std::size_t room) {
  // Doubling keeps the number of reallocations low. Growth moves the data, so pointers into the
  // buffer do not survive a fill.
  if (buf.size() < filled + room) buf.resize(std::max(buf.size() * 2, filled + room));
}

void append_text(std::vector<char>& buf, std::size_t& filled, const std::string& text) {
  ensure_room(buf, filled, text.size());
  std::memcpy(buf.data() + filled, text.data(), text.size());
  filled += text.size();
}

// Reads once into `dst`; returns the count, 0 at the end, -1 on an error.
ssize_t read_some(int fd, char* dst, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd, dst, room);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}
}  // namespace

void TextSource::append_utf16(const unsigned char* bytes, std::size_t n, std::vector<char>& buf, std::size_t& filled,
                              bool at_end) {
  std::string out;
  // Every two input bytes become at most three in UTF-8; the extra 4 leave room for what the last
  // call carried over.
  out.reserve(n * 3 / 2 + 4);
  std::string data = pending_;
  data.append(reinterpret_cast<const char*>(bytes), n);
  pending_.clear();
  std::size_t i = 0;
  for (; i + 2 <= data.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(data[i]), b1 = static_cast<unsigned char>(data[i + 1]);
    const char16_t unit = encoding_ == Encoding::utf16le ? char16_t(b0 | (b1 << 8)) : char16_t((b0 << 8) | b1);
    if (high_surrogate_) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        text::append_utf8(out, 0x10000 + ((char32_t(high_surrogate_) - 0xD800) << 10) + (unit - 0xDC00));
        high_surrogate_ = 0;
        continue;
      }
      // The unpaired half becomes U+FFFD, and the current unit is still handled below, so it is
      // not lost.
      text::append_utf8(out, 0xFFFD);
      high_surrogate_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_surrogate_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      text::append_utf8(out, 0xFFFD);
    } else {
      text::append_utf8(out, unit);
    }
  }
  if (i < data.size()) pending_ = data.substr(i);
  if (at_end && (high_surrogate_ || !pending_.empty())) {
    text::append_utf8(out, 0xFFFD);
    high_surrogate_ = 0;
    pending_.clear();
  }
  append_text(buf, filled, out);
}

bool TextSource::fill(std::vector<char>& buf, std::size_t& filled) {
  if (encoding_ == Encoding::utf16le || encoding_ == Encoding::utf16be) {
    raw_.resize(kChunk);
    const ssize_t n = read_some(fd_, reinterpret_cast<char*>(raw_.data()), raw_.size());
    if (n < 0) failed_ = true;
    // At the end of the file this runs with no bytes, just to flush a leftover byte or half pair
    // as U+FFFD.
    append_utf16(raw_.data(), n > 0 ? static_cast<std::size_t>(n) : 0, buf, filled, n <= 0);
    return n > 0;
  }

  // Raw bytes go straight into the caller's buffer.
  ensure_room(buf, filled, kChunk);
  const ssize_t n = read_some(fd_, buf.data() + filled, buf.size() - filled);
  if (n < 0) failed_ = true;
  if (n > 0) filled += static_cast<std::size_t>(n);
  const bool at_end = n <= 0;
  if (encoding_ == Encoding::raw) return !at_end;

  // The start of the file: the mark decides once three bytes are in, or at the end.
  if (filled < 3 && !at_end) return true;
  // Positions past the valid bytes read as 0, so a short file cannot match a mark on stale buffer
  // contents.
  const auto u = [&](std::size_t i) { return i < filled ? static_cast<unsigned char>(buf[i]) : 0u; };
  if (filled >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) {
    encoding_ = u(0) == 0xFF ? Encoding::utf16le : Encoding::utf16be;
    // Copied out first, because the converted text is written over the same buffer from its start.
    const std::string rest(buf.data() + 2, filled - 2);
    filled = 0;
    append_utf16(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), buf, filled, at_end);
    return !at_end;
  }
  encoding_ = Encoding::raw;
  if (filled >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    std::memmove(buf.data(), buf.data() + 3, filled - 3);
    filled -= 3;
  }
  return !at_end;
}

}  // namespace kova::commands
