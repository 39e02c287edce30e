/*
 * Performs a GET or PUT through libcurl, with a new easy handle for each hop and one deadline over
 * all of them. While a hop runs, curl's callbacks fill its Hop: header lines are gathered until
 * the blank line, where the head is judged to be interim, a redirect or final. Only a final head
 * and its body reach the ResponseHandler. Curl is not told to follow redirects; run_exchange takes
 * the target from the finished hop, checks it, adjusts headers and body and goes round again. A
 * handler that says stop makes a callback return 0, which ends the transfer.
 */
#include "commands/cloud/http_exchange.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

#include "http_client/curl_library.h"
#include "text/utf8.h"

namespace kova::cloud {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kConnectTimeoutMs = 30'000;
constexpr auto kTotalTimeout = std::chrono::seconds(600);
// The first request is not counted: ten redirects are followed, so up to eleven requests go out,
// and a redirect answered to the eleventh is an error.
constexpr int kMaxRedirects = 10;
// Larger pieces than the client's default cut the calls per megabyte without holding more.
constexpr long kReceiveBuffer = 256 * 1024;

// The URL as the client's parser writes it back, for error texts.
std::optional<std::string> normalised_url(const std::string& url) { return kova::CurlUrl(url).part(CURLUPART_URL); }

std::string with_url(std::string_view what, const std::string& url) {
  return std::string(what) + " for url (" + normalised_url(url).value_or(url) + ")";
}

// Line ends are cut only at the back, where curl leaves them on header lines. The blank line
// "\r\n" thus becomes empty, which is how the end of a head is recognised.
std::string_view trim_header_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Other 3xx codes, such as 304, are not followed and reach the handler as final responses.
bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one hop, shared with the client's callbacks.
struct Hop {
  Hop(CURL* curl, ResponseHandler& handler, RequestBody* body) : curl(curl), handler(handler), body(body) {}

  CURL* curl;
  ResponseHandler& handler;
  RequestBody* body;
  // Both the count of body bytes handed to curl and the offset of the next read; a seek moves it.
  std::uint64_t sent = 0;

  std::vector<std::pair<std::string, std::string>> header_lines;  // of the current head
  bool head_done = false;
  bool redirecting = false;  // the head is a redirect: its body is dropped
  // Set when the handler returns false, so that run_exchange can tell this from a real transfer
  // error.
  bool stopped = false;

  // Curl passes the lines of every head through here, interim ones included, so a status line
  // discards what was gathered before it. The blank-line test comes before the look at the first
  // character, which needs a line that is not empty. A folded line joins the value before it:
  // "one" followed by "  two" becomes "one two".
  void on_header_line(std::string_view line) {
    if (head_done) return;  // trailers
    if (line.substr(0, 5) == "HTTP/") {
      header_lines.clear();
      return;
    }
    if (trim_header_space(line).empty()) {
      end_of_head();
      return;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !header_lines.empty()) {
      header_lines.back().second += " " + std::string(trim_header_space(line));  // folded line
      return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    // Names are lower-cased here so that "location" and "content-type" can be matched by plain
    // comparison.
    header_lines.emplace_back(text::ascii_lower(trim_header_space(line.substr(0, colon))),
                              std::string(trim_header_space(line.substr(colon + 1))));
  }

  // An interim 1xx head leaves head_done false, so the next status line starts afresh. A redirect
  // status without a Location header has nowhere to go and is handed over as a final response.
  void end_of_head() {
    long status = 0;
    kova::curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
      header_lines.clear();
      return;
    }
    head_done = true;
    const bool has_location =
        std::any_of(header_lines.begin(), header_lines.end(), [](const auto& h) { return h.first == "location"; });
    if (is_redirect_status(status) && has_location) {
      redirecting = true;
      return;
    }
    ResponseHead head;
    head.status = static_cast<std::uint16_t>(status);
    for (const auto& [name, value] : header_lines) {
      if (name == "content-type") head.content_type = value;
      if (is_reportable_header_value(value)) head.headers[name] = value;  // the last acceptable one wins
    }
    // Curl reports an unknown length as -1, which leaves content_length unset; 0 is a real length
    // and is passed on.
    curl_off_t length = -1;
    if (kova::curl().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    if (!handler.on_head(head)) stopped = true;
  }

  // Curl ends a transfer when a callback returns a count other than the one it was given.
  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* self) {
    Hop& hop = *static_cast<Hop*>(self);
    hop.on_header_line(std::string_view(data, size * count));
    return hop.stopped ? 0 : size * count;
  }

  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* self) {
    Hop& hop = *static_cast<Hop*>(self);
    // The redirect's body is reported as taken, so the transfer ends normally and its target can
    // still be read from the handle.
    if (hop.redirecting) return size * count;
    if (!hop.handler.on_body(std::string_view(data, size * count))) {
      hop.stopped = true;
      return 0;
    }
    return size * count;
  }

  // Returning 0 tells curl that the upload is complete, so it is kept for a fully sent body. A
  // short read is fine: the next call goes on from the new `sent`.
  static std::size_t read_callback(char* into, std::size_t size, std::size_t count, void* self) {
    Hop& hop = *static_cast<Hop*>(self);
    const std::uint64_t left = hop.body->size() - hop.sent;
    if (left == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size * count));
    const std::ptrdiff_t got = hop.body->read_at(hop.sent, into, want);
    if (got <= 0) return CURL_READFUNC_ABORT;  // a failure, or a file that shrank under us
    hop.sent += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }

  // Curl calls this to rewind when it must send the body again. An offset equal to the size is
  // accepted, and the next read then reports the end.
  static int seek_callback(void* self, curl_off_t offset, int origin) {
    Hop& hop = *static_cast<Hop*>(self);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > hop.body->size()) {
      return CURL_SEEKFUNC_FAIL;
    }
    hop.sent = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
  }
};

// Curl does not copy the list given to CURLOPT_HTTPHEADER, so this object has to outlive
// easy_perform. An empty list is null, which slist_free_all accepts.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { kova::curl().slist_free_all(list); }
  void add(const std::string& line) { list = kova::curl().slist_append(list, line.c_str()); }
};

}  // namespace

// Takes the request by value because URL, headers and body are rewritten from hop to hop. The
// handler and the body are borrowed and must last until it returns.
ExchangeOutcome run_exchange(ExchangeRequest request, ResponseHandler& handler) {
  using End = ExchangeOutcome::End;
  const auto deadline = Clock::now() + kTotalTimeout;
  const kova::CurlLibrary* loaded = nullptr;
  try {
    loaded = &kova::curl();
  } catch (const std::exception& e) {
    return {End::failed, e.what()};
  }
  const kova::CurlLibrary& lib = *loaded;
  if (!normalised_url(request.url)) return {End::failed, "builder error"};

  for (int redirects = 0;; ++redirects) {
    // A new handle starts from curl's defaults, so the upload options of a PUT do not linger after
    // a 303 has dropped the body.
    std::unique_ptr<CURL, decltype(kova::CurlLibrary::easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
    if (!curl) return {End::failed, "builder error"};
    CURL* c = curl.get();
    Hop hop(c, handler, request.body);

    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
      headers.add(value.empty() ? name + ";" : name + ": " + value);  // "name:" alone would drop the header
    }
    // No "Expect: 100-continue" pause before the body unless the caller asks for one.
    if (request.body && !request.headers.count("expect")) headers.add("Expect:");

    // Each hop gets only what remains: after 590 s of redirects the next has 10 s. Zero must be
    // caught here, as curl reads a timeout of 0 as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return {End::failed, with_url("error sending request", request.url)};
    lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    lib.easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (is_loopback_url(request.url)) lib.easy_setopt(c, CURLOPT_PROXY, "");  // "" also overrides the environment
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
    lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, &Hop::header_callback);
    lib.easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &Hop::write_callback);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &hop);
    if (request.body) {
      lib.easy_setopt(c, CURLOPT_UPLOAD, 1L);  // PUT
      lib.easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      lib.easy_setopt(c, CURLOPT_READFUNCTION, &Hop::read_callback);
      lib.easy_setopt(c, CURLOPT_READDATA, &hop);
      lib.easy_setopt(c, CURLOPT_SEEKFUNCTION, &Hop::seek_callback);
      lib.easy_setopt(c, CURLOPT_SEEKDATA, &hop);
    }

    const CURLcode result = lib.easy_perform(c);
    // Comes before the result check, since curl reports a stop by the handler as an error too.
    if (hop.stopped) return {End::stopped, {}};
    if (result != CURLE_OK) {
      // A failure while a redirect's body arrives is not counted here, as the handler has seen no
      // head yet.
      if (hop.head_done && !hop.redirecting) return {End::failed_in_body, "error decoding response body"};
      if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL) {
        return {End::failed, with_url("builder error", request.url)};
      }
      return {End::failed, with_url("error sending request", request.url)};
    }
    if (!hop.redirecting) return {End::complete, {}};

    char* location = nullptr;
    lib.easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    // The null test must come first, as the address rule reads the text. Curl has already resolved
    // a relative Location against the current URL.
    if (!location || redirects >= kMaxRedirects || !blob_url_allowed(location)) {
      return {End::failed, with_url("error following redirect", request.url)};
    }
    // The text belongs to the handle, which is destroyed at the end of this pass, hence the copy.
    std::string next(location);
    long status = 0;
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The headers are gone for good: a later hop back to the first origin does not get them again.
    if (!same_origin(request.url, next)) request.headers.clear();
    // After the other redirects the body is kept and sent again from offset 0, as the next Hop
    // starts with `sent` at 0.
    if (status == 303) request.body = nullptr;  // "see other" asks for a plain GET of the new address
    request.url = std::move(next);
  }
}

}  // namespace kova::cloud
