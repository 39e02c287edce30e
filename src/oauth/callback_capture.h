#pragma once
// One sign-in redirect taken from a listener: the request line's query, the browser
// answered with a page saying the sign-in is done.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/loopback_listener.h"

namespace kova {

// The path the sign-in page redirects the browser to.
inline constexpr std::string_view kCallbackPath = "/auth/callback";

struct CaptureOutcome {
  std::optional<std::string> query;  // on success
  std::string error;                 // otherwise
};

struct CaptureLimits {
  std::chrono::milliseconds read_deadline{2000};  // a connection's time to send its request line
  std::string_view callback_path = kCallbackPath;
  // When not empty, only a callback whose form-decoded "state" is exactly this is taken: anyone
  // on the machine can reach the port, and a forged callback must not end the sign-in.
  std::string_view expected_state = {};
};

// Serves every connection to the listener for at most `wait`, each within its read deadline,
// until one sends "GET <callback path>?<query> HTTP/x.y" (with the expected state, when one is
// given): that one is answered with the completion page and its non-empty query returned.
// Anything else is answered with an error status (400, 404 or 405) and the wait goes on; a silent connection is closed
// at its read deadline. Connections taken before the wait ends still get their read deadline. The listener is closed
// when this returns, whatever the outcome. Runs on the calling thread.
CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::chrono::milliseconds wait,
                                    const CaptureLimits& limits = {});

// The same with the wait in seconds, at most 600, and the state a callback must carry (none
// when empty).
CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::uint64_t timeout_secs,
                                    std::string_view expected_state = {});

// The form-decoded value of the first `name` parameter of a query; nullopt when there is none or
// the query cannot be decoded.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

// The method and target of a request line "METHOD SP target SP HTTP/d.d" ending in CRLF, LF or
// nothing, in visible ASCII; nullopt for any other line.
struct RequestLine {
  std::string_view method;
  std::string_view target;
};
std::optional<RequestLine> parse_request_line(std::string_view line);

// The text after the first "?" of the request line's second piece; empty when there is none.
std::string_view request_query(std::string_view request_line);

// The full HTTP response sent to the browser.
const std::string& completion_response();

// Longest request line read before the capture gives up.
inline constexpr std::size_t kMaxRequestLine = 64 * 1024;

}  // namespace kova
