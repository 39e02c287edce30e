/*
 * Loads libcurl at run time, fills a table of its functions and wraps its address parser. The
 * first use of curl() does the loading, and later calls share the same constant table. CurlUrl
 * parses once in its constructor, and part() then reads from the parsed handle.
 */
#include "http_client/curl_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace kova {
namespace {

// The library's run-time name, as its development package links it.
constexpr const char* kSoname = "libcurl.so.4";

// Throws rather than leave a slot null, so callers of a loaded table needn't test its entries.
template <class Fn>
void bind(void* handle, const char* name, Fn& slot) {
  void* symbol = dlsym(handle, name);
  if (!symbol) throw std::runtime_error(std::string("the HTTP client library has no ") + name);
  slot = reinterpret_cast<Fn>(symbol);
}

CurlLibrary load() {
  // RTLD_NOW makes unresolved symbols fail here, not in the middle of a later call. RTLD_LOCAL
  // keeps the library's names out of other libraries' lookups.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // Reading the message clears it, so it is read once and kept.
    const char* why = dlerror();
    throw std::runtime_error(std::string("cannot load the HTTP client library: ") + (why ? why : kSoname));
  }
  CurlLibrary lib{};
  // Kept out of the table because only this function calls it.
  decltype(&::curl_global_init) global_init = nullptr;
  try {
    bind(handle, "curl_global_init", global_init);
    bind(handle, "curl_easy_init", lib.easy_init);
    bind(handle, "curl_easy_setopt", lib.easy_setopt);
    bind(handle, "curl_easy_perform", lib.easy_perform);
    bind(handle, "curl_easy_getinfo", lib.easy_getinfo);
    bind(handle, "curl_easy_cleanup", lib.easy_cleanup);
    bind(handle, "curl_easy_reset", lib.easy_reset);
    bind(handle, "curl_easy_strerror", lib.easy_strerror);
    bind(handle, "curl_slist_append", lib.slist_append);
    bind(handle, "curl_slist_free_all", lib.slist_free_all);
    bind(handle, "curl_free", lib.free);
    bind(handle, "curl_url", lib.url);
    bind(handle, "curl_url_set", lib.url_set);
    bind(handle, "curl_url_get", lib.url_get);
    bind(handle, "curl_url_cleanup", lib.url_cleanup);
  } catch (...) {
    dlclose(handle);
    throw;
  }
  // Never unloaded: handles of it live until the process ends.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("the HTTP client library failed to start");
  return lib;
}

}  // namespace

const CurlLibrary& curl() {
  // A load that throws leaves the static unset: a later call tries again and reports the same error.
  static const CurlLibrary lib = load();
  return lib;
}

CurlUrl::CurlUrl(const std::string& text) : handle_(curl().url()) {
  // Without a handle the parser isn't called and parsed_ stays false, so part() gives nullopt.
  parsed_ = handle_ && curl().url_set(handle_, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

CurlUrl::~CurlUrl() {
  if (handle_) curl().url_cleanup(handle_);
}

std::optional<std::string> CurlUrl::part(CURLUPart which, unsigned flags) const {
  if (!parsed_) return std::nullopt;
  char* text = nullptr;
  if (curl().url_get(handle_, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  // The library allocated the text, so its own free must release it, after the copy is made.
  curl().free(text);
  return out;
}

}  // namespace kova
