/*
 * Runs download_blob and upload_blob against a local HTTP server whose lambda writes each answer.
 * The tests then compare the reply or error text, the recorded progress events, the files left in
 * a temporary folder and the requests the server saw. reply_of and error_of unwrap an outcome and
 * fail the test when the other alternative arrived. Several cases check what must not happen: no
 * request, no event, no leftover temporary file, no change to an existing destination.
 */
#include "commands/cloud/blob_transfers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "commands/cloud/test_http_server.h"
#include "commands/files/file_writing.h"
#include "test_support/temp_folder.h"

namespace kova::cloud {
namespace {

using test_support::read_file_bytes;
using test_support::TempFolder;
using test_support::write_file_bytes;
using testing::Connection;
using testing::http_response;
using testing::SeenRequest;
using testing::TestHttpServer;

struct Event {
  std::string phase;
  std::uint64_t loaded, total;
  bool operator==(const Event&) const = default;
};

// Lets a failed comparison print events in readable form.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{" << e.phase << ", " << e.loaded << ", " << e.total << "}";
}

// The sink captures `this`, so a recorder must stay in place and outlive the transfer it listens
// to.
struct Recorder {
  std::vector<Event> events;
  ProgressSink sink() {
    return [this](const BlobProgress& p) { events.push_back({std::string(p.phase), p.loaded, p.total}); };
  }
};

// ADD_FAILURE marks the test failed without ending it, so an empty reply is returned and the
// remaining checks still run.
BlobReply reply_of(const BlobOutcome& outcome) {
  if (auto* error = std::get_if<std::string>(&outcome)) ADD_FAILURE() << "failed: " << *error;
  return std::holds_alternative<BlobReply>(outcome) ? std::get<BlobReply>(outcome) : BlobReply{};
}

// The counterpart of reply_of: an unexpected reply fails the test and yields an empty text.
std::string error_of(const BlobOutcome& outcome) {
  if (std::holds_alternative<BlobReply>(outcome)) ADD_FAILURE() << "answered " << std::get<BlobReply>(outcome).status;
  return std::holds_alternative<std::string>(outcome) ? std::get<std::string>(outcome) : "";
}

// Names in a folder other than `keep`: a failed transfer must leave no temporary file.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Letters run a, h, o, v, c and so on with a period of 26, since 7 and 26 share no factor. A piece
// of 16,384 bytes is not a multiple of 26 (the remainder is 4), so two neighbouring pieces in the
// wrong order would change the content.
std::string pattern_bytes(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (i * 7) % 26);
  return out;
}

void answer_with(Connection& c, std::string_view status_line, std::string_view body,
                 std::vector<std::string> lines = {}) {
  c.send(http_response(status_line, body, std::move(lines)));
}

// Waits until the download's temporary file in `folder` holds `size` bytes: the client has
// taken everything sent so far, so the next piece arrives on its own.
void await_staged_size(const std::string& folder, std::uintmax_t size) {
  // When the time runs out the function just returns: the server goes on sending and the test's
  // own assertions decide.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // The file can disappear between the listing and the size query. The overload with an error
      // code then returns the largest value instead of throwing, which matches no awaited size,
      // and the loop goes on.
      std::error_code ignored;
      if (commands::is_temporary_write_name(entry.path().filename().string()) &&
          std::filesystem::file_size(entry.path(), ignored) == size) {
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// The body is 224 pieces of 16,384 bytes. The first piece reports and sets the next mark at 16,384
// + 1,048,576 = 1,064,960, which is exactly 65 pieces; the later marks fall at 2,113,536 and
// 3,162,112. The one after that, 4,210,688, lies beyond the end, so the last event comes from
// finish.
TEST(DownloadBlob, ReportsProgressAtEachMebibyteAndWritesTheFile) {
  const std::string body = pattern_bytes(3'670'016);
  TempFolder dir;
  TestHttpServer server([&](const SeenRequest&, Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 3670016\r\n\r\n");
    for (std::size_t at = 0; at < body.size(); at += 16384) {
      // At 0 this waits for the empty temporary file begun in on_head, so the head has been
      // handled before any body byte is sent. Without the waiting, several pieces could arrive in
      // one read and the marks would move.
      await_staged_size(dir.path(), at);  // pieces of 16,384 bytes, one per read
      c.send(std::string_view(body).substr(at, 16384));
    }
  });
  Recorder recorder;
  BlobReply reply = reply_of(download_blob(server.url("/lib"), {}, dir / "lib.db", recorder.sink()));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  const std::uint64_t t = 3'670'016;
  EXPECT_EQ(recorder.events, (std::vector<Event>{{"download", 0, t},
                                                 {"download", 16384, t},
                                                 {"download", 1'064'960, t},
                                                 {"download", 2'113'536, t},
                                                 {"download", 3'162'112, t},
                                                 {"download", t, t}}));
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), body);
  // The temporary file must be gone under its own name once the download is committed.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"lib.db"});
}

// Response names come back in lower case, the last of two equal names wins, and a value with bytes
// outside ASCII is left out. On the request side, a header with an empty value is still sent and
// no user agent is added.
TEST(DownloadBlob, SendsTheCallersHeadersAndReportsTheResponseHeaders) {
  TestHttpServer server([](const SeenRequest&, Connection& c) {
    answer_with(c, "200 OK", "x",
                {"X-Generation: 7", "X-Blob-Hash: first", "X-Blob-Hash: abc", "X-Accent: caf\xc3\xa9", "ETag: \"e1\""});
  });
  TempFolder dir;
  Recorder recorder;
  BlobReply reply = reply_of(download_blob(server.url("/lib"), {{"Authorization", "Bearer tok"}, {"x-device", ""}},
                                           dir / "lib.db", recorder.sink()));
  EXPECT_EQ(reply.headers.at("x-generation"), "7");
  EXPECT_EQ(reply.headers.at("x-blob-hash"), "abc");
  EXPECT_EQ(reply.headers.at("etag"), "\"e1\"");
  EXPECT_EQ(reply.headers.count("x-accent"), 0u);
  const SeenRequest seen = server.requests().at(0);
  EXPECT_EQ(seen.method, "GET");
  EXPECT_EQ(seen.target, "/lib");
  EXPECT_EQ(seen.headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(seen.headers.at("x-device"), "");
  EXPECT_EQ(seen.headers.count("user-agent"), 0u);
}

// The variable names a proxy on port 1, where nothing is expected to listen: a transfer that used
// it would fail instead of returning the body. The null sink also covers a download without
// progress.
TEST(DownloadBlob, LoopbackTransfersBypassProxies) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "direct"); });
  TempFolder dir;
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  // The outcome is kept and examined only after the variable is removed, because the environment
  // belongs to the whole process and later tests share it.
  const BlobOutcome outcome = download_blob(server.url("/x", "localhost"), {}, dir / "d", nullptr);
  ::unsetenv("http_proxy");
  reply_of(outcome);
  EXPECT_EQ(read_file_bytes(dir / "d"), "direct");
}

// The byte E9 is read as Latin-1, as the content type says, and comes back as the UTF-8 pair C3
// A9. No event is recorded, because on_head returns before its first report when the status is not
// a success.
TEST(DownloadBlob, FailureStatusAnswersItsTextAndLeavesDestAlone) {
  TestHttpServer server([](const SeenRequest&, Connection& c) {
    answer_with(c, "404 Not Found", "caf\xe9 missing", {"Content-Type: text/plain; charset=latin1", "X-Why: gone"});
  });
  TempFolder dir;
  write_file_bytes(dir / "lib.db", "old library");
  Recorder recorder;
  BlobReply reply = reply_of(download_blob(server.url("/lib"), {}, dir / "lib.db", recorder.sink()));
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "caf\xc3\xa9 missing");
  EXPECT_EQ(reply.headers.at("x-why"), "gone");
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "old library");
  // With no earlier file at the destination, the failure must not create one.
  reply_of(download_blob(server.url("/lib"), {}, dir / "never.db", recorder.sink()));
  EXPECT_FALSE(std::filesystem::exists(dir / "never.db"));
}

TEST(DownloadBlob, InterruptedBodyLeavesDestAsItWas) {
  TestHttpServer server([](const SeenRequest&, Connection& c) {
    // Announces 2,097,152 bytes but only 1,500,000 follow, so the exchange breaks inside the body
    // of a success: finish returns the error text and never commits the staged file.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n\r\n");
    c.send(std::string(1'500'000, 'n'));  // then the connection ends
  });
  TempFolder dir;
  write_file_bytes(dir / "lib.db", "old library");
  Recorder recorder;
  EXPECT_EQ(error_of(download_blob(server.url("/lib"), {}, dir / "lib.db", recorder.sink())),
            "error decoding response body");
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "old library");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"lib.db"});
  // Fatal on purpose, since front and back below need at least one event.
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.front(), (Event{"download", 0, 2'097'152}));
  EXPECT_NE(recorder.events.back().loaded, recorder.events.back().total);  // no closing event
}

// An empty body gives two equal events, one from on_head and one from finish, and still replaces
// the old file with an empty one. A chunked body announces no length, so its total is 0 until the
// closing event states the 5 + 6 = 11 bytes received.
TEST(DownloadBlob, EmptyAndUnannouncedBodies) {
  TestHttpServer server([](const SeenRequest& r, Connection& c) {
    if (r.target == "/empty") return answer_with(c, "200 OK", "");
    c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  });
  TempFolder dir;
  write_file_bytes(dir / "lib.db", "old library");
  Recorder empty;
  reply_of(download_blob(server.url("/empty"), {}, dir / "lib.db", empty.sink()));
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "");
  EXPECT_EQ(empty.events, (std::vector<Event>{{"download", 0, 0}, {"download", 0, 0}}));

  Recorder chunked;
  reply_of(download_blob(server.url("/chunked"), {}, dir / "lib.db", chunked.sink()));
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "hello world");
  // At least the start, the first piece and the closing event. The exact number is left open
  // because the two chunks may arrive together or apart.
  ASSERT_GE(chunked.events.size(), 3u);
  EXPECT_EQ(chunked.events.front(), (Event{"download", 0, 0}));
  EXPECT_EQ(chunked.events.back(), (Event{"download", 11, 11}));
  // Checks only the events between the first and the last, hence the bounds.
  for (std::size_t i = 1; i + 1 < chunked.events.size(); ++i) EXPECT_EQ(chunked.events[i].total, 0u);
}

TEST(DownloadBlob, DestinationFoldersLinksAndPermissions) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "new"); });
  TempFolder dir;
  Recorder recorder;
  // Neither `a` nor `a/b` exists yet; the download has to create both.
  reply_of(download_blob(server.url("/x"), {}, dir / "a/b/lib.db", recorder.sink()));
  EXPECT_EQ(read_file_bytes(dir / "a/b/lib.db"), "new");

  // The mode 0640 is set by hand so that the check below can tell a kept mode from a default one.
  write_file_bytes(dir / "real.db", "old");
  ::chmod((dir / "real.db").c_str(), 0640);
  std::filesystem::create_symlink(dir / "real.db", dir / "link.db");
  // Writing through the link must replace the content of its target and leave the link itself a
  // link.
  reply_of(download_blob(server.url("/x"), {}, dir / "link.db", recorder.sink()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.db"));
  EXPECT_EQ(read_file_bytes(dir / "real.db"), "new");
  struct stat st;
  ::stat((dir / "real.db").c_str(), &st);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The body can be staged beside `lib.db`, so the folder in the way is noticed only at the commit,
// after finish has reported 3 of 3. A full progress event is therefore no proof of success; only
// the returned outcome is.
TEST(DownloadBlob, DestNamingAFolderFailsAfterTheLastEvent) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "abc"); });
  TempFolder dir;
  // The inner folder makes the destination non-empty, and it must survive the failed transfer.
  std::filesystem::create_directories(dir / "lib.db/inner");
  Recorder recorder;
  EXPECT_EQ(error_of(download_blob(server.url("/x"), {}, dir / "lib.db", recorder.sink())),
            "Is a directory (os error 21)");
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), (Event{"download", 3, 3}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "lib.db/inner"));
  // The staged file is removed on a failed commit too.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"lib.db"});
}

TEST(BlobTransfers, RefusedAddressesReachNothing) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "x"); });
  TempFolder dir;
  write_file_bytes(dir / "up.bin", "data");
  Recorder recorder;
  // Two hosts that merely begin like a loopback name, a scheme in capitals and the IPv6 loopback
  // address: all four are refused.
  const std::string refused[] = {server.url("/x", "localhost.evil"),
                                 "http://127.0.0.1.evil:" + std::to_string(server.port()), "HTTPS://example.com/",
                                 "http://[::1]:" + std::to_string(server.port()) + "/"};
  for (const auto& url : refused) {
    // The header name is invalid as well, yet the error is about the URL, which shows that the URL
    // is checked first.
    EXPECT_EQ(error_of(download_blob(url, {{"bad name", "x"}}, dir / "d", recorder.sink())),
              "blob download: url not allowed: " + url);
    EXPECT_EQ(error_of(upload_blob(url, {}, dir / "up.bin", std::nullopt, recorder.sink())),
              "blob upload: url not allowed: " + url);
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "d"));
}

// A line break inside a value would add a header line of its own to the request, and a space is
// not valid in a header name. Both are refused before a connection is made, and the error text
// names the header without repeating its value.
TEST(BlobTransfers, BadHeadersSendNothing) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "x"); });
  TempFolder dir;
  write_file_bytes(dir / "up.bin", "data");
  Recorder recorder;
  EXPECT_EQ(error_of(download_blob(server.url("/x"), {{"X-A", "a\r\nInjected: 1"}}, dir / "d", recorder.sink())),
            "bad header value for X-A: failed to parse header value");
  EXPECT_EQ(error_of(upload_blob(server.url("/x"), {{"a b", "v"}}, dir / "up.bin", std::nullopt, recorder.sink())),
            "bad header name a b: invalid HTTP header name");
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(recorder.events, (std::vector<Event>{{"upload", 0, 4}}));  // the upload's first event precedes the headers
}

// Covers a redirect to a refused host, a relative one within the same origin and an endless one.
// Only the final answer reaches the file and the events: the two failing transfers leave the old
// content and record nothing.
TEST(BlobTransfers, RedirectsAreCheckedAtEveryHop) {
  TestHttpServer server([](const SeenRequest& r, Connection& c) {
    if (r.target == "/away") return answer_with(c, "302 Found", "", {"Location: http://localhost.evil/steal"});
    if (r.target == "/same") return answer_with(c, "301 Moved", "", {"Location: /final"});
    if (r.target == "/loop") return answer_with(c, "302 Found", "", {"Location: /loop"});
    answer_with(c, "200 OK", "final body");
  });
  TempFolder dir;
  write_file_bytes(dir / "lib.db", "old");
  Recorder recorder;
  // The error names the URL the caller asked for, not the target of the redirect.
  EXPECT_EQ(
      error_of(download_blob(server.url("/away"), {{"authorization", "Bearer t"}}, dir / "lib.db", recorder.sink())),
      "error following redirect for url (" + server.url("/away") + ")");
  // One request only: the redirect's target is refused before it is contacted.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(error_of(download_blob(server.url("/loop"), {}, dir / "lib.db", recorder.sink())),
            "error following redirect for url (" + server.url("/loop") + ")");
  EXPECT_EQ(server.requests().size(), 1u + 11u);  // the loop: its first request and ten followed hops
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "old");
  EXPECT_TRUE(recorder.events.empty());

  reply_of(download_blob(server.url("/same"), {{"authorization", "Bearer t"}}, dir / "lib.db", recorder.sink()));
  EXPECT_EQ(read_file_bytes(dir / "lib.db"), "final body");
  EXPECT_EQ(server.requests().back().target, "/final");
  EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer t");
}

// The same server under another host name counts as another origin, so the caller's authorization
// is dropped on the way there, while a redirect within the origin keeps it.
TEST(BlobTransfers, CallerHeadersStayWithTheirOrigin) {
  // The lambda needs the port of the server it is passed to, so it captures this variable by
  // reference. The value must be filled in before the first transfer starts.
  std::uint16_t port = 0;
  TestHttpServer server([&](const SeenRequest& r, Connection& c) {
    if (r.target == "/start") {
      return answer_with(c, "307 Temporary Redirect", "",
                         {"Location: http://localhost:" + std::to_string(port) + "/moved"});
    }
    if (r.target == "/see-other") return answer_with(c, "303 See Other", "", {"Location: /result"});
    answer_with(c, "200 OK", "{\"ok\":true}");
  });
  port = server.port();
  TempFolder dir;
  write_file_bytes(dir / "up.bin", "payload");
  Recorder recorder;
  BlobReply reply = reply_of(upload_blob(server.url("/start"), {{"authorization", "Bearer t"}}, dir / "up.bin",
                                         std::nullopt, recorder.sink()));
  EXPECT_EQ(reply.body, "{\"ok\":true}");
  const auto seen = server.requests();
  // Fatal, because both entries are indexed below.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer t");
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].body, "payload");  // a 307 keeps the method and the body
  EXPECT_EQ(seen[1].headers.count("authorization"), 0u);

  reply_of(upload_blob(server.url("/see-other"), {{"authorization", "Bearer t"}}, dir / "up.bin", std::nullopt,
                       recorder.sink()));
  const SeenRequest fetched = server.requests().back();
  EXPECT_EQ(fetched.method, "GET");  // "see other" fetches the answer instead of sending again
  EXPECT_EQ(fetched.target, "/result");
  EXPECT_EQ(fetched.body, "");
  EXPECT_EQ(fetched.headers.at("authorization"), "Bearer t");  // same origin
}

// The server is destroyed at the end of the inner block, which leaves a well-formed, allowed URL
// with nothing listening behind it.
TEST(BlobTransfers, NoServerIsASendingError) {
  std::string url;
  {
    TestHttpServer gone([](const SeenRequest&, Connection&) {});
    url = gone.url("/x");
  }
  TempFolder dir;
  write_file_bytes(dir / "up.bin", "data");
  Recorder recorder;
  EXPECT_EQ(error_of(download_blob(url, {}, dir / "d", recorder.sink())),
            "error sending request for url (" + url + ")");
  EXPECT_EQ(error_of(upload_blob(url, {}, dir / "up.bin", std::nullopt, recorder.sink())),
            "error sending request for url (" + url + ")");
  // The single event is the upload's start, reported before anything is sent. The download adds
  // none, since its first event waits for a response head.
  EXPECT_EQ(recorder.events, (std::vector<Event>{{"upload", 0, 4}}));
}

// The file is one byte over the limit of 104,857,600. The 413 is made locally in the shape of a
// server's reply, and the precheck header, which carries both numbers, tells the two apart.
TEST(UploadBlob, LocalSizeCheckAnswers413WithoutSendingOrEvents) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "{}"); });
  TempFolder dir;
  const std::string path = dir / "big.db";
  write_file_bytes(path, "");
  // Fatal: with a file that stayed empty the limit would never be exceeded.
  ASSERT_EQ(::truncate(path.c_str(), 104'857'601), 0);  // sparse: nothing is read anyway
  Recorder recorder;
  BlobReply reply = reply_of(upload_blob(server.url("/up"), {}, path, 104'857'600, recorder.sink()));
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, R"({"error":"blob_too_large"})");
  EXPECT_EQ(reply.headers, (ResponseHeaders{{"x-local-precheck", "size=104857601 cap=104857600"}}));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(recorder.events.empty());
}

// The limit is inclusive: 5 bytes pass a limit of 5, and an empty file passes a limit of 0. The
// server answers 409 to show that both events are sent whatever the status, and that the status
// comes back as a reply with its text.
TEST(UploadBlob, SendsFilesUpToTheLimitWithBothEvents) {
  TestHttpServer server([](const SeenRequest&, Connection& c) {
    answer_with(c, "409 Conflict", "{\"error\":\"generation\"}", {"Content-Type: application/json", "X-Generation: 9"});
  });
  TempFolder dir;
  write_file_bytes(dir / "exact.db", "12345");
  write_file_bytes(dir / "empty.db", "");
  const struct {
    std::string path;
    std::optional<std::uint64_t> limit;
    std::string sent;
  } cases[] = {{dir / "exact.db", 5, "12345"}, {dir / "empty.db", 0, ""}, {dir / "exact.db", std::nullopt, "12345"}};
  for (const auto& c : cases) {
    Recorder recorder;
    BlobReply reply = reply_of(upload_blob(server.url("/up"), {{"Content-Type", "application/octet-stream"}}, c.path,
                                           c.limit, recorder.sink()));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, "{\"error\":\"generation\"}");
    EXPECT_EQ(reply.headers.at("x-generation"), "9");
    // The absence of this header shows that the answer came from the server and not from the local
    // size check.
    EXPECT_EQ(reply.headers.count("x-local-precheck"), 0u);
    const std::uint64_t n = c.sent.size();
    // For the empty file both events are 0 of 0; they are still sent separately.
    EXPECT_EQ(recorder.events, (std::vector<Event>{{"upload", 0, n}, {"upload", n, n}}));
    const SeenRequest seen = server.requests().back();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.body, c.sent);
    EXPECT_EQ(seen.headers.at("content-length"), std::to_string(n));
    EXPECT_EQ(seen.headers.at("content-type"), "application/octet-stream");
    // No "expect" header goes out, so the request does not ask the server to approve the body
    // first.
    EXPECT_EQ(seen.headers.count("expect"), 0u);
  }
}

// With a limit a missing file already fails in the size check, without one it fails on opening,
// and the text must be the same. A folder passes the size check when its own size is within the
// limit and is then refused by open_upload_file. All of this comes before the first event, so none
// is recorded.
TEST(UploadBlob, UnreadableFilesFailWithTheSystemsText) {
  TestHttpServer server([](const SeenRequest&, Connection& c) { answer_with(c, "200 OK", "{}"); });
  TempFolder dir;
  std::filesystem::create_directories(dir / "folder");
  const struct {
    std::string path;
    std::optional<std::uint64_t> limit;
    std::string error;
  } cases[] = {
      {dir / "missing.db", std::nullopt, "No such file or directory (os error 2)"},
      {dir / "missing.db", 10, "No such file or directory (os error 2)"},
      {dir / "folder", std::nullopt, "Is a directory (os error 21)"},
      {dir / "folder", 1'000'000, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    EXPECT_EQ(error_of(upload_blob(server.url("/up"), {}, c.path, c.limit, recorder.sink())), c.error);
    EXPECT_TRUE(recorder.events.empty());
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kova::cloud
