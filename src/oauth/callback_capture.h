#pragma once
// One sign-in redirect taken from a listener: the request line's query, the browser
// answered with a page saying the sign-in is done.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "oauth/loopback_listener.h"

namespace kova {

// Waits at most min(timeout_secs, 600) seconds for one connection, polling every 120 ms,
// reads its request line within that time (at least a short grace after the accept),
// answers the completion page and returns the non-empty query. The listener is closed
// when this returns, whatever the outcome.
struct CaptureOutcome {
  std::optional<std::string> query;  // on success
  std::string error;                 // otherwise
};
CaptureOutcome await_oauth_callback(std::shared_ptr<LoopbackListener> listener, std::uint64_t timeout_secs);

// The text after the first "?" of the request line's second piece; empty when there is none.
std::string_view request_query(std::string_view request_line);

// The full HTTP response sent to the browser.
const std::string& completion_response();

// Longest request line read before the capture gives up.
inline constexpr std::size_t kMaxRequestLine = 64 * 1024;

}  // namespace kova
