// Figures for the library paths over generated libraries of 1,000 and 10,000 documents:
// analyse-and-apply per document, save of the whole graph, load from disk, cached `load`.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc/doc_statements.h"
#include "generated_root.h"
#include "ingest/library_file.h"
#include "ops/docs_list.h"
#include "ops/library_cache.h"
#include "portable/portable_path.h"
#include "runel/statement.h"
#include "test_support/temp_folder.h"
#include "zeph/engine.h"

namespace zeph {
namespace {

// One generated library in three forms: Markdown files under `dir`, the graph built from them in
// memory, and that graph saved as `file`. The benchmarks of one size share it, so they must leave
// `graph` and `file` unchanged.
struct Library {
  kova::test_support::TempFolder dir;
  RootMap env;
  std::vector<std::string> stored_paths;
  Graph graph;
  std::string file;
};

// Documents resolved to each other the way link resolution leaves them.
void add_document_links(Graph& graph, const std::vector<std::string>& stored_paths) {
  const int total = static_cast<int>(stored_paths.size());
  std::string statements;
  for (int doc = 0; doc < total; ++doc) {
    const std::string source = doc_node_name(stored_paths[doc]);
    for (int section = 0; section < kLinksPerDoc; ++section) {
      // The same formula as in document_text, so the edges match the links written in the files.
      // Change both together.
      const int target = (doc * 31 + section * 17 + 1) % total;
      statements +=
          fmt::format("[{}] -> [{}] ::mod(action=\"links_to\")\n", source, doc_node_name(stored_paths[target]));
    }
  }
  // The statements for all documents are gathered into one text and applied in a single call.
  apply_statements(graph, statements, 1.0);
}

// Builds the library of a given size on the first call and returns the same one afterwards. The
// benchmarks call it before their timed loop, so the building is not measured. The reference stays
// valid when other sizes are added, because the map holds pointers.
Library& library(int documents) {
  static std::map<int, std::unique_ptr<Library>> made;
  auto& slot = made[documents];
  if (slot) return *slot;
  slot = std::make_unique<Library>();
  Library& lib = *slot;
  lib.env = {{"bench", lib.dir.file("root")}};
  for (int doc = 0; doc < documents; ++doc) {
    lib.dir.write("root/" + relative_path(doc), document_text(doc, documents));
    lib.stored_paths.push_back("zeph://bench/" + relative_path(doc));
  }
  set_portable_env(lib.env);
  for (const std::string& path : lib.stored_paths) ingest_document(lib.graph, path);
  add_document_links(lib.graph, lib.stored_paths);
  lib.file = lib.dir.file("memory.orrery");
  // There is no benchmark state here to report an error to, and without the file the load
  // benchmarks have nothing to read.
  if (!save_graph(lib.graph, lib.file).ok()) std::abort();
  return lib;
}

void set_counters(benchmark::State& state, const Library& lib) {
  state.counters["nodes"] = static_cast<double>(lib.graph.nodes.size());
  state.counters["edges"] = static_cast<double>(lib.graph.edges.size());
}

void BM_AnalyseAndApply(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  // library() sets the roots only while it builds. For a library made earlier, the roots in force
  // may belong to another size, so they are set again.
  set_portable_env(lib.env);
  for (auto _ : state) {
    // A new graph for each iteration, so no document is already known when it is ingested. Its
    // destruction at the end of the loop body is part of the measured time.
    Graph graph;
    for (const std::string& path : lib.stored_paths) ingest_document(graph, path);
    benchmark::DoNotOptimize(graph);
  }
  // The rate multiplies the document count by the iterations and divides by the time; kInvert
  // turns that into seconds per document. With 1,000 documents, 3 iterations and 6 seconds, 500
  // documents a second become 0.002.
  state.counters["per_doc"] =
      benchmark::Counter(static_cast<double>(lib.stored_paths.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SaveGraph(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  // A file of its own, so that the one BM_LoadGraph reads is not overwritten.
  const std::string file = lib.dir.file("save.orrery");
  for (auto _ : state) {
    if (!save_graph(lib.graph, file).ok()) state.SkipWithError("save failed");
  }
  set_counters(state, lib);
}

void BM_LoadGraph(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto graph = load_graph(lib.file);
    // SkipWithError does not leave the loop body; the loop ends when the next iteration would
    // start.
    if (!graph.ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(graph);
  }
  set_counters(state, lib);
}

// Times both halves together. Each iteration rewrites the file first, so the load reads what was
// just saved.
void BM_SaveThenReload(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  const std::string file = lib.dir.file("roundtrip.orrery");
  for (auto _ : state) {
    if (!save_graph(lib.graph, file).ok()) state.SkipWithError("save failed");
    auto graph = load_graph(file);
    if (!graph.ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(graph);
  }
  set_counters(state, lib);
}

// What the first `load` after a change of the file pays on top of the read.
void BM_DocsList(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(docs_list(lib.graph));
  set_counters(state, lib);
}

void BM_CachedLoadOp(benchmark::State& state) {
  Library& lib = library(static_cast<int>(state.range(0)));
  const Json request = {{"env", lib.env}};
  // Emptying the cache and filling it with one untimed call gives every run the same start,
  // whatever ran before. The timed calls then repeat the same request on an unchanged file.
  invalidate_library_cache();
  if (!native_dispatch("load", lib.file, request).ok()) std::abort();  // fills the cache
  for (auto _ : state) {
    OpResult result = native_dispatch("load", lib.file, request);
    if (!result.ok()) state.SkipWithError("load op failed");
    benchmark::DoNotOptimize(result);
  }
  set_counters(state, lib);
}

// The argument is the document count that the functions read as range(0). The last two benchmarks
// set no iteration count, so the benchmark library chooses one.
BENCHMARK(BM_AnalyseAndApply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadGraph)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveThenReload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DocsList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedLoadOp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeph

BENCHMARK_MAIN();
