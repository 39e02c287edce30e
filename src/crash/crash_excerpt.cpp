/*
 * Splits the log into sessions at the start markers, takes the last but one and, if it holds a
 * panic that counts, builds a report from a header, a few earlier lines and the panic block.
 * Redaction runs once over the finished text. The pieces are views into the log text, so that text
 * has to stay alive and unchanged until the report is built.
 */
#include "crash/crash_excerpt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "crash/log_file.h"
#include "crash/log_records.h"
#include "crash/redaction.h"
#include "text/utf8.h"

namespace kova {
namespace {

// Ends right before the version number, so version_in can read on from the end of the match.
constexpr std::string_view kSessionMarker = "kova-md started (v";
constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::size_t kEarlierLines = 6;
constexpr std::size_t kLineCharacters = 160;
// This limit counts bytes, unlike the one for earlier lines, which counts characters.
constexpr std::size_t kPanicBytes = 8192;

// The line that begins at `start`, without its "\n".
std::string_view line_at(std::string_view text, std::size_t start) {
  const std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::string_view without_cr(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Calls `visit(start, line)` for every line of `text`, without an empty one after a final "\n".
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  // The added 1 steps over the "\n". For "a\nb" the lines start at 0 and 2, then start becomes 4,
  // past the size of 3, and the loop ends.
  for (std::size_t start = 0; start < text.size();) {
    const std::string_view line = line_at(text, start);
    // A visitor returns true to stop early and false to go on.
    if (visit(start, line)) return;
    start += line.size() + 1;
  }
}

// Markers count only where the setup hook and the panic hook write them, at the start of
// their own records, so that a logged message cannot split sessions or fake a crash.
bool is_session_marker(std::string_view line) { return is_record_start(line, "quillon_lib", "INFO", kSessionMarker); }
bool is_panic_record(std::string_view line) { return is_record_start(line, "panic", "ERROR", "PANIC at "); }

// The offsets are in rising order and point at the first byte of each marker line.
std::vector<std::size_t> session_starts(std::string_view log) {
  std::vector<std::size_t> starts;
  for_each_line(log, [&](std::size_t start, std::string_view line) {
    if (is_session_marker(line)) starts.push_back(start);
    return false;
  });
  return starts;
}

std::optional<std::size_t> find_panic_line(std::string_view session) {
  std::optional<std::size_t> found;
  for_each_line(session, [&](std::size_t start, std::string_view line) {
    // Takes the first panic that counts. A teardown panic does not end the search, so a real one
    // after it is still found.
    if (is_panic_record(line) && line.find(kTeardownText) == std::string_view::npos) found = start;
    return found.has_value();
  });
  return found;
}

// "1.4.10" from "... kova-md started (v1.4.10, linux)"; an empty text when ")" follows at once.
std::optional<std::string> version_in(std::string_view marker_line) {
  const std::size_t at = marker_line.find(kSessionMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = marker_line.substr(at + kSessionMarker.size());
  // With neither character present, the rest of the line is taken as the version.
  rest = rest.substr(0, rest.find_first_of(",)"));
  return std::string(text::trim_white_space(rest));
}

// From an hour on the seconds are dropped, and hours are not turned into days: 3900 gives "1h05m"
// and 90061 gives "25h01m".
std::string run_time(std::int64_t seconds) {
  const std::int64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  if (seconds >= 3600) return fmt::format("{}h{:02}m", h, m);
  if (seconds >= 60) return fmt::format("{}m{:02}s", m, s);
  return fmt::format("{}s", s);
}

std::string header(const std::optional<std::string>& version, const std::optional<LogTimestamp>& start,
                   const std::optional<LogTimestamp>& crash, std::string_view program_version) {
  std::string text = "crashed session: v" + version.value_or("?");
  // Without a valid start time both the start and the run time are left out.
  if (start) {
    text += fmt::format("{}started {} UTC", kSeparator, start->text);
    // A crash time before the start, as after a clock change, gives no run time rather than a
    // negative one.
    if (crash && crash->seconds >= start->seconds)
      text += fmt::format("{}ran {}", kSeparator, run_time(crash->seconds - start->seconds));
  }
  return text + fmt::format("{}reported by v{}\n", kSeparator, program_version);
}

// The last lines before the panic record, each cut to a readable length.
std::string earlier_lines(std::string_view before_panic) {
  std::vector<std::string_view> lines;
  for_each_line(before_panic, [&](std::size_t, std::string_view line) {
    lines.push_back(without_cr(line));
    return false;
  });
  std::string text;
  if (lines.size() > kEarlierLines)
    text += fmt::format("{0} {1} earlier lines omitted {0}\n", kEllipsis, lines.size() - kEarlierLines);
  // Taking the minimum first keeps the unsigned subtraction from wrapping: ten lines start at
  // index 4, three lines at 0.
  for (std::size_t i = lines.size() - std::min(lines.size(), kEarlierLines); i < lines.size(); ++i) {
    if (text::character_count(lines[i]) > kLineCharacters) {
      // One character is left for the ellipsis, so a cut line has exactly 160 characters.
      text += text::first_characters(lines[i], kLineCharacters - 1);
      text += kEllipsis;
    } else {
      text += lines[i];
    }
    text += '\n';
  }
  return text;
}

// The panic record and what followed it, as the file holds it, cut at a character start.
std::string_view panic_block(std::string_view from_panic) {
  if (from_panic.size() <= kPanicBytes) return from_panic;
  // If a three-byte character starts at byte 8191, the cut moves back from 8192 to 8191 and the
  // character is dropped whole.
  std::size_t end = kPanicBytes;
  while (end > 0 && !text::starts_character(from_panic, end)) --end;
  return from_panic.substr(0, end);
}

}  // namespace

std::optional<nlohmann::ordered_json> crash_excerpt(std::string_view log_text, std::string_view program_version) {
  const std::vector<std::size_t> starts = session_starts(log_text);
  // The last marker belongs to the current run, so a single one means there is no earlier session
  // to look at.
  if (starts.size() < 2) return std::nullopt;
  const std::size_t begin = starts[starts.size() - 2];
  // Ends right before the last marker, so a panic of the current run is not seen.
  const std::string_view session = log_text.substr(begin, starts.back() - begin);
  const std::optional<std::size_t> panic_start = find_panic_line(session);
  if (!panic_start) return std::nullopt;

  const std::string_view first_line = without_cr(line_at(session, 0));
  const std::string_view from_panic = session.substr(*panic_start);
  const std::optional<std::string> version = version_in(first_line);
  // The second timestamp is read from the start of the panic record, although the view runs on to
  // the session's end.
  std::string text = header(version, parse_log_timestamp(first_line), parse_log_timestamp(from_panic), program_version);
  text += earlier_lines(session.substr(0, *panic_start));
  text += "--- panic ---\n";
  text += panic_block(from_panic);

  nlohmann::ordered_json excerpt;
  // An empty version stays an empty string; only a missing one becomes null.
  excerpt["crashed_version"] = version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json(nullptr);
  // Done last, so the earlier lines and the panic block go through the same redaction.
  excerpt["excerpt"] = redact_log_text(text);
  return excerpt;
}

nlohmann::ordered_json detect_last_crash(const std::string& log_folder, std::string_view program_version) {
  const LogRead log = read_log_file(log_folder);
  if (!log.text) return nullptr;
  // The empty result becomes a JSON null, the same answer as for a log that could not be read.
  return crash_excerpt(*log.text, program_version).value_or(nullptr);
}

}  // namespace kova
