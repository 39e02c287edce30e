#include "embedded_server.h"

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
  out.resize(size);
  return out;
}

class EmbeddedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add("/about.html", "<p>about</p>");
    add("/assets/app.css", "body{}");
    add("/assets/app.js", "console.log(1)");
    add("/docs/index.html", "<p>docs</p>");
    add("/index.html", "<div id=\"root\"></div>");
    assets_.files.push_back({"/zz-broken.js", std::span<const unsigned char>(garbage_, sizeof garbage_)});
    assets_.script_hashes = {"'sha256-A'", "'sha256-B'"};
    assets_.inline_script_hashes["/about.html"] = {"'sha256-I'"};
  }
  void add(const char* path, const std::string& text) {
    streams_.push_back(compress(text));
    assets_.files.push_back({path, std::span<const unsigned char>(streams_.back())});
  }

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
  EXPECT_EQ(server.serve("/settings").body, "<div id=\"root\"></div>");
}

TEST_F(EmbeddedServerTest, PagesCarryThePolicyWithTheirHashes) {
  EmbeddedServer server(assets_, "default-src 'self'; script-src 'self'; style-src 'self'");
  EXPECT_EQ(server.serve("/").policy, "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self'");
  EXPECT_EQ(server.serve("/about").policy,
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B' 'sha256-I'; style-src 'self'");
  ServedFile css = server.serve("/assets/app.css");
  EXPECT_EQ(css.content_type, "text/css");
  EXPECT_FALSE(css.policy.has_value());
  EXPECT_EQ(server.serve("/assets/app.js").content_type, "text/javascript");
}

TEST_F(EmbeddedServerTest, ACorruptStreamIsAnErrorNotGarbage) {
  EmbeddedServer server(assets_, "");
  EXPECT_EQ(server.serve("/zz-broken.js").status, 500);
}

}  // namespace
}  // namespace shell
