#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/context.h"

namespace shell {

struct ServedFile {
  int status = 200;
  std::string path;  // the asset that answered
  std::string content_type;
  std::string body;
  std::optional<std::string> policy;  // Content-Security-Policy for pages
};

// Serves the embedded front end: "/" and unknown paths fall back to the start page.
// Called on the main thread; the start page's files are made ready on a thread of its own.
class EmbeddedServer {
 public:
  EmbeddedServer(const EmbeddedAssets& assets, std::string policy);
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  ServedFile serve(std::string_view url_path) const;

  // Decompresses the start page and the files it names (its script and style sheet) ahead of
  // their requests, while the web process starts: the page asks for them one after another.
  // Each is served once from there; a request for one still in the works waits for it.
  void prepare_start_page(std::string_view url_path);

 private:
  const EmbeddedAsset* find_asset(const std::string& path) const;
  // Marks a file as being made ready; false when it is already.
  bool claim(std::string_view path);
  std::optional<std::string> take_prepared(std::string_view path) const;
  void prepare(const EmbeddedAsset& page);

  const EmbeddedAssets& assets_;
  std::string policy_;

  struct Prepared {
    bool done = false;
    std::optional<std::string> body;  // nullopt: the stream did not decompress
  };
  mutable std::mutex prepared_mutex_;
  mutable std::condition_variable prepared_changed_;
  mutable std::map<std::string, Prepared, std::less<>> prepared_;
  std::jthread preparing_;  // last, so it is joined before the rest goes
};

// Decompresses one complete Brotli stream; nullopt when it is not one.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace shell
