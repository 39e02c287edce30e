#pragma once
#include <optional>
#include <string>
#include <string_view>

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
class EmbeddedServer {
 public:
  EmbeddedServer(const EmbeddedAssets& assets, std::string policy);
  ServedFile serve(std::string_view url_path) const;

 private:
  const EmbeddedAssets& assets_;
  std::string policy_;
};

// Decompresses one complete Brotli stream; nullopt when it is not one.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace shell
