/*
 * Tests the URL helpers directly and HttpTransfer end to end over real loopback sockets. A
 * ScriptedServer thread answers each path from its route table and logs the raw requests, while
 * exchange() runs a transfer on the calling thread, drains the body on a second one and returns
 * both as an Outcome. The tests then compare the Outcome with the server's log, which shows what
 * was sent on each hop.
 */
#include "plugins/http_transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace shell::plugins {
namespace {

TEST(HttpUrl, ScopeIsCheckedOnTheHostLibcurlConnectsTo) {
  // Every https host is in scope but plain http only on two loopback names, so the http rows below
  // turn on which host is parsed out of the URL.
  const UrlScope scope({"https://**", "http://localhost:*", "http://127.0.0.1:*"}, {});
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.example.com/v1", true},
      {"http://127.0.0.1:8080/x", true},
      {"http://localhost:3000", true},
      {"http://example.com/", false},
      {"http://localhost@example.com/", false},
      {"http://127.0.0.1.example.com/", false},
      // libcurl reads "example.com\" as user info and connects to 127.0.0.1, the host checked.
      {"http://example.com\\@127.0.0.1/", true},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
  };
  // scope_refusal() returns a text on refusal, so an empty optional means the URL is allowed.
  for (const auto& c : cases) EXPECT_EQ(!scope_refusal(scope, c.url).has_value(), c.allowed) << c.url;
}

TEST(HttpUrl, OriginsAndRedirectMethods) {
  // Dereferences without a check, so each URL given here must parse as http or https.
  auto parts = [](const char* url) { return *http_url_parts(url); };
  // Host names compare without regard to case and 443 is the https default, so both sides come
  // down to https, a.example, 443.
  EXPECT_TRUE(same_origin(parts("https://a.example/x"), parts("https://A.example:443/y")));
  EXPECT_FALSE(same_origin(parts("https://a.example/"), parts("http://a.example/")));
  // The two names reach the same machine but are different origins;
  // CallerHeadersStayWithTheFirstOrigin builds on this.
  EXPECT_FALSE(same_origin(parts("http://127.0.0.1:1/"), parts("http://localhost:1/")));
  EXPECT_FALSE(same_origin(parts("http://127.0.0.1:1/"), parts("http://127.0.0.1:2/")));
  EXPECT_EQ(method_after_redirect(303, "PUT"), "GET");
  EXPECT_EQ(method_after_redirect(302, "POST"), "GET");
  EXPECT_EQ(method_after_redirect(307, "POST"), "POST");
  EXPECT_EQ(method_after_redirect(308, "DELETE"), "DELETE");
}

// A loopback server answering each path with a scripted reply; it records what it was sent.
class ScriptedServer {
 public:
  using Reply = std::function<std::string(const std::string& request)>;
  explicit ScriptedServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the kernel for a free one; getsockname() reads back the
    // number that was chosen.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    // Started last, since serve() accepts on fd_ at once and the socket must be listening by then.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown makes a blocked accept() fail, which ends serve(); the join keeps the routes and
  // the log alive until that thread has left them.
  ~ScriptedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Returns a copy under the lock, because the server thread may still be appending.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Handles one connection at a time and closes it after a single reply, so each redirect hop
  // arrives as a new connection and a new log entry.
  void serve() {
    for (;;) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // Reads up to the blank line that ends the head. Body bytes are logged only when they happen
      // to arrive in the same reads, so tests should assert on the head alone.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      {
        // Logged before the reply goes out, so a client that has its answer finds its request
        // already in the log.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      // For "GET /data HTTP/1.1" the path starts at 4 and the next space is at 9, which gives the
      // five characters "/data".
      std::size_t start = request.find(' ') + 1;
      std::string path = request.substr(start, request.find(' ', start) - start);
      auto route = routes_.find(path);
      std::string reply =
          route == routes_.end() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" : route->second(request);
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  std::map<std::string, Reply> routes_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
  int fd_ = -1, port_ = 0;
  std::thread thread_;
};

std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// A head without a failure is a complete exchange, a failure without a head one that never got an
// answer to hand over; both together mean the body broke off.
struct Outcome {
  std::optional<ResponseHead> head;
  std::optional<std::string> failure;
  std::string body;
};

Outcome exchange(HttpRequest request) {
  auto scope = std::make_shared<UrlScope>(std::vector<std::string>{"http://127.0.0.1:*", "http://localhost:*"},
                                          std::vector<std::string>{});
  HttpTransfer transfer(std::move(request), scope);
  Outcome out;
  // Stays unstarted when no head comes, hence the joinable() test after run().
  std::thread reader;
  transfer.run(
      [&](const ResponseHead& head) {
        out.head = head;
        // run() blocks this thread until the exchange ends and holds the body back while the
        // reader lags, so the chunks must be drained on another thread.
        reader = std::thread([&] {
          try {
            while (auto chunk = transfer.next_chunk()) out.body += *chunk;
          } catch (const std::exception& e) {
            out.failure = e.what();
          }
        });
      },
      [&](const std::string& why) { out.failure = why; });
  // The reader writes to `out` and uses `transfer`, so it must finish before either goes away.
  if (reader.joinable()) reader.join();
  return out;
}

TEST(HttpTransfer, StreamsTheBodyAndFollowsRedirectsInsideTheScope) {
  ScriptedServer server({
      {"/data",
       [](const std::string&) {
         // Far more than libcurl delivers in one write callback, so the body reaches the reader in
         // many pieces.
         std::string body(300000, 'x');
         return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
       }},
      {"/same", [&](const std::string&) { return redirect_to("/data"); }},
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  HttpRequest request;
  request.url = base + "/same";
  Outcome out = exchange(request);
  ASSERT_TRUE(out.head) << out.failure.value_or("");
  EXPECT_EQ(out.head->status, 200);
  EXPECT_EQ(out.head->status_text, "OK");
  EXPECT_EQ(out.head->url, base + "/data");
  EXPECT_EQ(out.body.size(), 300000u);
  EXPECT_FALSE(out.failure);
}

TEST(HttpTransfer, RefusesARedirectOutOfTheScope) {
  ScriptedServer server({{"/away", [](const std::string&) { return redirect_to("http://example.com/steal"); }}});
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/away";
  Outcome out = exchange(request);
  // The 302 itself is not handed over as a head; the refused target ends the exchange as a
  // failure.
  EXPECT_FALSE(out.head);
  EXPECT_EQ(out.failure.value_or(""), "url not allowed by the http scope: http://example.com/steal");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpTransfer, CallerHeadersStayWithTheFirstOrigin) {
  // The route captures the port by reference, since it is built before the server has one; the
  // value is set before the first request.
  int port = 0;
  ScriptedServer server({
      {"/cross", [&](const std::string&) { return redirect_to("http://localhost:" + std::to_string(port) + "/end"); }},
      {"/end", [](const std::string&) { return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"); }},
  });
  port = server.port();
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/cross";
  request.headers = {{"Authorization", "Bearer secret"}, {"X-Trace", "1"}};
  Outcome out = exchange(request);
  ASSERT_TRUE(out.head) << out.failure.value_or("");
  EXPECT_EQ(out.head->status, 204);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("Authorization: Bearer secret"), std::string::npos);
  // The custom X-Trace header is dropped as well as the credentials: the rule covers what the
  // caller set, not a list of sensitive names.
  EXPECT_EQ(requests[1].find("Authorization"), std::string::npos);
  EXPECT_EQ(requests[1].find("X-Trace"), std::string::npos);
}

TEST(HttpTransfer, ARedirectKeepsOrDropsTheBodyAsItsStatusSays) {
  ScriptedServer server({
      {"/see-other",
       [](const std::string&) {
         return std::string(
             "HTTP/1.1 303 See Other\r\nLocation: /end\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       }},
      {"/temporary",
       [](const std::string&) {
         return std::string(
             "HTTP/1.1 307 Temporary Redirect\r\nLocation: /end\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
       }},
      {"/end", [](const std::string&) { return std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"); }},
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // Each path costs two requests, so the log holds the 303 pair at 0 and 1 and the 307 pair at 2
  // and 3.
  for (const char* path : {"/see-other", "/temporary"}) {
    HttpRequest request;
    request.method = "POST";
    request.url = base + path;
    request.body = "payload";
    request.headers = {{"Content-Type", "text/plain"}};
    Outcome out = exchange(request);
    ASSERT_TRUE(out.head) << out.failure.value_or("");
    EXPECT_EQ(out.head->status, 204);
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].rfind("POST /see-other ", 0), 0u);
  EXPECT_EQ(requests[1].rfind("GET /end ", 0), 0u) << requests[1];
  // The 303 turned the POST into a GET without a body, so no length may be left over from
  // "payload".
  EXPECT_EQ(requests[1].find("Content-Length"), std::string::npos);
  EXPECT_EQ(requests[2].rfind("POST /temporary ", 0), 0u);
  EXPECT_EQ(requests[3].rfind("POST /end ", 0), 0u) << requests[3];
  // The 307 repeats method and body, and "payload" is 7 bytes long.
  EXPECT_NE(requests[3].find("Content-Length: 7"), std::string::npos);
}

TEST(HttpTransfer, StopsAfterTheRedirectLimitAndOnCancel) {
  ScriptedServer server({{"/loop", [](const std::string&) { return redirect_to("/loop"); }}});
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/loop";
  // The first request plus three followed redirects make the four requests counted below.
  request.max_redirects = 3;
  Outcome out = exchange(request);
  ASSERT_TRUE(out.head);  // the fourth answer is handed over as it is
  EXPECT_EQ(out.head->status, 302);
  EXPECT_EQ(server.requests().size(), 4u);

  auto scope = std::make_shared<UrlScope>(std::vector<std::string>{"http://127.0.0.1:*"}, std::vector<std::string>{});
  // exchange() worked on its own copy, so `request` is still intact here. Cancelling before run()
  // must not be lost: the exchange ends through on_failure.
  HttpTransfer cancelled(request, scope);
  cancelled.cancel();
  std::optional<std::string> failure;
  cancelled.run([](const ResponseHead&) {}, [&](const std::string& why) { failure = why; });
  EXPECT_EQ(failure.value_or(""), "Request cancelled");
}

}  // namespace
}  // namespace shell::plugins
