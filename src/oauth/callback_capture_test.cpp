#include "oauth/callback_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "oauth/test_client.h"

namespace kova {
namespace {

using std::chrono::steady_clock;

std::shared_ptr<LoopbackListener> fresh_listener() {
  return std::get<std::shared_ptr<LoopbackListener>>(LoopbackListener::bind_first_free({0}));
}

TEST(RequestQuery, TakesTheTextAfterTheFirstQuestionMarkOfTheTarget) {
  const struct {
    std::string_view line, query;
  } cases[] = {
      {"GET /cb?code=a%20b&state=x HTTP/1.1\r\n", "code=a%20b&state=x"},
      {"GET /cb?a=1?b=2 HTTP/1.1\r\n", "a=1?b=2"},
      {"GET\t\t/cb?x=1   HTTP/1.1", "x=1"},
      {"GET\xc2\xa0/cb?x=1\xe3\x80\x80HTTP/1.1\n", "x=1"},  // non-ASCII white space separates too
      {"  GET /cb?lead=1 HTTP/1.1", "lead=1"},
      {"GET /favicon.ico HTTP/1.1\r\n", ""},
      {"GET /cb? HTTP/1.1\r\n", ""},
      {"GET\r\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(request_query(c.line), c.query) << c.line;
}

TEST(CompletionResponse, IsTheFixedPageWithItsLength) {
  const std::string& response = completion_response();
  const auto split = response.find("\r\n\r\n");
  ASSERT_NE(split, std::string::npos);
  const std::string page = response.substr(split + 4);
  EXPECT_EQ(response.substr(0, split + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.rfind("<!doctype html><html><head><meta charset=\"utf-8\"><title>Kova MD</title><style>body{", 0), 0u);
  EXPECT_NE(page.find("<body><div><h1>Signed in to ChatGPT</h1><p>You can close this window and return to Kova MD.</p>"
                      "</div></body></html>"),
            std::string::npos);
  EXPECT_EQ(page.find('\n'), std::string::npos);
}

struct Exchange {
  CaptureOutcome outcome;
  std::string peer_received;
};

// Runs one capture while a peer sends `request` (and closes its side when asked).
Exchange capture_with_peer(std::string request, bool close_after_sending, std::uint64_t timeout = 5) {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  auto capture = std::async(std::launch::async, [listener = std::move(listener), timeout]() mutable {
    return await_oauth_callback(std::move(listener), timeout);
  });
  testing::LoopbackPeer peer(port);
  EXPECT_TRUE(peer.connected());
  peer.send(request);
  if (close_after_sending) peer.finish_sending();
  Exchange exchange;
  exchange.peer_received = peer.receive_all();
  exchange.outcome = capture.get();
  return exchange;
}

TEST(AwaitOAuthCallback, ReturnsTheQueryAndSendsThePage) {
  Exchange e = capture_with_peer("GET /auth/callback?code=ab%2Fc&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n", false);
  ASSERT_TRUE(e.outcome.query) << e.outcome.error;
  EXPECT_EQ(*e.outcome.query, "code=ab%2Fc&state=s1");
  EXPECT_EQ(e.peer_received, completion_response());
}

TEST(AwaitOAuthCallback, LineWithoutLineFeedEndsWithTheStream) {
  Exchange e = capture_with_peer("GET /cb?code=1 HTTP/1.1", true);
  ASSERT_TRUE(e.outcome.query) << e.outcome.error;
  EXPECT_EQ(*e.outcome.query, "code=1");
}

TEST(AwaitOAuthCallback, RequestWithoutQueryGetsThePageAndFails) {
  Exchange e = capture_with_peer("GET /favicon.ico HTTP/1.1\r\n\r\n", false);
  EXPECT_FALSE(e.outcome.query);
  EXPECT_EQ(e.outcome.error, "callback carried no query string");
  EXPECT_EQ(e.peer_received, completion_response());
}

TEST(AwaitOAuthCallback, BadRequestLinesFailTheReadWithoutAnAnswer) {
  const struct {
    std::string request;
    std::string error;
  } cases[] = {
      {"GET /cb?x=\xff HTTP/1.1\r\n", "read request failed: stream did not contain valid UTF-8"},
      {"GET /cb?" + std::string(kMaxRequestLine, 'a'), "read request failed: Message too long (os error 90)"},
  };
  for (const auto& c : cases) {
    Exchange e = capture_with_peer(c.request, true);
    EXPECT_FALSE(e.outcome.query);
    EXPECT_EQ(e.outcome.error, c.error);
    EXPECT_EQ(e.peer_received, "");
  }
}

TEST(AwaitOAuthCallback, PeerThatNeverSendsALineTimesOut) {
  auto listener = fresh_listener();
  testing::LoopbackPeer silent(listener->port());  // already pending when the capture starts
  const auto start = steady_clock::now();
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 1);
  const auto took = steady_clock::now() - start;
  EXPECT_FALSE(outcome.query);
  EXPECT_EQ(outcome.error, "read request failed: Connection timed out (os error 110)");
  EXPECT_LT(took, std::chrono::seconds(4));
  EXPECT_EQ(silent.receive_all(), "");
}

TEST(AwaitOAuthCallback, NoConnectionTimesOutAndClosesTheListener) {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  const auto start = steady_clock::now();
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(outcome.error, "timed out waiting for the sign-in callback");
  EXPECT_FALSE(testing::LoopbackPeer(port).connected());
}

TEST(AwaitOAuthCallback, ZeroTimeoutStillTakesAPendingConnection) {
  auto listener = fresh_listener();
  testing::LoopbackPeer peer(listener->port());
  peer.send("GET /cb?ready=1 HTTP/1.1\r\n");
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  ASSERT_TRUE(outcome.query) << outcome.error;
  EXPECT_EQ(*outcome.query, "ready=1");
}

TEST(AwaitOAuthCallback, SecondConnectionIsNeverTaken) {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  testing::LoopbackPeer first(port);
  first.send("GET /favicon.ico HTTP/1.1\r\n");
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  EXPECT_EQ(outcome.error, "callback carried no query string");
  EXPECT_FALSE(testing::LoopbackPeer(port).connected());
}

}  // namespace
}  // namespace kova
