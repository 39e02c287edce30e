/*
 * Runs one HTTP request through libcurl and passes its body from the thread inside run to the one
 * calling next_chunk. run blocks, performing one hop at a time and checking each address against
 * the scope before connecting. The header callback builds the head and decides whether the hop is
 * a redirect or the answer; the body callback then queues the bytes, waiting while the queue is
 * full. mutex_ and changed_ tie the two sides together, and finish_body or cancel releases whoever
 * still waits.
 */
#include "plugins/http_transfer.h"

#include <algorithm>
#include <cctype>

#include "http_client/curl_library.h"

namespace shell::plugins {
namespace {

constexpr std::size_t kMaxBuffered = 4 * 1024 * 1024;  // body bytes held for a slow reader
constexpr std::size_t kMaxChunk = 256 * 1024;          // bytes handed out per read

std::string lower(std::string text) {
  // Taken as unsigned char because std::tolower is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(std::string_view text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// name must be given in lower case; only the stored names are lowered.
bool has_header(const Headers& headers, const std::string& name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == name; });
}

}  // namespace

// Splits the address with the same parser type that run hands to libcurl, so the scope check and
// the connection agree on the host. Scheme and host are lowered for comparison, and anything but
// http or https gives nullopt.
std::optional<UrlParts> http_url_parts(const std::string& url) {
  const kova::CurlUrl parsed(url);
  auto scheme = parsed.part(CURLUPART_SCHEME);
  auto host = parsed.part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(*scheme);
  parts.host = lower(*host);
  parts.has_authority = true;
  if (auto port = parsed.part(CURLUPART_PORT)) parts.port = std::atoi(port->c_str());
  if (auto path = parsed.part(CURLUPART_PATH)) parts.rest = *path;
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  return parts;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  // A negative port counts as not given and becomes the scheme's default, so leaving the port out
  // equals writing the default one.
  auto port = [](const UrlParts& u) { return u.port < 0 ? default_port(u.scheme) : u.port; };
  return a.scheme == b.scheme && a.host == b.host && port(a) == port(b);
}

// POST becomes GET after 301, 302 or 303, while 307 and 308 keep the method. PUT survives a 301
// but not a 303.
std::string method_after_redirect(long status, const std::string& method) {
  if (status == 303 && method != "HEAD") return "GET";
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  return method;
}

// Returns the reason for a refusal; nullopt means the address may be fetched.
std::optional<std::string> scope_refusal(const UrlScope& scope, const std::string& url) {
  auto parts = http_url_parts(url);
  if (!parts) return "not an http or https URL: " + url;
  if (!scope.allows(*parts)) return "url not allowed by the http scope: " + url;
  return std::nullopt;
}

HttpTransfer::HttpTransfer(HttpRequest request, std::shared_ptr<const UrlScope> scope)
    : request_(std::move(request)), scope_(std::move(scope)) {}

// Reports through on_head or on_failure, not both: once the head is out, a later error reaches the
// reader through finish_body. on_head is kept by address, which holds because run does not return
// before the transfer ends.
void HttpTransfer::run(const std::function<void(const ResponseHead&)>& on_head,
                       const std::function<void(const std::string&)>& on_failure) {
  const kova::CurlLibrary& lib = kova::curl();
  CURL* easy = lib.easy_init();
  if (!easy) return on_failure("the HTTP client could not start");
  easy_ = easy;
  on_head_ = &on_head;
  std::string url = request_.url;
  std::string method = request_.method;
  std::optional<std::string> body = request_.body;
  const std::optional<UrlParts> first = http_url_parts(url);
  redirects_left_ = std::max(0, request_.max_redirects);
  char errors[CURL_ERROR_SIZE];

  auto fail = [&](const std::string& why) {
    lib.easy_cleanup(easy);
    easy_ = nullptr;
    on_failure(why);
  };

  for (;;) {
    if (cancelled_) return fail("Request cancelled");
    if (auto refused = scope_refusal(*scope_, url)) return fail(*refused);
    // Compared with the first address, not the previous hop, so a redirect back to the first
    // origin gets the caller's headers again. The dereference relies on scope_refusal having
    // parsed this url.
    const bool cross_origin = !first || !same_origin(*first, *http_url_parts(url));

    lib.easy_reset(easy);
    // Outlives the transfer of this hop, which reads the address from it.
    const kova::CurlUrl target(url);
    lib.easy_setopt(easy, CURLOPT_CURLU, target.handle());
    lib.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by this loop, since libcurl would go on to the next address without
    // asking the scope.
    lib.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    lib.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
    // Keeps a message from an earlier hop from being reported for this one.
    errors[0] = '\0';
    if (request_.connect_timeout_ms > 0) lib.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request_.connect_timeout_ms);
    if (body || method == "POST" || method == "PUT" || method == "PATCH") {
      static const char empty[] = "";
      // An explicit size lets the body contain zero bytes. libcurl does not copy POSTFIELDS, so
      // body must stay unchanged until easy_perform returns.
      lib.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
      lib.easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body->data() : empty);
    }
    // After the body: giving one makes libcurl assume POST.
    if (method == "GET" && !body) {
      lib.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      lib.easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      lib.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // A name with nothing after the colon removes the header, so libcurl does not hold back a
    // large body waiting for a 100 answer.
    curl_slist* headers = lib.slist_append(nullptr, "Expect:");
    const Headers& caller = request_.headers;
    for (const auto& [name, value] : caller) {
      // Another origin gets none of the caller's headers, credentials least of all.
      if (cross_origin && !(body && lower(name) == "content-type")) continue;
      headers = lib.slist_append(headers, (name + ": " + value).c_str());
    }
    if (!has_header(caller, "user-agent")) headers = lib.slist_append(headers, "User-Agent: kova-md");
    lib.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::on_header_line);
    lib.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    lib.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::on_body);
    lib.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // on_progress is called only with this off, and it is what notices a cancel while no data
    // arrives.
    lib.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::on_progress);
    lib.easy_setopt(easy, CURLOPT_XFERINFODATA, this);

    redirecting_ = false;
    head_ = ResponseHead{};
    current_url_ = url;
    CURLcode rc = lib.easy_perform(easy);
    lib.slist_free_all(headers);

    // Cancel is tested first, as libcurl would report only that a callback aborted. Its detailed
    // message is preferred to the general text for the code.
    const std::string why = cancelled_ ? "Request cancelled" : errors[0] ? errors : lib.easy_strerror(rc);
    if (head_sent_) {
      lib.easy_cleanup(easy);
      easy_ = nullptr;
      finish_body(rc == CURLE_OK ? std::nullopt : std::optional<std::string>(why));
      return;
    }
    if (rc != CURLE_OK) return fail(why);
    char* next = nullptr;
    lib.easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
    std::string next_url = next ? next : "";
    if (!redirecting_ || next_url.empty()) return fail("the server's answer could not be read");
    --redirects_left_;
    std::string next_method = method_after_redirect(head_.status, method);
    // A method turned into GET must not carry the old body along.
    if (next_method != method) body.reset();
    method = next_method;
    url = next_url;
  }
}

std::size_t HttpTransfer::on_header_line(char* data, std::size_t size, std::size_t n, void* p) {
  auto* self = static_cast<HttpTransfer*>(p);
  const std::size_t bytes = size * n;
  std::string_view line(data, bytes);
  // A status line starts a new block, so headers of an interim answer are dropped. In "HTTP/1.1
  // 404 Not Found" the spaces at 8 and 12 lead to "Not Found"; without a second space the text
  // stays empty.
  if (line.rfind("HTTP/", 0) == 0) {
    self->head_.headers.clear();
    std::size_t code_at = line.find(' ');
    std::size_t text_at = code_at == std::string_view::npos ? code_at : line.find(' ', code_at + 1);
    self->head_.status_text = text_at == std::string_view::npos ? "" : trim(line.substr(text_at + 1));
    return bytes;
  }
  if (trim(line).empty()) {
    long status = 0;
    kova::curl().easy_getinfo(static_cast<CURL*>(self->easy_), CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return bytes;  // an interim answer; the real one follows
    self->head_.status = status;
    // With no redirects left, the redirect itself becomes the answer, so a limit of 0 shows the
    // page the 302 and its location.
    if (is_redirect(status) && has_header(self->head_.headers, "location") && self->redirects_left_ > 0) {
      self->redirecting_ = true;
      return bytes;
    }
    self->head_.url = self->current_url_;
    self->head_sent_ = true;
    (*self->on_head_)(self->head_);
    return bytes;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    self->head_.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return bytes;
}

std::size_t HttpTransfer::on_body(char* data, std::size_t size, std::size_t n, void* p) {
  auto* self = static_cast<HttpTransfer*>(p);
  const std::size_t bytes = size * n;
  // The body of a redirect is discarded but still reported as taken, because a smaller count makes
  // libcurl abort.
  if (self->redirecting_ || !self->head_sent_) return bytes;
  if (self->sink_) return self->sink_(std::string_view(data, bytes)) ? bytes : 0;
  std::unique_lock lock(self->mutex_);
  // Waiting here stops libcurl from reading on, which slows the server to the reader's pace. The
  // block is then added whole, so the queue can pass the limit by one block.
  self->changed_.wait(lock, [&] { return self->buffered_ < kMaxBuffered || self->cancelled_; });
  if (self->cancelled_) return 0;  // aborts the transfer
  self->chunks_.emplace_back(data, bytes);
  self->buffered_ += bytes;
  self->changed_.notify_all();
  return bytes;
}

int HttpTransfer::on_progress(void* p, long long, long long, long long, long long) {
  return static_cast<HttpTransfer*>(p)->cancelled_ ? 1 : 0;
}

void HttpTransfer::finish_body(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  body_done_ = true;
  body_error_ = std::move(error);
  changed_.notify_all();
}

std::optional<std::string> HttpTransfer::next_chunk() {
  std::unique_lock lock(mutex_);
  // Queued bytes are handed out before a body error is raised, but a cancel discards them.
  changed_.wait(lock, [&] { return !chunks_.empty() || body_done_ || cancelled_; });
  if (cancelled_) throw std::runtime_error("Request cancelled");
  if (!chunks_.empty()) {
    std::string out = std::move(chunks_.front());
    chunks_.pop_front();
    // Joins small blocks into one answer: sixteen of 16 KiB make exactly 256 KiB and a seventeenth
    // waits. A first block above the limit still goes out whole.
    while (!chunks_.empty() && out.size() + chunks_.front().size() <= kMaxChunk) {
      out += chunks_.front();
      chunks_.pop_front();
    }
    buffered_ -= std::min(buffered_, out.size());
    changed_.notify_all();
    return out;
  }
  if (body_error_) throw std::runtime_error(*body_error_);
  return std::nullopt;
}

void HttpTransfer::cancel() {
  cancelled_ = true;
  // Taken after the flag is set, so a waiter that has just tested it is already asleep when the
  // notice comes and cannot miss it.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

}  // namespace shell::plugins
