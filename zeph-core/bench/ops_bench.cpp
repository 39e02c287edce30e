// Figures for the engine operations over generated roots of 1,000 and 10,000 documents (ingest and
// reindex also 50,000): first and forced ingest, no-op reindex, reindex after 1 % changed, resolve of
// 1,000 texts, merge.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "generated_root.h"
#include "ops/library_cache.h"
#include "test_support/temp_folder.h"
#include "zeph/engine.h"

namespace zeph {
namespace {

// Two folders with identical documents under the root ids "bench" and "copy". `paths` lists only
// the "bench" form; ingest() derives the other from it.
struct Root {
  kova::test_support::TempFolder dir;
  int documents = 0;
  Json env;
  std::vector<std::string> paths;
};

// Generates the files of a given size once and returns the same Root afterwards. Library files
// made by one benchmark stay in `dir` and are there for the next one of that size.
Root& root(int documents) {
  static std::map<int, std::unique_ptr<Root>> made;
  auto& slot = made[documents];
  if (slot) return *slot;
  slot = std::make_unique<Root>();
  Root& made_root = *slot;
  made_root.documents = documents;
  made_root.env = Json{{"bench", made_root.dir.file("root")}, {"copy", made_root.dir.file("copy")}};
  for (int doc = 0; doc < documents; ++doc) {
    made_root.dir.write("root/" + relative_path(doc), document_text(doc, documents));
    made_root.dir.write("copy/" + relative_path(doc), document_text(doc, documents));
    made_root.paths.push_back("zeph://bench/" + relative_path(doc));
  }
  return made_root;
}

// Marks the benchmark as failed without leaving the caller. A failure before the loop keeps the
// loop from running; one inside it ends the loop at the next iteration.
void must(const OpResult& result, benchmark::State& state) {
  if (!result.ok()) state.SkipWithError(result.error().c_str());
}

OpResult ingest(const Root& r, const std::string& library, const std::string& root_id) {
  Json paths = Json::array();
  for (const std::string& path : r.paths)
    paths.push_back("zeph://" + root_id + path.substr(std::string("zeph://bench").size()));
  return native_dispatch("ingest", library, Json{{"root", "zeph://" + root_id}, {"paths", paths}, {"env", r.env}});
}

void remove_library(const std::string& library) {
  // The empty suffix stands for the library file itself. remove() just returns false for a file
  // that does not exist, so the first iteration needs no special case.
  for (const char* suffix : {"", ".roots.json", ".fingerprints.json"}) std::filesystem::remove(library + suffix);
}

// A library of the root whose fingerprints a reindex has made plain.
std::string settled_library(Root& r, benchmark::State& state) {
  const std::string library = r.dir.file("settled.orrery");
  // Made once per root and then reused. Callers ask for it before their timed loop, so neither the
  // ingest nor the reindex is measured.
  if (std::filesystem::exists(library)) return library;
  must(ingest(r, library, "bench"), state);
  must(native_dispatch("reindex", library, Json{{"env", r.env}}), state);
  return library;
}

void set_documents(benchmark::State& state, const Root& r) {
  state.counters["docs"] = static_cast<double>(r.documents);
}

void BM_FirstIngest(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string library = r.dir.file("first.orrery");
  for (auto _ : state) {
    // Deleting the previous result is not timed, but it has to happen each time, or later
    // iterations would meet a library that already knows the documents.
    state.PauseTiming();
    remove_library(library);
    state.ResumeTiming();
    must(ingest(r, library, "bench"), state);
  }
  set_documents(state, r);
}

// Every document known: each is taken out and read again.
void BM_ForcedIngest(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string base = settled_library(r, state);
  const std::string library = r.dir.file("forced.orrery");
  Json paths = r.paths;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts again from the settled library, so one forced ingest does not build on
    // the result of another.
    std::filesystem::copy_file(base, library, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    must(native_dispatch("ingest", library, Json{{"paths", paths}, {"force", true}, {"env", r.env}}), state);
  }
  set_documents(state, r);
}

void BM_NoOpReindex(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string library = settled_library(r, state);
  // Nothing writes to the documents between iterations, so each reindex finds them as the one
  // before left them.
  for (auto _ : state) must(native_dispatch("reindex", library, Json{{"env", r.env}}), state);
  set_documents(state, r);
}

void BM_ReindexAfterOnePercentChanged(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string library = settled_library(r, state);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The round number goes into the written text. Without it the second iteration would write the
    // same bytes as the first and nothing would have changed.
    ++round;
    // Every hundredth document is rewritten: 0, 100 and so on up to 900 for 1,000 documents, which
    // makes 10 files. The text starts from document_text each time, so edit lines do not pile up.
    // The last edits stay on disk and in the settled library for later benchmarks of this size.
    for (int doc = 0; doc < r.documents; doc += 100)
      r.dir.write("root/" + relative_path(doc), document_text(doc, r.documents) + fmt::format("\nEdit {}.\n", round));
    state.ResumeTiming();
    must(native_dispatch("reindex", library, Json{{"env", r.env}}), state);
  }
  set_documents(state, r);
}

void BM_Resolve1000(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string library = settled_library(r, state);
  Json targets = Json::array();
  for (int i = 0; i < 1000; ++i) {
    // 7919 shares no factor with 1,000 or 10,000, so the thousand values of `i` give different
    // documents spread over the root. The targets rotate through a title, a file name and a name
    // that no document has. With 1,000 documents, i = 1 asks for "note 919.md", i = 2 for "missing
    // 2" and i = 3 for "Note 757".
    const int doc = (i * 7919) % r.documents;
    targets.push_back(i % 3 == 0   ? fmt::format("Note {}", doc)
                      : i % 3 == 1 ? fmt::format("note {}.md", doc)
                                   : fmt::format("missing {}", i));
  }
  const Json request{{"targets", targets}, {"env", r.env}};
  // Clears whatever earlier benchmarks left in the cache, so the untimed call below loads this
  // library and the loop measures resolving with a filled cache.
  invalidate_library_cache();
  must(native_dispatch("resolve", library, request), state);  // fills the cache
  for (auto _ : state) must(native_dispatch("resolve", library, request), state);
  set_documents(state, r);
}

// The incoming library holds the same documents under another root: every node and edge is new.
void BM_MergeSameSize(benchmark::State& state) {
  Root& r = root(static_cast<int>(state.range(0)));
  const std::string base = settled_library(r, state);
  const std::string incoming = r.dir.file("incoming.orrery");
  // Built once per root and only read by the merges, so later runs can reuse it.
  if (!std::filesystem::exists(incoming)) must(ingest(r, incoming, "copy"), state);
  const std::string library = r.dir.file("merged.orrery");
  for (auto _ : state) {
    state.PauseTiming();
    // Puts back the library as it was before the merge. Otherwise the second iteration would merge
    // documents that are already there.
    std::filesystem::copy_file(base, library, std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    must(native_dispatch("merge", library, Json{{"incoming", incoming}}), state);
  }
  set_documents(state, r);
}

// The argument is the number of documents. Iteration counts are fixed throughout, which also
// limits the untimed preparation that several of these repeat in each iteration.
BENCHMARK(BM_FirstIngest)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ForcedIngest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NoOpReindex)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReindexAfterOnePercentChanged)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Resolve1000)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MergeSameSize)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zeph
