#include "local_files.h"

#include <string>
#include <string_view>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "byte_range.h"
#include "content_type.h"

namespace shell {
namespace {

// A media element seeking through a large file asks for open-ended ranges; answer those
// in slices so one request never pulls a whole video into memory.
constexpr std::uint64_t kMaxSlice = 16 * 1024 * 1024;

void refuse(WebKitURISchemeRequest* request, int status, const char* text) {
  GBytes* body = g_bytes_new_static(text, std::char_traits<char>::length(text));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

std::optional<std::string> requested_path(std::string_view uri) {
  constexpr std::string_view prefix = "asset://localhost";
  if (uri.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = uri.substr(prefix.size());
  // Cut before decoding, so that an encoded "%3F" or "%23" remains part of the file name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto decoded = percent_decode(rest);
  if (!decoded || decoded->empty() || (*decoded)[0] != '/') return std::nullopt;
  // Several leading slashes become one, so "//home/a" is checked as "/home/a"; a path of slashes
  // alone becomes "/".
  std::size_t first = decoded->find_first_not_of('/');
  return first == std::string::npos ? std::string("/") : "/" + decoded->substr(first);
}

}  // namespace

void serve_local_file(WebKitURISchemeRequest* request, const AssetScope& scope) {
  auto path = requested_path(webkit_uri_scheme_request_get_uri(request));
  // The scope sees the decoded path, the same form that names files on disk, and a path that could
  // not be read counts as refused.
  auto real = path ? scope.resolve(*path) : std::nullopt;
  if (!real) {
    refuse(request, 403, "outside the asset scope");
    return;
  }

  GFile* file = g_file_new_for_path(real->c_str());
  GError* error = nullptr;
  GFileInputStream* input = g_file_read(file, nullptr, &error);
  // Queried on the open stream rather than by path, so the size belongs to the file being read
  // even if the name is replaced meanwhile.
  GFileInfo* info =
      input ? g_file_input_stream_query_info(input, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error) : nullptr;
  g_object_unref(file);
  if (!info) {
    if (input) g_object_unref(input);
    refuse(request, 404, error ? error->message : "cannot read the file");
    if (error) g_error_free(error);
    return;
  }
  const auto size = static_cast<std::uint64_t>(g_file_info_get_size(info));
  g_object_unref(info);

  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range_header = request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
  // A missing header is passed on as empty text, and the size is needed to tell whether a range
  // lies inside the file.
  RangeRequest range = parse_range(range_header ? range_header : "", size);

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Accept-Ranges", "bytes");
  const std::string type(content_type_for(*real));

  if (range.kind == RangeKind::unsatisfiable) {
    // The file is not needed for this answer, so its stream is closed before the empty body is
    // built.
    g_object_unref(input);
    // The star stands for no range, and the size after it tells the client what it may ask for.
    soup_message_headers_append(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
    GBytes* empty = g_bytes_new_static("", 0);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(empty);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, 0);
    webkit_uri_scheme_response_set_status(response, 416, nullptr);
    // The response takes over the headers, which is why they are not released here, unlike on the
    // failed read below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(empty);
    return;
  }

  WebKitURISchemeResponse* response = nullptr;
  GInputStream* body = nullptr;
  if (range.kind == RangeKind::partial) {
    ByteRange r = range.range;
    // last is inclusive, hence the minus one: a request for bytes 0 to 99999999 is answered with 0
    // to 16777215, exactly 16 MiB. The client learns from Content-Range how much it got and asks
    // again for the rest.
    if (r.length() > kMaxSlice) r.last = r.first + kMaxSlice - 1;
    GBytes* bytes = nullptr;
    // A failed seek leaves bytes null, so it ends in the same error branch as a failed read.
    if (g_seekable_seek(G_SEEKABLE(input), static_cast<goffset>(r.first), G_SEEK_SET, nullptr, &error)) {
      bytes = g_input_stream_read_bytes(G_INPUT_STREAM(input), r.length(), nullptr, &error);
    }
    g_object_unref(input);
    if (!bytes) {
      soup_message_headers_unref(headers);
      refuse(request, 500, error ? error->message : "cannot read the file");
      if (error) g_error_free(error);
      return;
    }
    r.last = r.first + g_bytes_get_size(bytes) - 1;
    soup_message_headers_append(
        headers, "Content-Range",
        ("bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size)).c_str());
    // The memory stream keeps its own reference to the bytes, so the local one can be dropped
    // below.
    body = g_memory_input_stream_new_from_bytes(bytes);
    response = webkit_uri_scheme_response_new(body, static_cast<gint64>(g_bytes_get_size(bytes)));
    g_bytes_unref(bytes);
    webkit_uri_scheme_response_set_status(response, 206, nullptr);
  } else {
    // The reference to the file stream passes to body, so the release at the end covers both
    // branches. The file is streamed and not loaded, so the slice limit does not apply.
    body = G_INPUT_STREAM(input);
    response = webkit_uri_scheme_response_new(body, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
  }
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

}  // namespace shell
