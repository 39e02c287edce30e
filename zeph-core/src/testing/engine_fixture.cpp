/*
 * Surrounds each engine test with a temporary library and resets the state that the process shares
 * between tests. Requests go through attempt, which adds the root "r" and dispatches; call adds
 * the demand for success, and ingest builds on call. Tests write documents with doc, pass the
 * returned stored paths to ingest, and read the outcome with library_rows.
 */
#include "testing/engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ingest/library_file.h"
#include "ops/library_cache.h"
#include "portable/portable_path.h"

namespace zeph::testing {

std::vector<ProgressCall>& progress_calls() {
  static std::vector<ProgressCall> calls;
  // A static initializer runs once, so the sink is installed on the first call and later calls
  // just return the same vector.
  static const bool installed = install_progress_sink([](std::string_view op, std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(std::string(op), done, total);
  });
  (void)installed;
  return calls;
}

void EngineTest::SetUp() {
  progress_calls().clear();
  // The cache outlives a fixture, so it is dropped both before and after a test.
  invalidate_library_cache();
  std::filesystem::create_directories(root_folder);
}

void EngineTest::TearDown() {
  invalidate_library_cache();
  set_portable_env({});
}

Json EngineTest::with_env(Json request) const {
  // Replaces an `env` that the request already has.
  request["env"] = Json::object({{"r", root_folder}});
  return request;
}

OpResult EngineTest::attempt(std::string_view op, Json request) {
  return native_dispatch(op, library, with_env(std::move(request)));
}

Json EngineTest::call(std::string_view op, Json request) {
  const OpResult result = attempt(op, std::move(request));
  EXPECT_TRUE(result.ok()) << op << ": " << result.error();
  return result.reply();
}

std::string EngineTest::doc(std::string_view relative, std::string_view content) {
  dir.write("root/" + std::string(relative), content);
  return "zeph://r/" + std::string(relative);
}

Json EngineTest::ingest(const std::vector<std::string>& paths, bool force) {
  Json request = Json::object();
  request["root"] = "zeph://r";
  request["paths"] = paths;
  if (force) request["force"] = true;
  return call("ingest", request);
}

Json EngineTest::library_rows() const {
  const auto graph = load_graph(library);
  EXPECT_TRUE(graph.ok());
  Json rows = Json::object();
  if (!graph.ok()) return rows;
  // The "nodes" and "edges" members appear with their first row, so an empty library gives {} and
  // not two empty members.
  for (const auto& [key, node] : graph.value().nodes) rows["nodes"][key] = Json::array({node.name, node.metadata});
  for (const Edge& edge : graph.value().edges) {
    rows["edges"].push_back(Json::array({edge.source, edge.target, edge.confidence, edge.strength,
                                         edge.rule.value_or("-"), edge.modifiers, edge.edge_class}));
  }
  return rows;
}

std::string EngineTest::bytes_of(const std::string& path) const {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace zeph::testing
