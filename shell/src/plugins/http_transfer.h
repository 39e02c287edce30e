#pragma once
// One HTTP exchange on libcurl, for the "http" plugin: redirects are followed here, one hop
// at a time, each target checked against the scope by its parsed host; caller headers stay
// with the first origin. The response head is handed over as soon as it is known and the
// body follows in chunks, held back while the reader falls behind.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "permissions/url_scope.h"

namespace shell::plugins {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;  // 0: libcurl's default
  int max_redirects = 20;
};

struct ResponseHead {
  long status = 0;
  std::string status_text;
  std::string url;  // after redirects
  Headers headers;
};

// The scheme, host and port that libcurl itself reads from `url`; nullopt when it does not
// parse as an http or https URL.
std::optional<UrlParts> http_url_parts(const std::string& url);

// Whether two URLs share scheme, host and port.
bool same_origin(const UrlParts& a, const UrlParts& b);

// The method of the request that follows a redirect with `status`.
std::string method_after_redirect(long status, const std::string& method);

// nullopt, or the text of the refusal of `url`.
std::optional<std::string> scope_refusal(const UrlScope& scope, const std::string& url);

class HttpTransfer {
 public:
  HttpTransfer(HttpRequest request, std::shared_ptr<const UrlScope> scope);

  // Runs the exchange to its end on the calling thread. `on_head` is called once with the
  // final head, or `on_failure` once when no head came (refused redirect, network error,
  // cancel). A failure after the head ends the body with that error.
  void run(const std::function<void(const ResponseHead&)>& on_head,
           const std::function<void(const std::string&)>& on_failure);

  // The next piece of the body; an empty optional at its end. Waits for data. Throws with
  // the transfer's error text.
  std::optional<std::string> next_chunk();

  // Hands the body to `sink` as it arrives instead of keeping it for next_chunk(); a false
  // return ends the exchange. Set before run().
  void set_body_sink(std::function<bool(std::string_view)> sink) { sink_ = std::move(sink); }

  // Any thread: ends the exchange; waiting readers and writers wake up.
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

 private:
  static std::size_t on_header_line(char* data, std::size_t size, std::size_t n, void* self);
  static std::size_t on_body(char* data, std::size_t size, std::size_t n, void* self);
  static int on_progress(void* self, long long, long long, long long, long long);
  void finish_body(std::optional<std::string> error);

  HttpRequest request_;
  std::shared_ptr<const UrlScope> scope_;
  std::atomic<bool> cancelled_{false};
  std::function<bool(std::string_view)> sink_;

  // Per hop.
  void* easy_ = nullptr;
  bool redirecting_ = false;
  int redirects_left_ = 0;
  bool head_sent_ = false;
  ResponseHead head_;
  const std::function<void(const ResponseHead&)>* on_head_ = nullptr;
  std::string current_url_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::size_t buffered_ = 0;
  bool body_done_ = false;
  std::optional<std::string> body_error_;
};

}  // namespace shell::plugins
