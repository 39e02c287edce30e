#include "commands/search/grep_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/search/line_matcher.h"
#include "commands/search/text_source.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

constexpr std::size_t kInitialBuffer = 64 * 1024;

// Line feeds in [begin, end), eight bytes at a time.
std::uint64_t count_line_feeds(const char* begin, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t count = 0;
  while (end - begin >= 8) {
    std::uint64_t word;
    std::memcpy(&word, begin, 8);
    const std::uint64_t x = word ^ (kOnes * '\n');  // zero bytes where the line feeds were
    const std::uint64_t nonzero = (((x & kLow7) + kLow7) | x) & ~kLow7;
    count += 8 - static_cast<std::uint64_t>(__builtin_popcountll(nonzero));
    begin += 8;
  }
  for (; begin < end; ++begin) count += *begin == '\n';
  return count;
}

// Why the search of one file ended early.
enum class Stop { no, file, call };

// Collects the matching lines of one file at a time into the call's list.
class MatchCollector {
 public:
  explicit MatchCollector(std::vector<GrepMatch>& out) : out_(out) {}
  void start_file(const std::string& path) { path_ = &path; }

  // The sink for one matching line (terminator included).
  Stop collect_grep_match(std::uint64_t line_number, std::string_view line) {
    if (!text::is_valid_utf8(line)) return Stop::file;
    const bool room_before = out_.size() < kGrepMaxMatches;
    out_.push_back({*path_, line_number, std::string(text::trim_trailing_white_space(line))});
    return room_before && out_.size() < kGrepMaxMatches ? Stop::no : Stop::file;
  }
  bool full() const { return out_.size() >= kGrepMaxMatches; }

 private:
  std::vector<GrepMatch>& out_;
  const std::string* path_ = nullptr;
};

// Searches blocks of whole lines; keeps the line count across blocks of one file.
class BlockSearcher {
 public:
  BlockSearcher(const LineMatcher& matcher, MatchCollector& sink, std::optional<std::string>& error)
      : matcher_(matcher), sink_(sink), error_(error) {}

  void start_file() { next_line_ = 1; }

  // `block` holds whole lines; only the last may lack its line feed (at the end of a file,
  // `last` true, when the lines need no counting past the last match).
  Stop search(std::string_view block, bool last) {
    return matcher_.has_block_search() ? search_candidates(block, last) : search_each_line(block);
  }

 private:
  Stop report(std::uint64_t number, std::string_view line) {
    const auto verdict = matcher_.match_line(line);
    if (verdict.error) {
      error_ = verdict.error;
      return Stop::call;
    }
    if (!verdict.matched) return Stop::no;
    return sink_.collect_grep_match(number, line);
  }

  Stop search_each_line(std::string_view block) {
    std::size_t pos = 0;
    while (pos < block.size()) {
      const char* nl = static_cast<const char*>(std::memchr(block.data() + pos, '\n', block.size() - pos));
      const std::size_t end = nl ? static_cast<std::size_t>(nl - block.data()) + 1 : block.size();
      const Stop stop = report(next_line_++, block.substr(pos, end - pos));
      if (stop != Stop::no) return stop;
      pos = end;
    }
    return Stop::no;
  }

  // The block pattern finds candidate lines fast; each is then confirmed on its own.
  Stop search_candidates(std::string_view block, bool last) {
    std::size_t pos = 0;      // a line start
    std::size_t counted = 0;  // line feeds counted up to here
    std::uint64_t line_at_counted = next_line_;
    while (pos < block.size()) {
      const auto found = matcher_.find_in_block(block, pos);
      if (found.error) {
        error_ = found.error;
        return Stop::call;
      }
      if (!found.matched || found.start >= block.size()) break;
      const char* base = block.data();
      std::size_t line_start = found.start;
      while (line_start > pos && base[line_start - 1] != '\n') --line_start;
      const char* nl = static_cast<const char*>(std::memchr(base + found.start, '\n', block.size() - found.start));
      const std::size_t line_end = nl ? static_cast<std::size_t>(nl - base) + 1 : block.size();
      line_at_counted += count_line_feeds(base + counted, base + line_start);
      counted = line_start;
      const Stop stop = report(line_at_counted, block.substr(line_start, line_end - line_start));
      if (stop != Stop::no) return stop;
      pos = line_end;
    }
    if (!last) next_line_ = line_at_counted + count_line_feeds(block.data() + counted, block.data() + block.size());
    return Stop::no;
  }

  const LineMatcher& matcher_;
  MatchCollector& sink_;
  std::optional<std::string>& error_;
  std::uint64_t next_line_ = 1;
};

// Streams one file through a reused buffer; the buffer grows only for long lines.
Stop search_file(int fd, BlockSearcher& searcher, std::vector<char>& buf) {
  TextSource source(fd);
  searcher.start_file();
  std::size_t filled = 0;
  for (;;) {
    const bool more = source.fill(buf, filled);
    if (source.failed()) return Stop::file;
    if (!more) {
      return filled ? searcher.search(std::string_view(buf.data(), filled), true) : Stop::no;
    }
    if (filled < kInitialBuffer) continue;  // a small file is searched once, whole
    const void* last_nl = memrchr(buf.data(), '\n', filled);
    if (!last_nl) continue;
    const std::size_t whole = static_cast<std::size_t>(static_cast<const char*>(last_nl) - buf.data()) + 1;
    const Stop stop = searcher.search(std::string_view(buf.data(), whole), false);
    if (stop != Stop::no) return stop;
    std::memmove(buf.data(), buf.data() + whole, filled - whole);
    filled -= whole;
  }
}

// The matches of one run of consecutive paths, or the error that ended it.
struct SliceResult {
  std::vector<GrepMatch> matches;
  std::optional<std::string> error;
};

// Searches paths[begin, end) one after another with its own matcher and buffer, stopping at
// the call's limit as the whole search would.
SliceResult search_slice(const LineMatcher& matcher, const std::vector<std::string>& paths, std::size_t begin,
                         std::size_t end, std::vector<char>& buf) {
  SliceResult result;
  MatchCollector collector(result.matches);
  BlockSearcher searcher(matcher, collector, result.error);
  for (std::size_t i = begin; i < end && !collector.full(); ++i) {
    const std::string& path = paths[i];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // folders, pipes and devices are skipped
      ::close(fd);
      continue;
    }
    collector.start_file(path);
    const Stop stop = search_file(fd, searcher, buf);
    ::close(fd);
    if (stop == Stop::call) break;
  }
  return result;
}

// Files per slice: enough to keep a thread busy, few enough that work past the limit stays small.
constexpr std::size_t kSlicePaths = 64;
constexpr unsigned kMaxThreads = 4;

// The slices' results joined in path order: exactly what one pass over the paths would find.
class SliceMerger {
 public:
  explicit SliceMerger(std::size_t slices) : done_(slices) {}

  // Records a finished slice; true once the joined prefix holds the limit or an error.
  bool finish(std::size_t slice, SliceResult result) {
    std::lock_guard lock(mutex_);
    done_[slice] = std::move(result);
    while (!finished_ && next_ < done_.size() && done_[next_]) {
      SliceResult& part = *done_[next_];
      for (GrepMatch& match : part.matches) {
        if (out_.size() >= kGrepMaxMatches) break;
        out_.push_back(std::move(match));
      }
      // An error counts only where one pass would have reached it, before the limit.
      if (part.error && out_.size() < kGrepMaxMatches) error_ = std::move(part.error);
      done_[next_].reset();
      ++next_;
      finished_ = error_.has_value() || out_.size() >= kGrepMaxMatches;
    }
    return finished_;
  }

  std::variant<std::vector<GrepMatch>, std::string> take() {
    if (error_) return *error_;
    return std::move(out_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::optional<SliceResult>> done_;
  std::size_t next_ = 0;
  bool finished_ = false;
  std::vector<GrepMatch> out_;
  std::optional<std::string> error_;
};

}  // namespace

std::variant<std::vector<GrepMatch>, std::string> grep_content(const std::vector<std::string>& paths,
                                                               const std::string& query, bool ignore_case) {
  auto compiled = LineMatcher::compile(query, ignore_case);
  if (auto* error = std::get_if<std::string>(&compiled)) return *error;
  const std::size_t slices = (paths.size() + kSlicePaths - 1) / kSlicePaths;
  const unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>({slices, std::max(1u, std::thread::hardware_concurrency()), kMaxThreads}));
  std::vector<char> buf(kInitialBuffer);
  if (threads <= 1) {
    SliceResult result = search_slice(*std::get<std::unique_ptr<LineMatcher>>(compiled), paths, 0, paths.size(), buf);
    if (result.error) return *result.error;
    return std::move(result.matches);
  }

  // Many files: opening and reading them dominates, so threads take slices in order and the
  // results are joined in path order. Each thread has its own matcher (a matcher's scratch
  // space is not shared).
  SliceMerger merger(slices);
  std::atomic<std::size_t> next_slice{0};
  std::atomic<bool> finished{false};
  auto work = [&](const LineMatcher& matcher, std::vector<char>& buffer) {
    while (!finished.load()) {
      const std::size_t slice = next_slice.fetch_add(1);
      if (slice >= slices) return;
      const std::size_t begin = slice * kSlicePaths;
      SliceResult result = search_slice(matcher, paths, begin, std::min(paths.size(), begin + kSlicePaths), buffer);
      if (merger.finish(slice, std::move(result))) finished.store(true);
    }
  };
  std::vector<std::unique_ptr<LineMatcher>> matchers;
  for (unsigned i = 1; i < threads; ++i) {
    auto more = LineMatcher::compile(query, ignore_case);
    matchers.push_back(std::move(std::get<std::unique_ptr<LineMatcher>>(more)));
  }
  std::vector<std::thread> helpers;
  std::vector<std::vector<char>> buffers(matchers.size(), std::vector<char>(kInitialBuffer));
  for (std::size_t i = 0; i < matchers.size(); ++i)
    helpers.emplace_back(work, std::cref(*matchers[i]), std::ref(buffers[i]));
  work(*std::get<std::unique_ptr<LineMatcher>>(compiled), buf);
  for (std::thread& helper : helpers) helper.join();
  return merger.take();
}

nlohmann::ordered_json write_grep_matches(const std::vector<GrepMatch>& matches) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : matches) {
    nlohmann::ordered_json record;
    record["path"] = m.path;
    record["line"] = m.line;
    record["text"] = m.text;
    out.push_back(std::move(record));
  }
  return out;
}

shell::Answer zeph_grep_content(const Args& args, const shell::Invocation&) {
  auto found = grep_content(args.text_list("paths"), args.text("query"), args.boolean("ignoreCase"));
  if (auto* error = std::get_if<std::string>(&found)) return fail(*error);
  return ok(write_grep_matches(std::get<std::vector<GrepMatch>>(found)));
}

}  // namespace kova::commands
