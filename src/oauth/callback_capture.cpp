#include "oauth/callback_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "commands/common/os_error.h"
#include "text/utf8.h"

namespace kova {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMaxWaitSecs = 600;
constexpr auto kPollStep = std::chrono::milliseconds(120);
constexpr std::size_t kReceiveBuffer = 8192;
// A browser that connected just before the deadline still gets this long to send its line.
constexpr auto kReadGrace = std::chrono::seconds(2);

constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Kova MD</title><style>"
    "body{font-family:system-ui,-apple-system,sans-serif;display:flex;align-items:center;"
    "justify-content:center;height:100vh;margin:0;background:#faf9fc;color:#2a2a33}"
    "div{text-align:center}h1{font-size:1.25rem;font-weight:600}p{opacity:.65}"
    "</style></head><body><div><h1>Signed in to ChatGPT</h1>"
    "<p>You can close this window and return to Kova MD.</p></div></body></html>";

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

bool set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

// Reads up to and including the first line feed, or to the end of the stream.
// Fails with the read error text, without answering the peer.
CaptureOutcome read_request_line(int fd, Clock::time_point deadline) {
  std::string line;
  char buffer[kReceiveBuffer];
  const auto failure = [](std::string e) { return CaptureOutcome{std::nullopt, "read request failed: " + e}; };
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return failure(commands::os_error_text(ETIMEDOUT));
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return failure(commands::os_error_text(errno));
    }
    if (ready == 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ESHUTDOWN || errno == ECONNRESET) break;
      return failure(commands::os_error_text(errno));
    }
    if (n == 0) break;
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    const auto feed = piece.find('\n');
    line.append(piece.substr(0, feed == std::string_view::npos ? piece.size() : feed + 1));
    if (line.size() > kMaxRequestLine) return failure(commands::os_error_text(EMSGSIZE));
    if (feed != std::string_view::npos) break;
  }
  if (!text::is_valid_utf8(line)) return failure("stream did not contain valid UTF-8");
  return CaptureOutcome{std::move(line), {}};
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the page is a courtesy; the query decides the outcome
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length and value of the character at `i` of valid UTF-8 text.
std::pair<std::size_t, char32_t> char_at(std::string_view s, std::size_t i) {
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
  return in_piece && pieces == 2 ? line.substr(piece_start) : std::string_view{};
}

}  // namespace

std::string_view request_query(std::string_view request_line) {
  const std::string_view target = second_piece(request_line);
  const auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

const std::string& completion_response() {
  static const std::string response = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      kPage.size(), kPage);
  return response;
}

CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::uint64_t timeout_secs) {
  const int listen_fd = listener->fd();
  if (!set_nonblocking(listen_fd, true))
    return {std::nullopt, "set_nonblocking failed: " + commands::os_error_text(errno)};
  const auto deadline = Clock::now() + std::chrono::seconds(std::min(timeout_secs, kMaxWaitSecs));

  int connection_fd;
  for (;;) {
    connection_fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection_fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return {std::nullopt, "accept failed: " + commands::os_error_text(errno)};
    if (Clock::now() >= deadline) return {std::nullopt, "timed out waiting for the sign-in callback"};
    std::this_thread::sleep_for(kPollStep);
  }
  listener.reset();  // one capture per listener: no second connection is taken
  const Socket connection(connection_fd);
  set_nonblocking(connection.fd(), false);

  CaptureOutcome line = read_request_line(connection.fd(), std::max(deadline, Clock::now() + kReadGrace));
  if (!line.query) return line;
  const std::string query(request_query(*line.query));
  send_all(connection.fd(), completion_response());
  if (query.empty()) return {std::nullopt, "callback carried no query string"};
  return {query, {}};
}

}  // namespace kova
