/*
 * Tests the request-line and query parsers on tables of input, and the capture itself over real
 * loopback connections. Where an exchange needs both sides at once, the capture runs in a
 * std::async task while the test plays the browser. Elsewhere the peers connect first and the
 * capture then runs on the test's own thread with a zero wait, which still serves connections
 * already queued. The long waits are upper bounds for a failing run, not time a passing one
 * spends.
 */
#include "oauth/callback_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "oauth/test_client.h"

namespace kova {
namespace {

// Port 0 lets the system choose a free port, so tests don't compete for a fixed one. If binding
// fails, std::get throws and the test fails.
std::shared_ptr<LoopbackListener> fresh_listener() {
  return std::get<std::shared_ptr<LoopbackListener>>(LoopbackListener::bind_first_free({0}));
}

// request_query is more lenient than parse_request_line: it accepts runs of blanks, tabs and
// leading white space. In "GET\r\n" the line ending is white space as well, so there is no second
// piece and the result is empty.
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
  // The length is measured on the page actually sent, so the header is checked against the body
  // rather than against a number repeated here.
  const std::string page = response.substr(split + 4);
  EXPECT_EQ(response.substr(0, split + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(page.rfind("<!doctype html><html><head><meta charset=\"utf-8\"><title>Kova MD</title><style>body{", 0), 0u);
  EXPECT_NE(page.find("<body><div><h1>Signed in to ChatGPT</h1><p>You can close this window and return to Kova MD.</p>"
                      "</div></body></html>"),
            std::string::npos);
  EXPECT_EQ(page.find('\n'), std::string::npos);
}

using namespace std::chrono_literals;

struct Exchange {
  CaptureOutcome outcome;
  std::string peer_received;
};

// Runs one capture while a peer sends `request` (and closes its side when asked).
Exchange capture_with_peer(std::string request, bool close_after_sending, std::chrono::milliseconds wait = 60s) {
  auto listener = fresh_listener();
  // Read before the listener is moved into the task, which leaves this pointer empty.
  const std::uint16_t port = listener->port();
  // The lambda is mutable because it moves its captured listener on, leaving no owner behind that
  // would keep the port open.
  auto capture = std::async(std::launch::async, [listener = std::move(listener), wait]() mutable {
    return await_oauth_callback(std::move(listener), wait);
  });
  // The socket is listening already, so the connection is queued even when the task hasn't started
  // yet.
  testing::LoopbackPeer peer(port);
  EXPECT_TRUE(peer.connected());
  peer.send(request);
  if (close_after_sending) peer.finish_sending();
  Exchange exchange;
  exchange.peer_received = peer.receive_all();
  exchange.outcome = capture.get();
  return exchange;
}

// A capture that a browser finishes after `before` has been refused or has gone silent.
struct Sequel {
  CaptureOutcome outcome;
  std::string first_received;
};
// With `first_sends` false, `before` is ignored and `first_received` stays empty; the first peer
// then remains connected until this function returns, after the capture has ended.
Sequel capture_after(const std::string& before, bool first_sends, std::string expected_state = {},
                     std::string browser_query = "code=ok") {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  // The state is captured by copy because the limits hold only a view; the task's own string
  // outlives the capture.
  auto capture = std::async(std::launch::async, [listener = std::move(listener), expected_state]() mutable {
    // A silent first peer would be read for ten minutes: a capture held up by it ends with the
    // minute's time-out, whatever the machine's speed.
    CaptureLimits limits{10min};
    limits.expected_state = expected_state;
    return await_oauth_callback(std::move(listener), 60s, limits);
  });
  testing::LoopbackPeer first(port);
  EXPECT_TRUE(first.connected());
  Sequel sequel;
  if (first_sends) {
    first.send(before);
    first.finish_sending();
    // Waiting for the answer here proves that the first peer was refused before the browser
    // connects.
    sequel.first_received = first.receive_all();
  }
  testing::LoopbackPeer browser(port);
  EXPECT_TRUE(browser.connected());
  browser.send("GET /auth/callback?" + browser_query + " HTTP/1.1\r\n\r\n");
  // The browser must get the full page even though another connection came before it.
  EXPECT_EQ(browser.receive_all(), completion_response());
  sequel.outcome = capture.get();
  return sequel;
}

// Each separator must be a single blank: a tab, a doubled blank or text after the version makes
// the line malformed, as does a byte outside visible ASCII.
TEST(ParseRequestLine, TakesOnlyWellFormedLines) {
  const struct {
    std::string_view line;
    bool well_formed;
    std::string_view method, target;
  } cases[] = {
      {"GET /auth/callback?code=1 HTTP/1.1\r\n", true, "GET", "/auth/callback?code=1"},
      {"POST /x HTTP/1.0\n", true, "POST", "/x"},
      {"GET /x HTTP/1.1", true, "GET", "/x"},
      {"GET  /x HTTP/1.1\r\n", false, "", ""},
      {"GET\t/x HTTP/1.1\r\n", false, "", ""},
      {"GET /x\xc2\xa0y HTTP/1.1\r\n", false, "", ""},
      {"GET /x HTTP/1.1 extra\r\n", false, "", ""},
      {"GET /x FTP/1.1\r\n", false, "", ""},
      {"GET /x\r\n", false, "", ""},
      {"\x16\x03\x01\x02\x00", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto request = parse_request_line(c.line);
    // An assertion, so that a mismatch stops before an empty result is dereferenced.
    ASSERT_EQ(request.has_value(), c.well_formed) << c.line;
    if (!request) continue;
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->target, c.target);
  }
}

TEST(AwaitOAuthCallback, ReturnsTheQueryAndSendsThePage) {
  Exchange e = capture_with_peer("GET /auth/callback?code=ab%2Fc&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n", false);
  ASSERT_TRUE(e.outcome.query) << e.outcome.error;
  // The query comes back as sent: "%2F" is not decoded. The Host header behind the line feed plays
  // no part.
  EXPECT_EQ(*e.outcome.query, "code=ab%2Fc&state=s1");
  EXPECT_EQ(e.peer_received, completion_response());
}

TEST(AwaitOAuthCallback, LineWithoutLineFeedEndsWithTheStream) {
  // Closing the sending side makes the capture's recv return 0, which completes the line without a
  // line feed.
  Exchange e = capture_with_peer("GET /auth/callback?code=1 HTTP/1.1", true);
  ASSERT_TRUE(e.outcome.query) << e.outcome.error;
  EXPECT_EQ(*e.outcome.query, "code=1");
}

// An unknown path gives 404, a wrong method 405, and a malformed line or a missing or empty query
// 400. In the overlong case "GET /auth/callback?" is 19 bytes, so the filler brings the total to
// kMaxRequestLine + 1 = 65537, the first length that ends reading without a line feed. The last
// case sends nothing and is judged as an empty line.
TEST(AwaitOAuthCallback, OtherRequestsAreAnsweredWithAnErrorAndTheWaitGoesOn) {
  const struct {
    std::string request;
    std::string status_line;
  } cases[] = {
      {"POST /auth/callback?code=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n"},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
      {"GET /auth/callback HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /auth/callback? HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"GET /auth/callback?x=\xff HTTP/1.1\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      // One byte past the longest line, so that nothing sent is left unread when the answer goes.
      {"GET /auth/callback?" + std::string(kMaxRequestLine + 1 - 19, 'a'), "HTTP/1.1 400 Bad Request\r\n"},
      {"hello\r\n", "HTTP/1.1 400 Bad Request\r\n"},
      {"", "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const auto& c : cases) {
    Sequel s = capture_after(c.request, true);
    // Only the status line is compared, as further headers follow it.
    EXPECT_EQ(s.first_received.substr(0, c.status_line.size()), c.status_line) << c.request.substr(0, 40);
    ASSERT_TRUE(s.outcome.query) << s.outcome.error;
    // The later browser still succeeds, so the refusal didn't end the wait.
    EXPECT_EQ(*s.outcome.query, "code=ok");
  }
}

// The expected state "s/1" travels as "s%2F1". The refused requests lack a state, carry a
// different, longer or empty one, or can't be decoded at all.
TEST(AwaitOAuthCallback, WithAnExpectedStateOnlyThatStateEndsTheWait) {
  const std::string browser = "code=real&state=s%2F1";
  const std::string forged[] = {
      "GET /auth/callback?code=forged HTTP/1.1\r\n\r\n",
      "GET /auth/callback?code=forged&state=other HTTP/1.1\r\n\r\n",
      "GET /auth/callback?code=forged&state=s%2F1x HTTP/1.1\r\n\r\n",
      "GET /auth/callback?code=forged&state= HTTP/1.1\r\n\r\n",
      "GET /auth/callback?error=access_denied HTTP/1.1\r\n\r\n",
      "GET /auth/callback?code=forged&state=%zz HTTP/1.1\r\n\r\n",
  };
  for (const auto& request : forged) {
    Sequel s = capture_after(request, true, "s/1", browser);
    // The first 25 characters reach just past "Request" to the carriage return.
    EXPECT_EQ(s.first_received.substr(0, 25), "HTTP/1.1 400 Bad Request\r") << request;
    ASSERT_TRUE(s.outcome.query) << s.outcome.error;
    EXPECT_EQ(*s.outcome.query, browser);
  }
  // The provider's own refusal carries the state, and is taken like any answer.
  Sequel denied = capture_after("GET /favicon.ico HTTP/1.1\r\n\r\n", true, "s1", "error=access_denied&state=s1");
  ASSERT_TRUE(denied.outcome.query) << denied.outcome.error;
  EXPECT_EQ(*denied.outcome.query, "error=access_denied&state=s1");
}

// Names must match whole, so "xstate" isn't taken for "state". An empty value is found and gives
// an empty string, unlike an absent name, which gives nullopt.
TEST(QueryParameter, FormDecodesTheFirstValueOfAName) {
  const struct {
    std::string_view query, name;
    std::optional<std::string> value;
  } cases[] = {
      {"code=a&state=x%2By", "state", "x+y"}, {"state=a+b", "state", "a b"},
      {"code=1", "state", std::nullopt},      {"state=", "state", ""},
      {"xstate=1&state=2", "state", "2"},     {"state=%zz", "state", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(query_parameter(c.query, c.name), c.value) << c.query;
}

TEST(AwaitOAuthCallback, ASilentConnectionHoldsUpNoLaterOne) {
  // If connections were served one after another, the browser's would wait behind the silent one
  // and the capture would time out.
  Sequel s = capture_after("", false);  // the first peer stays connected and says nothing
  ASSERT_TRUE(s.outcome.query) << s.outcome.error;
  EXPECT_EQ(*s.outcome.query, "code=ok");
}

TEST(AwaitOAuthCallback, ASilentConnectionIsClosedAtItsReadDeadline) {
  auto listener = fresh_listener();
  testing::LoopbackPeer silent(listener->port());  // already pending when the capture starts
  // The zero wait drops the listener after the first round, yet the accepted connection keeps its
  // 200 ms. It then gets 408, and with nothing pending the capture reports the time-out.
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0ms, CaptureLimits{200ms});
  EXPECT_FALSE(outcome.query);
  EXPECT_EQ(outcome.error, "timed out waiting for the sign-in callback");
  EXPECT_EQ(silent.receive_all().rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u);
}

TEST(AwaitOAuthCallback, ConnectionsPastThoseBeingReadAreTurnedAway) {
  auto listener = fresh_listener();
  std::vector<std::unique_ptr<testing::LoopbackPeer>> silent;
  // 64 matches kMaxPending. All 65 peers connect before anything is accepted, which the listener's
  // backlog of 128 has room for.
  for (int i = 0; i < 64; ++i) silent.push_back(std::make_unique<testing::LoopbackPeer>(listener->port()));
  testing::LoopbackPeer one_too_many(listener->port());
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0ms, CaptureLimits{200ms});
  EXPECT_EQ(outcome.error, "timed out waiting for the sign-in callback");
  // Connections are accepted in the order they arrived, so the last one finds the list full.
  EXPECT_EQ(one_too_many.receive_all().rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
}

TEST(AwaitOAuthCallback, NoConnectionTimesOutAndClosesTheListener) {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  // A plain 0 selects the overload in seconds, because an integer doesn't convert implicitly to a
  // chrono duration.
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  EXPECT_EQ(outcome.error, "timed out waiting for the sign-in callback");
  // A refused connection shows that the port was closed together with the listener.
  EXPECT_FALSE(testing::LoopbackPeer(port).connected());
}

TEST(AwaitOAuthCallback, ZeroTimeoutStillTakesAPendingConnection) {
  auto listener = fresh_listener();
  testing::LoopbackPeer peer(listener->port());
  // Sent before the capture starts, so connection and line are both waiting when it first looks.
  peer.send("GET /auth/callback?ready=1 HTTP/1.1\r\n");
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  ASSERT_TRUE(outcome.query) << outcome.error;
  EXPECT_EQ(*outcome.query, "ready=1");
}

TEST(AwaitOAuthCallback, NoConnectionIsTakenAfterTheCapture) {
  auto listener = fresh_listener();
  const std::uint16_t port = listener->port();
  testing::LoopbackPeer first(port);
  first.send("GET /auth/callback?code=1 HTTP/1.1\r\n");
  CaptureOutcome outcome = await_oauth_callback(std::move(listener), 0);
  ASSERT_TRUE(outcome.query) << outcome.error;
  // Success must close the port just as a time-out does.
  EXPECT_FALSE(testing::LoopbackPeer(port).connected());
}

}  // namespace
}  // namespace kova
