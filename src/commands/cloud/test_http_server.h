/*
 * Serves scripted HTTP answers to the code under test from a background thread. The constructor
 * binds a free port and starts the thread, which accepts a connection, parses one request, records
 * it and hands it to the test's handler with a Connection to write on. The test thread reads the
 * recorded requests under a mutex, and the destructor stops the loop and joins the thread.
 */
#pragma once
// For tests: an HTTP server on 127.0.0.1 in a thread of the test. One connection at a time;
// the handler writes the raw response, so tests can pace, cut or garble it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kova::cloud::testing {

// One parsed request. Names in headers are unique, so a repeated header keeps its last value.
struct SeenRequest {
  std::string method, target;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// The handler's view of the socket. It does not own the descriptor: serve() closes it after the
// handler returns, so a handler must not keep the reference.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
      // would end the test process.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // A client that hangs up is normal in these tests, so the rest is dropped silently.
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

// "HTTP/1.1 {status_line}" with the given header lines, Content-Length and the body.
inline std::string http_response(std::string_view status_line, std::string_view body,
                                 std::vector<std::string> header_lines = {}) {
  std::string out = "HTTP/1.1 " + std::string(status_line) + "\r\n";
  for (const auto& line : header_lines) out += line + "\r\n";
  // "Connection: close" matches serve(), which takes one request per connection.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  out += body;
  return out;
}

class TestHttpServer {
 public:
  using Handler = std::function<void(const SeenRequest&, Connection&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_fd_, 16);
    // The port was left 0, so the system picked a free one; getsockname tells which.
    socklen_t length = sizeof address;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the port is known and all the members that serve() uses exist.
    thread_ = std::thread([this] { serve(); });
  }
  ~TestHttpServer() {
    // serve() looks at the flag between connections, so join waits for the one in progress. The
    // listening socket is closed only after the thread has stopped using it.
    stopping_ = true;
    thread_.join();
    ::close(listen_fd_);
  }

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }
  std::vector<SeenRequest> requests() {
    // Returns a copy, so the caller can inspect it while the server goes on recording.
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      pollfd waiting{listen_fd_, POLLIN, 0};
      // The 20 ms limit lets the loop notice stopping_ when no client connects.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      SeenRequest request;
      if (read_request(fd, request)) {
        {
          // Recorded before the handler runs, so a client that has its answer will find its
          // request in requests(). The lock ends before the handler, which may take long.
          std::lock_guard lock(mutex_);
          requests_.push_back(request);
        }
        Connection connection(fd);
        handler_(request, connection);
      }
      ::shutdown(fd, SHUT_WR);
      char drain[4096];
      pollfd rest{fd, POLLIN, 0};
      // Reads on until the client closes or is silent for 200 ms. Closing with unread bytes could
      // reset the connection and lose the end of the response.
      while (::poll(&rest, 1, 200) > 0 && ::recv(fd, drain, sizeof drain, 0) > 0) {
      }
      ::close(fd);
    }
  }

  // Returns false when the connection ends before the head or the announced body is complete; such
  // a request is neither recorded nor answered.
  static bool read_request(int fd, SeenRequest& request) {
    std::string data;
    char buffer[65536];
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    std::string_view head(data.data(), head_end);
    const auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto space = line.find(' ');
    request.method = line.substr(0, space);
    // The target lies between the first and last space: in "GET /a?b=1 HTTP/1.1" these are at 3
    // and 10, which gives 6 characters from 4.
    request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      // The head excludes the blank line, so the last header has no line end and stops at
      // head.size().
      const auto end = std::min(head.find("\r\n", at), head.size());
      const std::string_view header = head.substr(at, end - at);
      const auto colon = header.find(':');
      std::string name(header.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = header.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      request.headers[name] = std::string(value);
      at = end + 2;
    }
    // Body bytes that arrived together with the head are kept; the loop below fetches only what is
    // still lacking.
    request.body = data.substr(head_end + 4);
    const auto length = request.headers.find("content-length");
    const std::size_t want = length == request.headers.end() ? 0 : std::stoull(length->second);
    while (request.body.size() < want) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  Handler handler_;
  int listen_fd_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

}  // namespace kova::cloud::testing
