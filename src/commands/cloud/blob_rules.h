#pragma once
// Which addresses a blob transfer may reach, and the caller's headers as request headers.

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace kova::cloud {

// Any "https://" address, or plain HTTP whose parsed host is exactly "localhost" or
// "127.0.0.1". Case-sensitive; nothing trimmed. Applied to every redirect hop as well.
bool blob_url_allowed(std::string_view url);

// The host is this machine's loopback name: such a transfer never goes through a proxy,
// whose own loopback is not ours.
bool is_loopback_url(std::string_view url);

// Scheme, host and port of two addresses agree (default ports filled in).
bool same_origin(std::string_view a, std::string_view b);

// Header names folded to lower case (a later spelling of the same name replaces the
// value); fails with "bad header name {name}: invalid HTTP header name" or
// "bad header value for {name}: failed to parse header value".
using RequestHeaders = std::map<std::string, std::string>;
std::variant<RequestHeaders, std::string> blob_header_map(const std::map<std::string, std::string>& headers);

// Names are lower-cased; values of anything but tab and visible ASCII or space are dropped.
bool is_reportable_header_value(std::string_view value);

}  // namespace kova::cloud
