// One blob transfer through the program's own download or upload path; prints its figures
// as one line of key=value pairs for run.sh.
//   blob_bench download URL DEST
//   blob_bench upload URL PATH

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "commands/cloud/blob_transfers.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s download|upload URL PATH\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1], url = argv[2], path = argv[3];
  std::uint64_t events = 0, bytes = 0;
  const kova::cloud::ProgressSink count = [&](const kova::cloud::BlobProgress& p) {
    ++events;
    bytes = p.loaded;
  };
  // What the program holds before any transfer (its libraries loaded), to tell growth apart.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  const kova::cloud::BlobOutcome outcome = mode == "download"
                                               ? kova::cloud::download_blob(url, {}, path, count)
                                               : kova::cloud::upload_blob(url, {}, path, std::nullopt, count);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const auto* error = std::get_if<std::string>(&outcome)) {
    std::fprintf(stderr, "failed: %s\n", error->c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("status=%u bytes=%llu seconds=%.3f mib_per_s=%.1f events=%llu rss_before_kib=%ld peak_rss_kib=%ld\n",
              std::get<kova::cloud::BlobReply>(outcome).status, static_cast<unsigned long long>(bytes), seconds,
              static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds, static_cast<unsigned long long>(events),
              before.ru_maxrss, usage.ru_maxrss);
  return 0;
}
