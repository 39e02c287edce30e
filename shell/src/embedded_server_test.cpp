/*
 * Serves a small asset table, compressed on the spot, and checks the path fallbacks, the policy on
 * pages, the error for corrupt data and the preparation ahead of requests. The fixture owns the
 * compressed bytes and the table, while each server keeps only a reference to the table. The table
 * must therefore be complete and sorted before a server starts to prepare files on its thread.
 */
#include "embedded_server.h"

#include <algorithm>
#include <deque>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace shell {
namespace {

std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  // size went in as the room available and came back as the bytes written, so the unused tail is
  // cut off.
  out.resize(size);
  return out;
}

class EmbeddedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added in ascending path order, because the server finds its files by binary search.
    add("/about.html", "<p>about</p>");
    add("/assets/app.css", "body{}");
    add("/assets/app.js", "console.log(1)");
    add("/docs/index.html", "<p>docs</p>");
    add("/index.html", "<div id=\"root\"></div>");
    // Four bytes that are not a Brotli stream, placed last by their name to keep the order.
    assets_.files.push_back({"/zz-broken.js", std::span<const unsigned char>(garbage_, sizeof garbage_)});
    assets_.script_hashes = {"'sha256-A'", "'sha256-B'"};
    assets_.inline_script_hashes["/about.html"] = {"'sha256-I'"};
  }
  void add(const char* path, const std::string& text) {
    streams_.push_back(compress(text));
    // The span only points into the stored stream, which has to outlive the table entry.
    assets_.files.push_back({path, std::span<const unsigned char>(streams_.back())});
  }

  // A deque leaves its elements in place when it grows at the end, so the spans taken earlier stay
  // good.
  std::deque<std::vector<unsigned char>> streams_;
  unsigned char garbage_[4] = {1, 2, 3, 4};
  EmbeddedAssets assets_;
};

TEST_F(EmbeddedServerTest, PathsAndFallbacks) {
  EmbeddedServer server(assets_, "default-src 'self'; script-src 'self'");
  struct Case {
    const char* request;
    const char* served;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/settings", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/assets/app.css?v=1", "/assets/app.css"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    ServedFile f = server.serve(c.request);
    EXPECT_EQ(f.status, 200) << c.request;
    EXPECT_EQ(f.path, c.served) << c.request;
  }
  // The body shows that the fallback delivers the start page's content and not merely its name.
  EXPECT_EQ(server.serve("/settings").body, "<div id=\"root\"></div>");
}

TEST_F(EmbeddedServerTest, PagesCarryThePolicyWithTheirHashes) {
  EmbeddedServer server(assets_, "default-src 'self'; script-src 'self'; style-src 'self'");
  // The hashes land at the end of script-src, ahead of the style-src directive that follows.
  EXPECT_EQ(server.serve("/").policy, "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self'");
  // The shared hashes come first, then those of this page alone.
  EXPECT_EQ(server.serve("/about").policy,
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-I'; style-src 'self'");
  ServedFile css = server.serve("/assets/app.css");
  EXPECT_EQ(css.content_type, "text/css");
  // Files other than HTML carry no policy.
  EXPECT_FALSE(css.policy.has_value());
  EXPECT_EQ(server.serve("/assets/app.js").content_type, "text/javascript");
}

TEST_F(EmbeddedServerTest, ACorruptStreamIsAnErrorNotGarbage) {
  EmbeddedServer server(assets_, "");
  EXPECT_EQ(server.serve("/zz-broken.js").status, 500);
}

TEST_F(EmbeddedServerTest, AStartPageMadeReadyAheadServesAsAlways) {
  // The page names two good files, one that is not in the table and one that is corrupt, so the
  // scan meets a file it can prepare, one it must skip and one whose preparation fails.
  add("/start.html",
      "<script src=\"/assets/app.js\"></script><link href=\"/assets/app.css\">"
      "<img src=\"/assets/gone.png\"><script src=\"/assets/zz-broken.js\"></script>");
  assets_.files.push_back({"/assets/zz-broken.js", std::span<const unsigned char>(garbage_, sizeof garbage_)});
  // The two files above were appended at the end, so the order has to be restored before any
  // lookup.
  std::sort(assets_.files.begin(), assets_.files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  const std::string policy = "default-src 'self'";
  // The unprepared server gives the expected answers; comparing field by field shows that
  // preparing changes nothing a caller can see.
  EmbeddedServer plain(assets_, policy);
  EmbeddedServer ahead(assets_, policy);
  ahead.prepare_start_page("start");  // as the window names it
  // Twice each: the second after the copy made ahead was taken.
  for (const char* request :
       {"/start", "/assets/app.js", "/assets/app.css", "/assets/zz-broken.js", "/start", "/assets/app.js"}) {
    const ServedFile got = ahead.serve(request);
    // For the corrupt file both sides must report the same error, although one of them had already
    // tried it on its thread.
    const ServedFile want = plain.serve(request);
    EXPECT_EQ(got.status, want.status) << request;
    EXPECT_EQ(got.path, want.path) << request;
    EXPECT_EQ(got.content_type, want.content_type) << request;
    EXPECT_EQ(got.body, want.body) << request;
    EXPECT_EQ(got.policy, want.policy) << request;
  }
  // A server that goes while it still makes its files ready waits for that work.
  EmbeddedServer gone(assets_, policy);
  // Nothing is requested from this server: its destructor has to join the thread, which still
  // reads the fixture's assets.
  gone.prepare_start_page("/start");
}

}  // namespace
}  // namespace shell
