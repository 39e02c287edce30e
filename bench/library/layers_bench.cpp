// Times the library operations at each layer below the command channel, on one generated root:
//   engine  native_dispatch with portable paths, as the bridge hands them over
//   bridge  zeph_bridge with the request text, as a command body calls it
//   body    the command table's body after argument decoding, answer included
// Usage: library_layers_bench <folder> [documents] [runs] [layers, comma-separated]; with "--corpus-only" after the
// folder it only writes the root (for bench/library/channel.mjs) and prints its paths file. Several sizes
// ("1000,10000,50000") run one after the other, each in a sub-folder named by its size, and end with
// how each step grew from one size to the next.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/library/zeph_bridge.h"
#include "generated_root.h"
#include "lib/command_table.h"
#include "zeph/engine.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The root's files once; their absolute paths, in document order.
std::vector<std::string> write_corpus(const fs::path& root, int documents) {
  std::vector<std::string> paths;
  const bool present = fs::exists(root / ".complete");
  for (int doc = 0; doc < documents; ++doc) {
    const fs::path file = root / zeph::relative_path(doc);
    if (!present) write_file(file, zeph::document_text(doc, documents));
    paths.push_back(file.string());
  }
  if (!present) write_file(root / ".complete", std::to_string(documents));
  return paths;
}

void remove_library(const std::string& library) {
  for (const char* suffix : {"", ".roots.json", ".fingerprints.json", ".env.json"}) fs::remove(library + suffix);
}

const kova::CommandSpec& spec_of(std::string_view name) {
  for (const auto& spec : kova::command_table())
    if (spec.name == name) return spec;
  std::fprintf(stderr, "no command %.*s\n", static_cast<int>(name.size()), name.data());
  std::exit(1);
}

// What dispatch does: decode, run the body.
void run_body(std::string_view name, const json& args) {
  const auto& spec = spec_of(name);
  auto decoded = kova::decode_args(spec.name, spec.params, args);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    std::exit(1);
  }
  shell::Invocation call(std::string(name), args, nullptr, [](shell::Answer) {});
  shell::Answer answer = spec.body(std::get<kova::Args>(decoded), call);
  if (!answer.ok) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), answer.error.c_str());
    std::exit(1);
  }
}

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall-clock and this thread's processor time: on a shared machine the second is steadier.
struct Timing {
  double wall;
  double cpu;
};

struct Figures {
  std::map<std::string, std::vector<double>> wall, cpu;
  void add(const std::string& what, Timing value) {
    wall[what].push_back(value.wall);
    cpu[what].push_back(value.cpu);
  }
};

template <typename F>
Timing timed(F&& work) {
  const auto start = Clock::now();
  const double cpu = thread_cpu_ms();
  work();
  return {millis(Clock::now() - start), thread_cpu_ms() - cpu};
}

constexpr const char* kSteps[] = {"ingest", "reindex after ingest", "no-op reindex", "load", "cached load"};

// One cycle: fresh library, ingest, reindex right after, no-op reindex, load, cached load.
void cycle(const std::string& layer, Figures& figures, const std::function<void(std::string_view)>& run,
           const std::function<void()>& fresh) {
  fresh();
  figures.add(layer + " ingest", timed([&] { run("ingest"); }));
  figures.add(layer + " reindex after ingest", timed([&] { run("reindex"); }));
  figures.add(layer + " no-op reindex", timed([&] { run("reindex"); }));
  figures.add(layer + " load", timed([&] { run("load"); }));
  figures.add(layer + " cached load", timed([&] { run("load"); }));
}

// One size's figures: the medians of each step, wall and thread processor time.
using Medians = std::map<std::string, std::pair<double, double>>;

Medians run_size(const fs::path& folder, int documents, int runs, const std::vector<std::string>& layers) {
  const auto wanted = [&](const std::string& layer) {
    return std::find(layers.begin(), layers.end(), layer) != layers.end();
  };
  const fs::path root = folder / "Notes";
  const std::vector<std::string> paths = write_corpus(root, documents);

  const fs::path home = folder / "home";
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  for (const char* name : {"KOVA_ZEPH_ORRERY_LIB", "KOVA_ZEPH_PYTHON"}) ::unsetenv(name);
  const std::string library = (home / ".orrery/kova-md-zeph/memory.orrery").string();
  const std::string root_text = root.string() + "/";

  Figures figures;
  for (int run = 0; run < runs; ++run) {
    // The engine as the bridge calls it: portable paths under the root's id, the env beside them.
    const std::string engine_library = (folder / "engine.orrery").string();
    const json env = {{"Notes", root.string()}};
    json portable = json::array();
    for (int doc = 0; doc < documents; ++doc) portable.push_back("zeph://Notes/" + zeph::relative_path(doc));
    if (wanted("engine"))
      cycle(
          "engine", figures,
          [&](std::string_view op) {
            json request = {{"env", env}};
            if (op == "ingest") {
              request["paths"] = portable;
              request["root"] = "zeph://Notes";
            }
            const zeph::OpResult result = zeph::native_dispatch(op, engine_library, request);
            if (!result.ok()) std::fprintf(stderr, "engine %s: %s\n", std::string(op).c_str(), result.error().c_str());
          },
          [&] { remove_library(engine_library); });

    if (wanted("bridge"))
      cycle(
          "bridge", figures,
          [&](std::string_view op) {
            std::optional<std::string> request;
            if (op == "ingest") request = json{{"paths", paths}, {"root", root_text}}.dump();
            const auto reply = kova::library::zeph_bridge("zeph", op, request);
            if (!reply.ok()) std::fprintf(stderr, "bridge %s: %s\n", std::string(op).c_str(), reply.error().c_str());
          },
          [&] { remove_library(library); });

    if (wanted("body"))
      cycle(
          "body", figures,
          [&](std::string_view op) {
            if (op == "ingest")
              run_body("zeph_persist_ingest",
                       json{{"paths", paths}, {"root", root_text}, {"force", false}, {"lib", nullptr}});
            else
              run_body(op == "load" ? "zeph_persist_load" : "zeph_persist_reindex", json{{"lib", nullptr}});
          },
          [&] { remove_library(library); });
  }
  std::printf("%d documents, median of %d runs (ms)            wall    thread cpu   (fastest-slowest wall)\n",
              documents, runs);
  Medians medians;
  for (const std::string& layer : layers) {
    for (const char* step : kSteps) {
      const std::string key = fmt::format("{} {}", layer, step);
      medians[key] = {median(figures.wall[key]), median(figures.cpu[key])};
      const auto [least, most] = std::minmax_element(figures.wall[key].begin(), figures.wall[key].end());
      std::printf("  %-32s %10.2f %10.2f   (%.2f-%.2f)\n", key.c_str(), medians[key].first, medians[key].second, *least,
                  *most);
    }
  }
  std::fflush(stdout);
  return medians;
}

std::vector<int> sizes_of(const std::string& list) {
  std::vector<int> sizes;
  for (std::string rest = list; !rest.empty();) {
    const std::size_t comma = rest.find(',');
    sizes.push_back(std::atoi(rest.substr(0, comma).c_str()));
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [documents[,documents...]] [runs] | <folder> --corpus-only [documents]\n",
                 argv[0]);
    return 2;
  }
  const fs::path folder = fs::absolute(argv[1]);
  const bool corpus_only = argc > 2 && std::string(argv[2]) == "--corpus-only";
  if (corpus_only) {
    const int documents = argc > 3 ? std::atoi(argv[3]) : 10'000;
    const fs::path root = folder / "Notes";
    write_corpus(root, documents);
    std::printf("%s\n", root.c_str());
    return 0;
  }
  const std::vector<int> sizes = sizes_of(argc > 2 ? argv[2] : "10000");
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<std::string> layers = {"engine", "bridge", "body"};
  if (argc > 4) {
    layers.clear();
    for (std::string rest = argv[4]; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      layers.push_back(rest.substr(0, comma));
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
  }
  if (sizes.size() == 1) {
    run_size(folder, sizes.front(), runs, layers);
    return 0;
  }
  std::vector<Medians> all;
  for (const int documents : sizes)
    all.push_back(run_size(folder / std::to_string(documents), documents, runs, layers));
  // Linear growth gives the ratio of the sizes.
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    std::printf("%d -> %d documents (%.1fx more): how many times longer     wall    thread cpu\n", sizes[i - 1],
                sizes[i], static_cast<double>(sizes[i]) / sizes[i - 1]);
    for (const auto& [key, figures] : all[i]) {
      if (key.ends_with("load")) continue;  // a cached answer: fractions of a millisecond
      const auto& before = all[i - 1].at(key);
      std::printf("  %-32s %10.1f %10.1f\n", key.c_str(), figures.first / before.first, figures.second / before.second);
    }
  }
  return 0;
}
