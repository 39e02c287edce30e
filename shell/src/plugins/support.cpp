/*
 * Gives plugins checked arguments, a command table, and file, process and Base64 helpers.
 * TablePlugin::handle finds the handler, wraps the call's arguments in Args and runs it; a failed
 * typed read throws out through handle. Slow work goes through answer_from_blocking, which catches
 * exceptions itself because the task runs after the handler has handed it over. The file helpers
 * report OS errors as exceptions, saving errno before any cleanup call that could change it.
 */
#include "plugins/support.h"
#include "files/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "files/folders.h"
#include "files/plain_open.h"
#include "shell/app.h"

namespace shell::plugins {

// Arguments that are not an object count as an empty one, so optional reads fall back and required
// ones fail naming their key.
Args::Args(const json& object, std::string command)
    : object_(object.is_object() ? object : json::object()), command_(std::move(command)) {}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw std::runtime_error("invalid args `" + std::string(key) + "` for command `" + command_ +
                           "`: " + std::string(reason));
}

// The pointer leads into object_, so it must not be used after this Args is gone.
const json* Args::find(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const json& Args::value(std::string_view key) const {
  const json* v = find(key);
  if (!v) fail(key, "command " + command_ + " missing required key " + std::string(key));
  return *v;
}

std::string Args::string(std::string_view key) const {
  const json& v = value(key);
  if (!v.is_string()) fail(key, "expected a string");
  return v.get<std::string>();
}

// Only a missing or null member gives nullopt; a value of another type still throws in string().
std::optional<std::string> Args::opt_string(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return string(key);
}

bool Args::boolean(std::string_view key, bool fallback) const {
  const json* v = find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) fail(key, "expected a boolean");
  return v->get<bool>();
}

// A number held as floating point, such as 3.0, is refused, not rounded.
std::int64_t Args::integer(std::string_view key) const {
  const json& v = value(key);
  if (!v.is_number_integer()) fail(key, "expected an integer");
  return v.get<std::int64_t>();
}

std::optional<std::int64_t> Args::opt_integer(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return integer(key);
}

std::string Args::path(std::string_view key) const {
  std::string text = string(key);
  if (text.find('\0') != std::string::npos) fail(key, "expected a path without NUL characters");
  return text;
}

std::optional<std::string> Args::opt_path(std::string_view key) const {
  if (!find(key)) return std::nullopt;
  return path(key);
}

std::vector<std::string> Args::paths(std::string_view key) const {
  std::vector<std::string> list = strings(key);
  for (const auto& text : list) {
    if (text.find('\0') != std::string::npos) fail(key, "expected paths without NUL characters");
  }
  return list;
}

std::vector<std::string> Args::strings(std::string_view key) const {
  const json& v = value(key);
  if (!v.is_array()) fail(key, "expected a list of strings");
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) fail(key, "expected a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The nested Args keeps the command name, so an error inside it still names the command that was
// called.
Args Args::object(std::string_view key) const {
  const json* v = find(key);
  if (!v) return Args(json::object(), command_);
  if (!v->is_object()) fail(key, "expected an object");
  return Args(*v, command_);
}

// False means the name is not in the table; a handler's exception passes through to the caller.
bool TablePlugin::handle(std::string_view command, Invocation& call) {
  auto it = handlers_.find(command);
  if (it == handlers_.end()) return false;
  it->second(call, Args(call.args(), std::string(command)));
  return true;
}

void TablePlugin::on(std::string command, Handler handler) { handlers_[std::move(command)] = std::move(handler); }

// Wraps the handler in the common Handler form so one table serves both kinds. If it throws,
// resolve is not reached.
void TablePlugin::on_sync(std::string command, SyncHandler handler) {
  handlers_[std::move(command)] = [handler = std::move(handler)](Invocation& call, const Args& args) {
    call.resolve(handler(args));
  };
}

void TablePlugin::unsupported(std::initializer_list<const char*> commands, const std::string& why) {
  for (const char* command : commands) {
    std::string text = "plugin:" + name_ + "|" + command + " is not supported: " + why;
    handlers_[command] = [text](Invocation&, const Args&) { throw std::runtime_error(text); };
  }
}

void answer_from_blocking(Invocation& call, std::function<json()> work) {
  // The task holds its own copy, as the caller's reference may end before the pool runs it. What
  // `work` captures must live as long, too.
  Invocation copy = call;
  call.app().runtime().spawn_blocking([copy, work = std::move(work)] {
    try {
      copy.resolve(work());
    } catch (const std::exception& e) {
      copy.reject(e.what());
    }
  });
}

std::runtime_error os_error(int code) {
  return std::runtime_error(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
}

std::runtime_error os_error_about(int code, const std::string& what) {
  return std::runtime_error(what + ": " + os_error(code).what());
}

void write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The file sits beside its target because rename cannot cross file systems. For "/a/b.json" the
  // template is "/a/.b.json.XXXXXX", and mkstemp fills in the X's.
  std::string temp = folder + "/." + name + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw os_error_about(errno, path);
  struct stat existing {};
  // A replaced file keeps its mode, but in the program's own folders the caller's mode holds:
  // an older version's readable settings become private.
  const bool keeps = ::stat(path.c_str(), &existing) == 0 && !kova::files::in_own_folder(path);
  ::fchmod(fd, keeps ? (existing.st_mode & 07777) : mode);
  // For failures while fd is open. The error code comes in by value, since close and unlink may
  // overwrite errno.
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw os_error_about(code, path);
  };
  // write may take fewer bytes than asked: if 4 of 10 are taken, the next round sends 6 from
  // offset 4. A signal before any byte is written just repeats the round.
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, or a crash could leave the new name on data that never reached the
  // disk.
  if (::fsync(fd) != 0) fail(errno);
  // close can still report a write error. fail() is not used from here on, because closing fd
  // twice could hit a descriptor another thread has just opened.
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    throw os_error_about(code, path);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int code = errno;
    ::unlink(temp.c_str());
    throw os_error_about(code, path);
  }
}

std::string read_whole_file(const std::string& path) {
  // A FIFO with no writer would hold the pool thread in open(); devices may never end.
  const kova::files::Opened opened = kova::files::open_plain(path, O_RDONLY | O_CLOEXEC);
  if (opened.special) throw std::runtime_error(kova::files::special_file_text(path));
  if (opened.fd < 0) throw os_error(opened.error);
  const int fd = opened.fd;
  std::string out;
  char buffer[65536];
  // Reads until read returns 0, so the result does not depend on a size taken beforehand.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      throw os_error(code);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> args;
  std::string all = text.str();
  std::size_t at = 0;
  // Arguments end in NUL: "app\0\0x\0" gives "app", "" and "x", so empty arguments in between are
  // kept. An unreadable file gives an empty list.
  while (at < all.size()) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

std::string base64_encode(std::string_view bytes) {
  // GLib allocates the text, so it is copied and then released with g_free.
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    std::size_t v = alphabet.find(text[i]);
    if (v == std::string_view::npos) return std::nullopt;
    // Gathers 6 bits a character and emits a byte once 8 are there. For "TQ==", T is 19 and Q is
    // 16: 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 = 77, "M". Older high bits stay in
    // buffer, so the 0xFF mask is needed.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Once padding starts nothing but "=" may follow, so "TQ==TQ==" is refused.
  for (; i < text.size(); ++i) {
    if (text[i] != '=') return std::nullopt;
  }
  // Two or three characters in the last group leave 4 or 2 spare bits; one leaves 6, too few for a
  // byte.
  if (bits >= 6) return std::nullopt;  // a lone trailing character
  return out;
}

}  // namespace shell::plugins
