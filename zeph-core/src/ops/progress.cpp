/*
 * Keeps one process-wide callback in an atomic pointer: the first non-empty one installed stays,
 * and later installs return false.
 */
#include "ops/progress.h"

#include <atomic>

#include "zeph/engine.h"

namespace zeph {

namespace {

// Set once and never freed, so readers need no lock.
std::atomic<const ProgressSink*> installed_sink{nullptr};

}  // namespace

bool install_progress_sink(ProgressSink sink) {
  if (!sink) return false;
  auto* candidate = new ProgressSink(std::move(sink));
  const ProgressSink* expected = nullptr;
  if (installed_sink.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) return true;
  // The exchange lost to a sink already installed; this candidate was never published, so no
  // reader can hold it.
  delete candidate;
  return false;
}

void report_progress(std::string_view op, std::uint64_t done, std::uint64_t total) {
  if (const ProgressSink* sink = installed_sink.load(std::memory_order_acquire)) (*sink)(op, done, total);
}

}  // namespace zeph
