/*
 * Turns a request path into an embedded asset, decompresses it and returns it with its MIME type
 * and, for HTML, a policy extended with script hashes. A start page can be decompressed ahead on a
 * second thread, which shares a map of prepared files with the serving side under one mutex. An
 * entry is claimed first, filled later and erased when served, so later requests decompress the
 * file again.
 */
#include "embedded_server.h"

#include <algorithm>

#include <brotli/decode.h>
#include <glib.h>

#include "asset_scope.h"
#include "content_type.h"
#include "csp.h"

namespace shell {

const EmbeddedAsset* EmbeddedAssets::find(std::string_view path) const {
  // The binary search needs the files sorted by path in byte order; in an unsorted table it can
  // miss an asset that is there.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const uint8_t* next_in = stream.data();
  size_t avail_in = stream.size();
  BrotliDecoderResult result;
  do {
    uint8_t chunk[64 * 1024];
    uint8_t* next_out = chunk;
    size_t avail_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(chunk), sizeof chunk - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Bytes left after a complete stream count as corruption too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

EmbeddedServer::EmbeddedServer(const EmbeddedAssets& assets, std::string policy)
    : assets_(assets), policy_(std::move(policy)) {}

EmbeddedServer::~EmbeddedServer() = default;

namespace {

// A request's path as the asset table names it: no query or fragment, decoded, "/" the start page.
std::string asset_path(std::string_view url_path) {
  std::string path(url_path.substr(0, url_path.find_first_of("?#")));
  // The query is cut off before decoding, so an encoded "%3F" stays part of the name. A path that
  // does not decode is looked up as it stands.
  if (auto decoded = percent_decode(path)) path = *decoded;
  if (path.empty() || path == "/") path = "/index.html";
  return path;
}

}  // namespace

const EmbeddedAsset* EmbeddedServer::find_asset(const std::string& path) const {
  const EmbeddedAsset* asset = assets_.find(path);
  // Tried in this order: "/docs" looks for "/docs", "/docs.html", "/docs/index.html" and at last
  // the start page. A missing script therefore gets the start page too.
  const std::string candidates[] = {path + ".html", path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (asset) break;
    g_debug("asset %s not found, trying %s", path.c_str(), candidate.c_str());
    asset = assets_.find(candidate);
  }
  return asset;
}

bool EmbeddedServer::claim(std::string_view path) {
  std::lock_guard lock(prepared_mutex_);
  // emplace leaves an existing entry alone and reports false, so a file named twice is prepared
  // once.
  return prepared_.emplace(std::string(path), Prepared{}).second;
}

std::optional<std::string> EmbeddedServer::take_prepared(std::string_view path) const {
  std::unique_lock lock(prepared_mutex_);
  auto it = prepared_.find(path);
  if (it == prepared_.end()) return std::nullopt;
  // The wait releases the mutex so that the worker can store its result. The iterator stays valid
  // meanwhile, because inserting into a map does not move its other entries.
  prepared_changed_.wait(lock, [&] { return it->second.done; });
  std::optional<std::string> body = std::move(it->second.body);
  prepared_.erase(it);
  return body;
}

void EmbeddedServer::prepare_start_page(std::string_view url_path) {
  // The window names its page without the leading slash of a request's path.
  const EmbeddedAsset* page =
      find_asset(asset_path(url_path.starts_with('/') ? std::string(url_path) : "/" + std::string(url_path)));
  // Claimed here, before the thread starts, so that a request arriving at once waits for the page
  // instead of decompressing it a second time.
  if (!page || !claim(page->path)) return;
  preparing_ = std::jthread([this, page] { prepare(*page); });
}

void EmbeddedServer::prepare(const EmbeddedAsset& page) {
  auto finish = [this](std::string_view path, std::optional<std::string> body) {
    std::lock_guard lock(prepared_mutex_);
    // A failed decompression is marked done as well; otherwise a request waiting for it would
    // never wake.
    if (auto it = prepared_.find(path); it != prepared_.end()) it->second = {true, std::move(body)};
    prepared_changed_.notify_all();
  };
  std::optional<std::string> html = brotli_decompress(page.brotli);
  // The files the page names by their place under /assets/, in the order it names them; each
  // claimed before the page is served, so that its request finds it.
  std::vector<const EmbeddedAsset*> named;
  for (std::size_t at = html ? html->find("=\"/assets/") : std::string::npos; at != std::string::npos;
       at = html->find("=\"/assets/", at + 1)) {
    // Skips the equals sign and the opening quote, so the name starts at the slash, as in the
    // asset table.
    const std::size_t start = at + 2;
    const std::size_t end = html->find('"', start);
    if (end == std::string::npos) break;
    const EmbeddedAsset* file = assets_.find(std::string_view(*html).substr(start, end - start));
    if (file && claim(file->path)) named.push_back(file);
  }
  // Comes after the scan, since the text is moved away here, and after the claims, since the
  // page's requests may follow as soon as it is served.
  finish(page.path, std::move(html));
  for (const EmbeddedAsset* file : named) finish(file->path, brotli_decompress(file->brotli));
}

ServedFile EmbeddedServer::serve(std::string_view url_path) const {
  const std::string path = asset_path(url_path);
  const EmbeddedAsset* asset = find_asset(path);
  if (!asset) return {404, path, "text/plain", "not found", std::nullopt};

  auto body = take_prepared(asset->path);
  // Reached when nothing was prepared and also when the prepared copy had failed; a corrupt stream
  // then fails again here and gives 500.
  if (!body) body = brotli_decompress(asset->brotli);
  if (!body) return {500, std::string(asset->path), "text/plain", "corrupt asset", std::nullopt};

  ServedFile served{200, std::string(asset->path), std::string(content_type_for(asset->path)), std::move(*body),
                    std::nullopt};
  if (served.content_type == "text/html") {
    std::vector<std::string> sources = assets_.script_hashes;
    // Looked up by the path of the asset that answered, not the requested one, so "/about" gets
    // the hashes of "/about.html".
    if (auto it = assets_.inline_script_hashes.find(served.path); it != assets_.inline_script_hashes.end()) {
      sources.insert(sources.end(), it->second.begin(), it->second.end());
    }
    served.policy = policy_with_script_sources(policy_, sources);
  }
  return served;
}

}  // namespace shell
