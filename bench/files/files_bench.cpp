// Times zeph_grep_content's search and zeph_discover_md's walk on generated trees, and
// ripgrep on the same trees in the same run (started with an argument vector).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commands/search/discover_md.h"
#include "commands/search/grep_content.h"

// Generates two trees on disk, then times the in-process search and Markdown walk on them beside
// rg runs started as child processes. Both trees must exist before any timing; the search gets the
// list of paths that generation returned, while rg is given the folder and walks it itself. Each
// timing is a closure returning milliseconds that measure repeats and row prints. The rg figures
// therefore include process start-up, which the in-process ones don't have.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 7;
constexpr int kSearchFiles = 5000;
constexpr std::size_t kSearchFileBytes = 10'000;
constexpr int kTreeFolders = 1000;
constexpr int kFilesPerFolder = 50;

// Non-ASCII words are spelled as UTF-8 bytes. Some literals are split because a hex escape takes
// in every hex digit after it: without the break, the "b" of "ber" would become part of the
// escape.
const std::vector<std::string> kWords = {"the",
                                         "notes",
                                         "library",
                                         "garden",
                                         "window",
                                         "river",
                                         "paper",
                                         "morning",
                                         "question",
                                         "answer",
                                         "graph",
                                         "link",
                                         "concept",
                                         "review",
                                         "draft",
                                         "memory",
                                         "archive",
                                         "signal",
                                         "theory",
                                         "method",
                                         "caf\xC3\xA9",
                                         "na\xC3\xAFve",
                                         "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82",
                                         "\xC3\xBC"
                                         "ber",
                                         "stra\xC3\x9F"
                                         "e",
                                         "r\xC3\xA9sum\xC3\xA9",
                                         "data",
                                         "index",
                                         "token",
                                         "vector",
                                         "markdown",
                                         "heading",
                                         "table",
                                         "list",
                                         "quote",
                                         "code"};

// Every generated tree from the same seed, so runs compare.
std::mt19937 rng(20261215);

// Gives 6 to 13 words, as rng() % 8 adds 0 to 7. Each call advances the shared generator, so an
// extra draw anywhere changes all the text generated after it.
std::string line_of_words() {
  std::string line;
  const int n = 6 + static_cast<int>(rng() % 8);
  for (int i = 0; i < n; ++i) {
    if (i) line += ' ';
    line += kWords[rng() % kWords.size()];
  }
  return line;
}

// 5,000 documents of about 10 kB; a rare literal in 12 places, a Unicode word in mixed
// case in about 300.
std::vector<std::string> make_search_corpus(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int f = 0; f < kSearchFiles; ++f) {
    // One hundred files per folder: file 4999 goes to d49/note-4999.md.
    const fs::path path = dir / ("d" + std::to_string(f / 100)) / ("note-" + std::to_string(f) + ".md");
    fs::create_directories(path.parent_path());
    std::string text = "# Note " + std::to_string(f) + "\n\n";
    // The size is tested before a line is added, so a file ends at or a little past 10,000 bytes.
    while (text.size() < kSearchFileBytes) {
      std::string line = line_of_words();
      // One roll per line decides both insertions: 0 and 1 add the rare literal, 2 to 59 the
      // Unicode word, with odd rolls giving the lower-case ending and even ones the capitals. The
      // sharp s is the same in both forms, so matching them needs ü folded to Ü but no expansion
      // to "SS".
      const unsigned roll = rng() % 100000;
      if (roll < 2)
        line += " zanzibarquux";
      else if (roll < 60)
        line += (roll % 2 ? " Gr\xC3\xBC\xC3\x9F"
                            "e"
                          : " GR\xC3\x9C\xC3\x9F"
                            "E");
      text += line + "\n";
    }
    // The temporary stream closes at the end of the statement, so the file is flushed before
    // anything measures or reads it.
    std::ofstream(path, std::ios::binary) << text;
    paths.push_back(path.string());
  }
  return paths;
}

// 50,000 files in 1,000 folders, half Markdown, with ignore files that drop some folders.
void make_discovery_tree(const fs::path& root) {
  // Creates the root as well, which the streams below need because they don't make folders. The
  // .git folder also makes rg treat the tree as a repository and apply .gitignore.
  fs::create_directories(root / ".git/info");
  std::ofstream(root / ".gitignore") << "build/\n*.tmp.md\n/vendor/\n!keep.tmp.md\n";
  std::ofstream(root / ".git/info/exclude") << "scratch-*\n";
  for (int d = 0; d < kTreeFolders; ++d) {
    fs::path folder = root / ("area" + std::to_string(d % 20)) / ("topic" + std::to_string(d));
    // The vendor test comes second and wins when both hold, at d = 0. That puts 10 folders under
    // build and 12 under vendor.
    if (d % 97 == 0) folder = root / "build" / std::to_string(d);
    if (d % 89 == 0) folder = root / "vendor" / std::to_string(d);
    fs::create_directories(folder);
    if (d % 10 == 0) std::ofstream(folder / ".ignore") << "private*.md\n";
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::string name = "file" + std::to_string(i);
      if (i % 25 == 0) name = "private" + name;
      if (i % 31 == 0) name = "scratch-" + name;
      // Odd numbers become .txt; 0 and 34 become .tmp.md. Number 0 collects both prefixes, giving
      // scratch-privatefile0.tmp.md. Of a folder's 25 Markdown names, the root's rules drop these
      // two and leave 23.
      name += i % 2 ? ".txt" : (i % 17 == 0 ? ".tmp.md" : ".md");
      std::ofstream(folder / name) << "x\n";
    }
  }
}

// Wall time of a program run with its output thrown away.
double run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from the caller's strings, which must outlive the spawn.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected, so the program's error messages still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid;
  // A failed spawn yields -1, which shows up in the table as a negative time.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return -1;
  int status;
  // Waiting for the exit makes the figure cover the whole run, not just the launch.
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double time_call(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figure {
  double best, median;
};
// Calls once eight times and drops the first result. With seven sorted times the median is t[3], a
// real sample rather than an average.
Figure measure(const std::function<double()>& once) {
  std::vector<double> t;
  once();  // warm the page cache
  for (int i = 0; i < kRuns; ++i) t.push_back(once());
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

void row(const char* what, Figure f) {
  std::printf("  %-44s best %8.1f ms   median %8.1f ms\n", what, f.best, f.median);
}

}  // namespace

int main(int argc, char** argv) {
  // files_bench [scratch folder] [--keep]: --keep leaves the trees for a closer look.
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kova-files-bench";
  // Recognised only as the second argument, so keeping the trees means naming the folder too.
  const bool keep = argc > 2 && std::string(argv[2]) == "--keep";
  // Deletes whatever the folder holds, so that leftovers don't enter the counts. Pass a folder
  // that is used for nothing else.
  fs::remove_all(work);
  std::printf("generating trees in %s ...\n", work.c_str());
  const auto paths = make_search_corpus(work / "search");
  make_discovery_tree(work / "tree");
  std::uintmax_t bytes = 0;
  for (const auto& p : paths) bytes += fs::file_size(p);
  std::printf("search corpus: %zu files, %.1f MB\n\n", paths.size(), bytes / 1e6);

  const std::string corpus = (work / "search").string();
  // The same pattern text goes to grep_content and to rg, so it must mean the same in both regex
  // syntaxes.
  struct Query {
    const char* title;
    std::string pattern;
    bool ignore_case;
  } queries[] = {{"rare literal \"zanzibarquux\"", "zanzibarquux", false},
                 {"case-insensitive Unicode \"gr\xC3\xBC\xC3\x9F"
                  "e\\w*\"",
                  "gr\xC3\xBC\xC3\x9F"
                  "e\\w*",
                  true}};
  for (const auto& q : queries) {
    std::size_t found = 0;
    std::printf("content search, %s\n", q.title);
    row("zeph_grep_content (one thread)", measure([&] {
          return time_call([&] {
            // std::get throws if the result holds something other than matches, which ends the
            // bench instead of timing a failed search.
            auto r = kova::commands::grep_content(paths, q.pattern, q.ignore_case);
            found = std::get<std::vector<kova::commands::GrepMatch>>(r).size();
          });
        }));
    // Line numbers are asked for explicitly because rg leaves them out when its output isn't a
    // terminal.
    std::vector<std::string> rg1{"rg", "-j1", "-n"}, rg{"rg", "-n"};
    if (q.ignore_case) {
      rg1.push_back("-i");
      rg.push_back("-i");
    }
    rg1.insert(rg1.end(), {q.pattern, corpus});
    rg.insert(rg.end(), {q.pattern, corpus});
    row("rg -j1 -n", measure([&] { return run_program(rg1); }));
    row("rg -n (all threads)", measure([&] { return run_program(rg); }));
    std::printf("  matching lines found by zeph_grep_content: %zu\n\n", found);
  }

  const std::string tree = (work / "tree").string();
  std::size_t docs = 0;
  std::printf("discovery, %d files with ignore files\n", kTreeFolders * kFilesPerFolder);
  row("zeph_discover_md (one thread)",
      measure([&] { return time_call([&] { docs = kova::commands::discover_markdown(tree).size(); }); }));
  // No shell is involved, so the glob reaches rg unexpanded and needs no quotes, unlike in the
  // printed label.
  row("rg --files -g '*.md' -j1", measure([&] { return run_program({"rg", "--files", "-j1", "-g", "*.md", tree}); }));
  row("rg --files -g '*.md'", measure([&] { return run_program({"rg", "--files", "-g", "*.md", tree}); }));
  std::printf("  documents found by zeph_discover_md: %zu\n", docs);
  if (!keep) fs::remove_all(work);
  return 0;
}
