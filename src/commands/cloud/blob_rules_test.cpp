/*
 * Checks the pure parts of the blob transfers without any network: address rules, header
 * conversion, JSON records, progress marks and response decoding. Most cases are tables of input
 * and expected result run through one loop, so a new case is usually one more row.
 */
#include "commands/cloud/blob_rules.h"

#include <gtest/gtest.h>

#include "commands/cloud/blob_records.h"
#include "commands/cloud/blob_transfers.h"
#include "commands/cloud/response_text.h"

namespace kova::cloud {
namespace {

// The refused rows differ from an accepted one by a single trait, such as letter case, a leading
// space, a longer host name, a user part, or another spelling of the loopback address.
TEST(BlobUrlAllowed, TakesHttpsAndPlainHttpToTheLoopbackNamesOnly) {
  const struct {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"https://sync.example.com/v1/blob", true},
      {"https://localhost.evil/x", true},  // any host over TLS
      {"http://localhost:8080/blob?x=1", true},
      {"http://127.0.0.1:9/a/b", true},
      {"http://localhost", true},
      {"HTTPS://sync.example.com/", false},
      {"Https://sync.example.com/", false},
      {"http://LOCALHOST/", false},
      {"http://localhost.evil/x", false},
      {"http://127.0.0.1.evil/x", false},
      {"http://localhost@evil.example/x", false},
      {"http://127.0.0.1:80@evil.example/", false},
      {"http://localhostx/", false},
      {"http://127.1/", false},
      {"http://[::1]:8080/", false},
      {"http://example.com/", false},
      {" https://sync.example.com/", false},
      {"ftp://127.0.0.1/", false},
      {"https://", false},
      {"", false},
  };
  // The address is appended to the failure message, since the line number alone would not tell the
  // rows apart.
  for (const auto& c : cases) EXPECT_EQ(blob_url_allowed(c.url), c.allowed) << c.url;
}

TEST(SameOrigin, ComparesSchemeHostAndPort) {
  // The default port is filled in on the left, so both sides compare as 443.
  EXPECT_TRUE(same_origin("https://a.example/x", "https://a.example:443/y"));
  EXPECT_TRUE(same_origin("http://127.0.0.1:8080/x", "http://127.0.0.1:8080/other?q"));
  // Hosts are compared as text and not resolved, so two names for the same machine are different
  // origins.
  EXPECT_FALSE(same_origin("http://127.0.0.1:8080/x", "http://localhost:8080/x"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:8080/x", "http://127.0.0.1:8081/x"));
  EXPECT_FALSE(same_origin("https://a.example/x", "http://a.example/x"));
}

TEST(BlobHeaderMap, FoldsNamesAndRefusesBadOnes) {
  // The two bytes of an accented letter are refused in a name here but accepted in a value below.
  const struct {
    std::map<std::string, std::string> headers;
    std::string error;
  } failures[] = {
      {{{"bad name", "v"}}, "bad header name bad name: invalid HTTP header name"},
      {{{"", "v"}}, "bad header name : invalid HTTP header name"},
      {{{"X-\xc3\xa9", "v"}}, "bad header name X-\xc3\xa9: invalid HTTP header name"},
      {{{"X-Line", "a\nb"}}, "bad header value for X-Line: failed to parse header value"},
      {{{"X-Del", "a\x7f"}}, "bad header value for X-Del: failed to parse header value"},
  };
  for (const auto& c : failures) {
    auto converted = blob_header_map(c.headers);
    ASSERT_TRUE(std::holds_alternative<std::string>(converted));
    EXPECT_EQ(std::get<std::string>(converted), c.error);
  }

  // Three entries fold to two names, because "X-Name" and "x-name" meet in one.
  auto converted = blob_header_map({{"Authorization", "Bearer t"}, {"X-Name", "Jos\xc3\xa9\tx"}, {"x-name", "later"}});
  ASSERT_TRUE(std::holds_alternative<RequestHeaders>(converted));
  const auto& map = std::get<RequestHeaders>(converted);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("authorization"), "Bearer t");
  // Either value is accepted, so the test does not depend on the order in which the two spellings
  // are visited.
  EXPECT_TRUE(map.at("x-name") == "later" || map.at("x-name") == "Jos\xc3\xa9\tx");
}

TEST(BlobRecords, WriteTheirMembersInOrder) {
  EXPECT_EQ(write_blob_reply(BlobReply{404, "", {}}).dump(), R"({"status":404,"body":"","headers":{}})");
  // A single header is used because the headers sit in an unordered map, whose order is not fixed.
  EXPECT_EQ(write_blob_reply(BlobReply{200, "a\"b", {{"etag", "x"}}}).dump(),
            R"({"status":200,"body":"a\"b","headers":{"etag":"x"}})");
  EXPECT_EQ(write_blob_progress(BlobProgress{"download", 5, 9}).dump(), R"({"phase":"download","loaded":5,"total":9})");
}

// Pieces of 16,384 bytes are fed in. The first is reported, then the count must grow by 1,048,576
// from the last report: 16,384 + 1,048,576 = 1,064,960, and so on. The next mark, 4,210,688, lies
// past the end of the loop.
TEST(ProgressMarks, ReportTheFirstPieceThenEachFurtherMebibyte) {
  ProgressMarks marks;
  std::vector<std::uint64_t> reported;
  for (std::uint64_t received = 16384; received <= 3'670'016; received += 16384) {
    if (marks.passed(received)) reported.push_back(received);
  }
  EXPECT_EQ(reported, (std::vector<std::uint64_t>{16384, 1'064'960, 2'113'536, 3'162'112}));
}

TEST(ResponseText, FollowsTheBomThenTheCharsetThenUtf8) {
  // The rows show the precedence: a UTF-8 mark wins over charset=latin1, and a UTF-16 mark needs
  // no charset. An unknown or absent charset falls back to UTF-8, where a bad byte becomes U+FFFD,
  // written as ef bf bd. Bodies with zero bytes give their length explicitly, as a plain literal
  // would end at the first zero.
  const struct {
    std::string body, content_type, text;
  } cases[] = {
      {"caf\xe9", "text/plain; charset=ISO-8859-1", "caf\xc3\xa9"},
      {"caf\xe9", "text/plain;charset=\"latin1\"", "caf\xc3\xa9"},
      {"\x80", "text/plain; charset=us-ascii", "\xe2\x82\xac"},  // the web's ASCII is windows-1252
      {std::string("h\0i\0", 4), "text/plain; charset=utf-16le", "hi"},
      {std::string("\xff\xfeh\0", 4), "application/json", "h"},
      {"\xef\xbb\xbf{}", "application/json; charset=latin1", "{}"},
      {"ok\xff", "application/json", "ok\xef\xbf\xbd"},
      {"ok\xff", "text/plain; charset=no-such-thing", "ok\xef\xbf\xbd"},
      {"\xc3\xa9", "", "\xc3\xa9"},
      {"\xc3\xa9", "charset=latin1", "\xc3\xa9"},  // not a media type
  };
  for (const auto& c : cases) EXPECT_EQ(decode_response_text(c.body, c.content_type), c.text) << c.content_type;
}

}  // namespace
}  // namespace kova::cloud
