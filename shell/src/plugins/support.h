#pragma once
// What the shell's plugins share: a command table, typed argument access with the
// shell's "invalid args" texts, blocking work with its answer, and OS error texts.

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"
#include "shell/plugin.h"

namespace shell {
class App;
}

namespace shell::plugins {

using nlohmann::json;

// Typed reads of one argument object. Missing or mistyped keys throw std::runtime_error
// with "invalid args `{key}` for command `{command}`: {reason}".
class Args {
 public:
  Args(const json& object, std::string command);

  const json* find(std::string_view key) const;  // null for a missing or null member
  const json& value(std::string_view key) const;
  std::string string(std::string_view key) const;
  std::optional<std::string> opt_string(std::string_view key) const;
  bool boolean(std::string_view key, bool fallback) const;
  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> opt_integer(std::string_view key) const;
  std::vector<std::string> strings(std::string_view key) const;
  // Strings that name files: a NUL is refused, since the OS would act on the path cut there.
  std::string path(std::string_view key) const;
  std::optional<std::string> opt_path(std::string_view key) const;
  std::vector<std::string> paths(std::string_view key) const;
  // A nested object (empty when missing), e.g. the `options` of many commands.
  Args object(std::string_view key) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  json object_;
  std::string command_;
};

// A plugin answering from a table of named handlers. A handler answers the call itself,
// or throws: the exception's text becomes the rejection.
class TablePlugin : public Plugin {
 public:
  explicit TablePlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, Invocation& call) override;

 protected:
  using Handler = std::function<void(Invocation&, const Args&)>;
  using SyncHandler = std::function<json(const Args&)>;

  void on(std::string command, Handler handler);
  // Answers at once with what the handler returns.
  void on_sync(std::string command, SyncHandler handler);
  // Commands granted but without a counterpart here: they fail with "<why>".
  void unsupported(std::initializer_list<const char*> commands, const std::string& why);

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// Runs `work` on the blocking pool; its value resolves the call, its exception rejects it.
void answer_from_blocking(Invocation& call, std::function<json()> work);

// "<system message> (os error <code>)"
std::runtime_error os_error(int code);
std::runtime_error os_error_about(int code, const std::string& what);

// Atomic replacement: a temporary file in the same folder, flushed, then renamed over `path`.
// Keeps `mode` for a new file. Throws on failure; the old file stays whole.
void write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// Text of a file; throws with the OS error, or refuses a FIFO, device or socket without waiting.
std::string read_whole_file(const std::string& path);

// The program's argument vector, read from /proc/self/cmdline.
std::vector<std::string> process_arguments();

std::string base64_encode(std::string_view bytes);
// nullopt for text that is not standard Base64 (padding optional).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace shell::plugins
