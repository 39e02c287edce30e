// The HTTP client library, loaded on first use rather than at start-up: with its own
// dependencies (TLS, LDAP, SSH, RTMP …) it is a dozen shared libraries whose loading and
// constructors held up the program's start by about 13 ms. Types and constants come from
// the library's own header; calls go through the table `curl()` hands out.
//
// Any thread may call `curl()`; the first call loads the library and runs its global
// initialisation once.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace kova {

struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_reset) easy_reset;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_free) free;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
};

/** The loaded library, initialised; throws std::runtime_error when it cannot be loaded. */
const CurlLibrary& curl();

/** An address as the library's own parser reads it; owns the parser's handle. */
class CurlUrl {
 public:
  explicit CurlUrl(const std::string& text);
  ~CurlUrl();
  CurlUrl(const CurlUrl&) = delete;
  CurlUrl& operator=(const CurlUrl&) = delete;

  /** One part of the address; nullopt when it has none, or when the text is no address the parser takes. */
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const;
  /** The handle, for a transfer to take the address from; null when none could be made. */
  CURLU* handle() const { return handle_; }

 private:
  CURLU* handle_;
  bool parsed_ = false;  // the parser took the text
};

}  // namespace kova
