/*
 * Waits on a loopback listener for the browser's sign-in redirect and hands back its raw query.
 * One thread does it all: each round accepts the queued connections, polls them together with the
 * listener, reads what has arrived and judges the request lines that are complete. A refused
 * connection gets an error status and is dropped while the wait goes on; the first accepted one
 * gets the completion page and ends the capture. Sockets are non-blocking throughout, so a slow or
 * silent peer can't hold up the others.
 */
#include "oauth/callback_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <glib.h>

#include "commands/common/os_error.h"

namespace kova {
namespace {

using Clock = std::chrono::steady_clock;

// Applies to the overload that takes seconds; the one that takes milliseconds uses its wait as
// given.
constexpr std::uint64_t kMaxWaitSecs = 600;
constexpr std::size_t kReceiveBuffer = 8192;
// Connections read at once; more are turned away rather than run the process out of descriptors.
constexpr std::size_t kMaxPending = 64;

constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kova MD</title><style>"
    "body{font-family:system-ui,-apple-system,sans-serif;display:flex;align-items:center;"
    "justify-content:center;height:100vh;margin:0;background:#faf9fc;color:#2a2a33}"
    "div{text-align:center}h1{font-size:1.25rem;font-weight:600}p{opacity:.65}"
    "</style></head><body><div><h1>Signed in to ChatGPT</h1>"
    "<p>You can close this window and return to Kova MD.</p></div></body></html>";

// Owns a descriptor and closes it on destruction. It can be neither copied nor moved, which is why
// Pending holds it through a unique_ptr: the vector can then shift its elements without closing a
// live connection.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Changes only O_NONBLOCK and keeps the other status flags. On failure errno is left for the
// caller to report.
bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// On a non-blocking socket a full send buffer ends the attempt as well, and the rest is dropped
// rather than stalling the capture loop.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it SIGPIPE could
    // end the process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the page is a courtesy; the query decides the outcome
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The characters with the Unicode White_Space property, so U+00A0 and U+3000 separate pieces just
// as a blank does.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length and value of the character at `i` of valid UTF-8 text.
std::pair<std::size_t, char32_t> char_at(std::string_view s, std::size_t i) {
  // There is no bounds check: a lead byte must be followed by all its continuation bytes. For
  // example, C2 A0 gives (0x02 << 6) | 0x20 = U+00A0, with length 2.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {1, lead};
  if (lead < 0xE0) return {2, (char32_t(lead & 0x1F) << 6) | (b(1) & 0x3F)};
  if (lead < 0xF0) return {3, (char32_t(lead & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F)};
  return {4,
          (char32_t(lead & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F)};
}

// The second piece of the line split at runs of white space.
std::string_view second_piece(std::string_view line) {
  std::size_t piece_start = 0;
  int pieces = 0;
  bool in_piece = false;
  // Advancing by whole characters keeps `i` on lead bytes. In "  GET /cb?lead=1 HTTP/1.1" the
  // leading blanks start no piece, GET is piece 1, and the blank after "/cb?lead=1" returns piece
  // 2.
  for (std::size_t i = 0; i < line.size();) {
    const auto [length, c] = char_at(line, i);
    if (is_white_space(c)) {
      if (in_piece && pieces == 2) return line.substr(piece_start, i - piece_start);
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      ++pieces;
      piece_start = i;
    }
    i += length;
  }
  // Reached when the line ends inside the second piece or has fewer than two.
  return in_piece && pieces == 2 ? line.substr(piece_start) : std::string_view{};
}

}  // namespace

std::string_view request_query(std::string_view request_line) {
  const std::string_view target = second_piece(request_line);
  const auto mark = target.find('?');
  // The result is a view into the request line and lives no longer than it. Later question marks
  // belong to the query: "/cb?a=1?b=2" gives "a=1?b=2".
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

std::optional<std::string> query_parameter(std::string_view query, std::string_view name) {
  GError* error = nullptr;
  GHashTable* params =
      g_uri_parse_params(query.data(), static_cast<gssize>(query.size()), "&", G_URI_PARAMS_WWW_FORM, &error);
  if (!params) {
    g_error_free(error);
    return std::nullopt;
  }
  // The lookup needs a terminated string, which a view doesn't promise.
  const std::string key(name);
  const auto* value = static_cast<const char*>(g_hash_table_lookup(params, key.c_str()));
  // The table owns the value, so it is copied before the table is released.
  std::optional<std::string> found = value ? std::optional<std::string>(value) : std::nullopt;
  g_hash_table_unref(params);
  return found;
}

const std::string& completion_response() {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid. Content-Length counts the bytes of kPage.
  static const std::string response = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      kPage.size(), kPage);
  return response;
}

std::optional<RequestLine> parse_request_line(std::string_view line) {
  if (line.ends_with("\r\n"))
    line.remove_suffix(2);
  else if (line.ends_with('\n'))
    line.remove_suffix(1);
  // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they are above
  // 0x7E).
  const auto visible = [](std::string_view piece) {
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  };
  const auto first = line.find(' ');
  // Without the npos test, first + 1 would wrap to 0 and search the line from its start again.
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  // The length is tested first, so the fixed positions 5 to 7 exist. It also rejects trailing
  // text: "HTTP/1.1 extra" has 14 characters, not 8.
  const bool version_ok = version.size() == 8 && version.starts_with("HTTP/") && std::isdigit(uint8_t(version[5])) &&
                          version[6] == '.' && std::isdigit(uint8_t(version[7]));
  // Two blanks in a row leave an empty target, which is refused here.
  if (!visible(method) || !visible(target) || !version_ok) return std::nullopt;
  return RequestLine{method, target};
}

namespace {

// `extra_headers` goes in unchanged, so each header in it must bring its own CRLF.
std::string status_response(std::string_view status, std::string_view extra_headers = "") {
  return fmt::format("HTTP/1.1 {}\r\n{}Content-Length: 0\r\nConnection: close\r\n\r\n", status, extra_headers);
}

// What to do with a connection's request line: take its query, or answer it with `refusal`.
struct Verdict {
  std::optional<std::string> query;
  std::string refusal;
};

// The parse must come first: it admits only visible ASCII pieces, which meets the valid UTF-8
// precondition of request_query further down. Method, path, query and state are then checked in
// that order, so a POST to a wrong path gets 405, not 404.
Verdict judge(std::string_view line, const CaptureLimits& limits) {
  const auto request = parse_request_line(line);
  if (!request) return {std::nullopt, status_response("400 Bad Request")};
  if (request->method != "GET") return {std::nullopt, status_response("405 Method Not Allowed", "Allow: GET\r\n")};
  const std::string_view path = request->target.substr(0, request->target.find('?'));
  if (path != limits.callback_path) return {std::nullopt, status_response("404 Not Found")};
  // Copied because the line belongs to a Pending that is gone once the capture returns.
  std::string query(request_query(line));
  if (query.empty()) return {std::nullopt, status_response("400 Bad Request")};
  // A missing or undecodable state is nullopt, which differs from any text. The comparison uses
  // the decoded value ("s%2F1" matches "s/1"), but the query is returned still encoded.
  if (!limits.expected_state.empty() && query_parameter(query, "state") != limits.expected_state)
    return {std::nullopt, status_response("400 Bad Request")};
  return {std::move(query), {}};
}

// A connection still sending its request line.
struct Pending {
  std::unique_ptr<Socket> socket;
  std::string line;
  // Set once on accepting; bytes that trickle in don't extend it.
  Clock::time_point deadline;
};

// Reads what has arrived; true when the line is complete (a line feed, the end of the
// stream, a read error or more than the longest line).
bool read_more(Pending& pending) {
  char buffer[kReceiveBuffer];
  for (;;) {
    const ssize_t n = ::recv(pending.socket->fd(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more for now means the line is unfinished; any other error finishes it, and what was
    // read so far gets judged.
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    if (n == 0) return true;
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    const auto feed = piece.find('\n');
    // The line feed is kept and whatever follows it in the buffer, such as headers, is dropped.
    pending.line.append(piece.substr(0, feed == std::string_view::npos ? piece.size() : feed + 1));
    if (feed != std::string_view::npos || pending.line.size() > kMaxRequestLine) return true;
  }
}

}  // namespace

CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::uint64_t timeout_secs,
                                    std::string_view expected_state) {
  CaptureLimits limits;
  limits.expected_state = expected_state;
  // The cap is applied before the conversion to milliseconds, so a huge number of seconds can't
  // overflow: 3600 becomes 600.
  return await_oauth_callback(std::move(listener), std::chrono::seconds(std::min(timeout_secs, kMaxWaitSecs)), limits);
}

CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::chrono::milliseconds wait,
                                    const CaptureLimits& limits) {
  const int listen_fd = listener->fd();
  if (!set_nonblocking(listen_fd, true))
    return {std::nullopt, "set_nonblocking failed: " + commands::os_error_text(errno)};
  const auto deadline = Clock::now() + wait;
  std::vector<Pending> pending;
  for (;;) {
    // All queued connections are accepted before the deadline is looked at, so even a wait of zero
    // serves those that had already connected.
    if (listener) {
      for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          auto socket = std::make_unique<Socket>(fd);
          // A connection turned away is closed when `socket` leaves this scope.
          if (pending.size() >= kMaxPending)
            send_all(fd, status_response("503 Service Unavailable"));
          else
            pending.push_back({std::move(socket), {}, Clock::now() + limits.read_deadline});
          continue;
        }
        // An aborted connection concerns only its own peer; the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        return {std::nullopt, "accept failed: " + commands::os_error_text(errno)};
      }
      if (Clock::now() >= deadline) listener.reset();  // no connection is taken after the wait
    }
    if (!listener && pending.empty()) return {std::nullopt, "timed out waiting for the sign-in callback"};

    // Connections come first, in the order of `pending`, so waiting[i] describes pending[i] below;
    // the listener goes last.
    std::vector<pollfd> waiting;
    for (const Pending& p : pending) waiting.push_back({p.socket->fd(), POLLIN, 0});
    if (listener) waiting.push_back({listen_fd, POLLIN, 0});
    // Once the listener is gone at least one connection is pending, so the minimum below is a real
    // deadline.
    auto until = listener ? deadline : Clock::time_point::max();
    for (const Pending& p : pending) until = std::min(until, p.deadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A negative timeout would make poll wait without end, hence the lower bound. The upper one
    // keeps the value within int; waking early just starts another round.
    const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(std::clamp<long long>(left, 0, 60'000)));
    if (ready < 0 && errno != EINTR) return {std::nullopt, "poll failed: " + commands::os_error_text(errno)};

    const auto now = Clock::now();
    // Going backwards lets an erase shift only entries already handled, so the indexes still match
    // `waiting`.
    for (std::size_t i = pending.size(); i-- > 0;) {
      Pending& p = pending[i];
      // Hang-ups and errors count too, since read_more turns them into a finished line. Reading
      // before the deadline check means a line completed in this round is still judged.
      const bool done = waiting[i].revents != 0 && read_more(p);
      if (!done) {
        if (now >= p.deadline) {
          send_all(p.socket->fd(), status_response("408 Request Timeout"));
          pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
        continue;
      }
      Verdict verdict = judge(p.line, limits);
      if (verdict.query) {
        send_all(p.socket->fd(), completion_response());
        // Returning closes the other pending connections without an answer.
        return {std::move(verdict.query), {}};
      }
      send_all(p.socket->fd(), verdict.refusal);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace kova
