/*
 * Decides which addresses a transfer may use and which headers may pass. The address checks share
 * parse_url, so they judge the scheme, host and port that libcurl itself reads, and an address it
 * cannot parse fails each of them. Header names and values are checked byte by byte before a name
 * is folded to lower case.
 */
#include "commands/cloud/blob_rules.h"

#include <optional>

#include "http_client/curl_library.h"
#include "text/utf8.h"

namespace kova::cloud {
namespace {

struct ParsedUrl {
  std::string scheme, host, port;
};

// The address as the transfer's own URL parser reads it.
std::optional<ParsedUrl> parse_url(std::string_view text) {
  const kova::CurlUrl url{std::string(text)};
  auto scheme = url.part(CURLUPART_SCHEME);
  auto host = url.part(CURLUPART_HOST);
  // CURLU_DEFAULT_PORT supplies the scheme's port when none is written, such as 443 for https,
  // which lets same_origin match an address with ":443" to one without.
  auto port = url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return ParsedUrl{*scheme, *host, *port};
}

bool is_token_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// Bytes from 0x80 up pass, so UTF-8 text is accepted; line breaks are refused, as they would start
// a new header.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

}  // namespace

bool blob_url_allowed(std::string_view url) {
  const bool https = url.substr(0, 8) == "https://";
  if (!https && url.substr(0, 7) != "http://") return false;
  const auto parsed = parse_url(url);
  if (!parsed) return false;
  if (https) return parsed->scheme == "https";
  if (parsed->scheme != "http") return false;
  // The host must be the loopback name itself, spelled as given: "localhost.evil" or a
  // "localhost@" user part does not count.
  for (std::string_view host : {"localhost", "127.0.0.1"}) {
    if (parsed->host == host && url.substr(7, host.size()) == host) return true;
  }
  return false;
}

bool is_loopback_url(std::string_view url) {
  const auto parsed = parse_url(url);
  return parsed && (parsed->host == "localhost" || parsed->host == "127.0.0.1");
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto pa = parse_url(a), pb = parse_url(b);
  return pa && pb && pa->scheme == pb->scheme && text::ascii_lower(pa->host) == text::ascii_lower(pb->host) &&
         pa->port == pb->port;
}

std::variant<RequestHeaders, std::string> blob_header_map(const std::map<std::string, std::string>& headers) {
  RequestHeaders out;
  for (const auto& [name, value] : headers) {
    if (!is_header_name(name)) return "bad header name " + name + ": invalid HTTP header name";
    if (!is_header_value(value)) return "bad header value for " + name + ": failed to parse header value";
    // The source map is sorted by byte, so capitals come first: with "X-Name" and "x-name" both
    // given, the value of "x-name" stays.
    out[text::ascii_lower(name)] = value;
  }
  return out;
}

bool is_reportable_header_value(std::string_view value) {
  for (unsigned char c : value) {
    // Stricter than the request check: bytes above 0x7E are refused as well.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace kova::cloud
