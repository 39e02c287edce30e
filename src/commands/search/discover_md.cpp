/*
 * Walks a folder tree depth first and collects the Markdown files that no ignore rule excludes.
 * discover_markdown resolves the root, loads the global excludes, has the Walker load the rules of
 * the folders above the root, and only then starts the walk. The Walker keeps a stack of levels,
 * outermost folder first; each visit pushes its own level and pops it on leaving, so a check sees
 * just the folders that contain the path. Two forms of a path travel together: the caller's form
 * for the result and the absolute one for the rules.
 */
#include "commands/search/discover_md.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "commands/common/path_text.h"
#include "commands/files/file_commands.h"
#include "commands/search/ignore_rules.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A to Z are folded, whatever the locale: 'M' is 77, and 77 + 32 = 109 is 'm'.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A missing or unreadable file counts as an empty one, so it adds no rules and no settings.
std::string read_or_empty(const std::string& path) {
  FileBytes file = read_whole_file(path);
  return file.error ? std::string() : std::move(file.bytes);
}

// The ignore files of one folder.
struct Level {
  std::string dir;  // absolute, without a trailing "/" (but "/" for the root folder)
  IgnoreRules dot_ignore;
  IgnoreRules git_ignore;
  IgnoreRules git_exclude;
  bool has_git = false;
};

// What one folder's listing says about its ignore files.
struct Markers {
  bool ignore = false, gitignore = false, git = false, git_dir = false, jj = false;
};

Level load_level(const std::string& dir, const Markers& m) {
  Level level;
  level.dir = dir;
  if (m.ignore) level.dot_ignore = IgnoreRules::parse(read_or_empty(join_path(dir, ".ignore")));
  if (m.gitignore) level.git_ignore = IgnoreRules::parse(read_or_empty(join_path(dir, ".gitignore")));
  // A ".git" that is a file, as in linked worktrees and submodules, still marks a repository top;
  // the exclude file is read only when ".git" is a folder.
  level.has_git = m.git || m.jj;
  if (m.git_dir) level.git_exclude = IgnoreRules::parse(read_or_empty(join_path(dir, ".git/info/exclude")));
  return level;
}

// Serves the folders above the root, where four lookups replace a full listing. walk gathers the
// same facts from the listing it reads anyway.
Markers markers_by_stat(const std::string& dir) {
  Markers m;
  struct stat st;
  m.ignore = ::stat(join_path(dir, ".ignore").c_str(), &st) == 0;
  m.gitignore = ::stat(join_path(dir, ".gitignore").c_str(), &st) == 0;
  // lstat agrees with type_of in walk: a link named ".git" marks a repository but does not count
  // as a folder.
  if (::lstat(join_path(dir, ".git").c_str(), &st) == 0) {
    m.git = true;
    m.git_dir = S_ISDIR(st.st_mode);
  }
  m.jj = ::lstat(join_path(dir, ".jj").c_str(), &st) == 0;
  return m;
}

class Walker {
 public:
  Walker(std::vector<std::string>& out, IgnoreRules global) : out_(out), global_(std::move(global)) {}

  // The folders above the walk's root count as if the walk had started there.
  void add_parents(const std::string& real_root) {
    std::vector<std::string> chain;
    std::optional<std::string> dir = parent_part(real_root);
    while (dir && !dir->empty()) {
      chain.push_back(*dir);
      if (*dir == "/") break;
      dir = parent_part(*dir);
    }
    // The chain was gathered from the deepest folder up, so it is pushed in reverse. For /a/b/lib
    // it holds /a/b, /a, / and the levels become /, /a, /a/b. The level of lib itself is pushed by
    // walk.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) levels_.push_back(load_level(*it, markers_by_stat(*it)));
  }

  // `shown` is the path as replied, `real` the absolute path the rules see.
  void walk(const std::string& shown, const std::string& real) {
    DIR* dir = ::opendir(shown.c_str());
    if (!dir) return;
    // The stream stays open until this call returns, so a nested walk holds one open descriptor
    // per level of depth.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    const int fd = ::dirfd(dir);

    struct Entry {
      std::string name;
      unsigned char type;
    };
    std::vector<Entry> entries;
    Markers markers;
    // The listing is read to its end before an entry is judged, because an ignore file may turn up
    // after the names it excludes.
    while (const dirent* d = ::readdir(dir)) {
      const char* name = d->d_name;
      if (name[0] == '.') {
        if (std::strcmp(name, ".ignore") == 0)
          markers.ignore = true;
        else if (std::strcmp(name, ".gitignore") == 0)
          markers.gitignore = true;
        else if (std::strcmp(name, ".git") == 0) {
          markers.git = true;
          markers.git_dir = type_of(fd, *d) == DT_DIR;
        } else if (std::strcmp(name, ".jj") == 0)
          markers.jj = true;
        continue;  // hidden: never listed, never entered
      }
      entries.push_back({name, type_of(fd, *d)});
    }
    // Pushed before the entries are checked, so that a folder's ignore files apply to its own
    // children. git_top_ is an index into levels_ and must be recomputed after each push and pop.
    levels_.push_back(load_level(real, markers));
    recompute_git_bounds();

    for (const Entry& e : entries) {
      if (e.type == DT_REG) {
        if (!is_discoverable_markdown(e.name)) continue;
        const std::string real_path = join_path(real, e.name);
        if (is_ignored(real_path, false)) continue;
        // Only the path in the result passes through lossy_utf8; the rules and the descent use the
        // name's raw bytes.
        out_.push_back(text::lossy_utf8(join_path(shown, e.name)));
      } else if (e.type == DT_DIR) {
        const std::string real_path = join_path(real, e.name);
        // An ignored folder is not entered, so a negated rule for a file beneath it cannot bring
        // that file back.
        if (is_ignored(real_path, true)) continue;
        walk(join_path(shown, e.name), real_path);
      }
      // Links and special files are neither followed nor listed.
    }
    levels_.pop_back();
    recompute_git_bounds();
  }

 private:
  static unsigned char type_of(int fd, const dirent& d) {
    // Some file systems do not report a type, and then the entry is examined without following
    // links, so a link stays a link. If that fails too, the type remains unknown and walk skips
    // the entry.
    if (d.d_type != DT_UNKNOWN) return d.d_type;
    struct stat st;
    if (::fstatat(fd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    if (S_ISREG(st.st_mode)) return DT_REG;
    if (S_ISDIR(st.st_mode)) return DT_DIR;
    if (S_ISLNK(st.st_mode)) return DT_LNK;
    return DT_UNKNOWN;
  }

  // Git's rules apply only inside a repository, and only up to its top folder.
  void recompute_git_bounds() {
    // -1 stands for no repository. The search starts at the deepest level, so a nested repository
    // cuts off the rules of the one around it: with /, /r and /r/lib, where only /r has a marker,
    // the result is 1.
    git_top_ = -1;
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      if (levels_[static_cast<std::size_t>(i)].has_git) {
        git_top_ = i;
        break;
      }
    }
  }

  // Needs a path that lies beneath dir. "/a/b.md" below "/a" loses 2 + 1 characters and gives
  // "b.md"; below "/" it loses one, as that folder is itself the slash.
  static std::string_view below(const std::string& path, const std::string& dir) {
    if (dir == "/") return std::string_view(path).substr(1);
    return std::string_view(path).substr(dir.size() + 1);
  }

  // A ".ignore" rule outranks a ".gitignore" rule, which outranks the repository's exclude
  // file, which outranks the user's global excludes; within each, the deepest folder wins.
  bool is_ignored(const std::string& path, bool is_dir) const {
    // Each holds the first verdict met on the way up from the deepest level. A "keep" is a verdict
    // too: it ends the search for its kind and outranks an "ignore" of a lower kind.
    std::optional<IgnoreVerdict> by_ignore, by_gitignore, by_exclude, by_global;
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      const Level& level = levels_[static_cast<std::size_t>(i)];
      const std::string_view rel = below(path, level.dir);
      if (!by_ignore && !level.dot_ignore.empty()) by_ignore = level.dot_ignore.match(rel, is_dir);
      if (git_top_ >= 0 && i >= git_top_) {
        if (!by_gitignore && !level.git_ignore.empty()) by_gitignore = level.git_ignore.match(rel, is_dir);
        if (!by_exclude && !level.git_exclude.empty()) by_exclude = level.git_exclude.match(rel, is_dir);
        // The global rules are matched once, relative to the repository top, so a pattern tied to
        // a folder is tied to that one.
        if (i == git_top_ && !global_.empty()) by_global = global_.match(rel, is_dir);
      }
    }
    const auto verdict = by_ignore ? by_ignore : by_gitignore ? by_gitignore : by_exclude ? by_exclude : by_global;
    return verdict == IgnoreVerdict::ignore;
  }

  std::vector<std::string>& out_;
  IgnoreRules global_;
  std::vector<Level> levels_;
  int git_top_ = -1;
};

// The value of core.excludesFile in one git configuration file, if set.
std::optional<std::string> excludes_file_in(const std::string& config_path) {
  const std::string text = read_or_empty(config_path);
  std::optional<std::string> value;
  bool in_core = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its line feed; pos then becomes size + 1, which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view line = text::trim_white_space(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      std::string_view section = line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1);
      in_core = iequals_ascii(text::trim_white_space(section), "core");
      continue;
    }
    if (!in_core) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!iequals_ascii(text::trim_white_space(line.substr(0, eq)), "excludesfile")) continue;
    std::string_view v = text::trim_white_space(line.substr(eq + 1));
    // The length test matters for a lone quote mark, which is both front and back.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    value = std::string(v);
  }
  return value;
}

}  // namespace

bool is_discoverable_markdown(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // ".md" is a hidden file's name with nothing before the dot, so it has no extension. The last
  // dot counts: "a.txt.md" is Markdown.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  return iequals_ascii(ext, "md") || iequals_ascii(ext, "kovamd") || iequals_ascii(ext, "markdown");
}

std::string global_git_excludes_path() {
  const std::string home = env("HOME");
  std::string xdg = env("XDG_CONFIG_HOME");
  if (xdg.empty()) xdg = join_path(home, ".config");
  std::optional<std::string> configured = excludes_file_in(join_path(xdg, "git/config"));
  if (!home.empty()) {
    // Read second so that a value in ~/.gitconfig overrides the one under the XDG folder.
    if (auto v = excludes_file_in(join_path(home, ".gitconfig"))) configured = v;
  }
  if (configured) {
    if (configured->rfind("~/", 0) == 0) return join_path(home, configured->substr(2));
    // An empty setting comes back as an empty path, which discover_markdown takes as no global
    // excludes.
    return *configured;
  }
  return join_path(xdg, "git/ignore");
}

std::vector<std::string> discover_markdown(const std::string& root, const DiscoverOptions& options) {
  std::vector<std::string> out;
  struct stat st;
  if (root.empty() || ::stat(root.c_str(), &st) != 0) return out;
  if (S_ISREG(st.st_mode)) {
    // A root that is a file is judged by its name alone, without the ignore rules, and returned as
    // given.
    if (is_discoverable_markdown(last_component(root))) out.push_back(root);
    return out;
  }
  if (!S_ISDIR(st.st_mode)) return out;
  char real[PATH_MAX];
  // For a root reached through a link, the rules come from the folders above its real place, not
  // from those above the link.
  if (!::realpath(root.c_str(), real)) return out;

  const std::string global_path = options.global_excludes ? *options.global_excludes : global_git_excludes_path();
  IgnoreRules global = global_path.empty() ? IgnoreRules() : IgnoreRules::parse(read_or_empty(global_path));
  Walker walker(out, std::move(global));
  walker.add_parents(real);
  walker.walk(root, real);
  // The walk yields paths in directory order. Comparing bytes puts capitals first, so
  // "/B.MARKDOWN" precedes "/a.md".
  std::stable_sort(out.begin(), out.end());
  return out;
}

shell::Answer zeph_discover_md(const Args& args, const shell::Invocation&) {
  return ok(discover_markdown(args.text("root")));
}

}  // namespace kova::commands
