#pragma once
// One HTTP exchange of a blob transfer on its own client: connect timeout 30 s, 600 s for
// the whole exchange, redirects followed here so that every hop passes the address rule
// and the caller's headers never reach another origin.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/cloud/blob_records.h"
#include "commands/cloud/blob_rules.h"

namespace kova::cloud {

struct ResponseHead {
  std::uint16_t status = 0;
  ResponseHeaders headers;                      // as the reply reports them
  std::string content_type;                     // raw, for decoding the body
  std::optional<std::uint64_t> content_length;  // when announced exactly
};

// Receives the final response (never a redirect hop or an interim 1xx).
class ResponseHandler {
 public:
  virtual ~ResponseHandler() = default;
  // False stops the exchange: the handler keeps its own reason.
  virtual bool on_head(const ResponseHead& head) = 0;
  virtual bool on_body(std::string_view bytes) = 0;
};

// A request body read in pieces, so that a large file never sits whole in memory.
class RequestBody {
 public:
  virtual ~RequestBody() = default;
  virtual std::uint64_t size() const = 0;
  // Up to `capacity` bytes at `offset`; -1 on a failure the body remembers.
  virtual std::ptrdiff_t read_at(std::uint64_t offset, char* into, std::size_t capacity) = 0;
};

// A GET, or a PUT of `body`.
struct ExchangeRequest {
  std::string url;  // already allowed
  RequestHeaders headers;
  RequestBody* body = nullptr;
};

struct ExchangeOutcome {
  enum class End {
    complete,        // the final response was read to its end
    stopped,         // the handler said stop
    failed,          // no final response head: `error` is the client's text
    failed_in_body,  // the head came, the body did not: `error` is the client's text
  };
  End end = End::complete;
  std::string error;
};

ExchangeOutcome run_exchange(ExchangeRequest request, ResponseHandler& handler);

}  // namespace kova::cloud
