/*
 * Answers the commands that read, write, create, move and trash files. The handlers take their
 * paths from the arguments, call the system or a helper, and turn an error into a failed answer
 * carrying its text. Reading goes through read_whole_file, on which the text, Base64 and
 * hash-checked commands build. Writing goes through replace_file, except in ensure_file, which
 * creates exclusively. No state is kept here between calls.
 */
#include "commands/files/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>
#include <glib.h>

#include "commands/common/os_error.h"
#include "commands/common/path_text.h"
#include "commands/files/base64.h"
#include "commands/files/file_writing.h"
#include "commands/files/trash.h"
#include "files/plain_open.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

// stat follows links, so a dangling link counts as absent, and so does a path that the process may
// not examine.
bool metadata_readable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

shell::Answer answer_write(const std::optional<std::string>& error) { return error ? fail(*error) : ok(); }

std::string sha256_hex(std::string_view bytes) {
  // GLib allocates the digest, in lower-case hex, and it has to be released with g_free after the
  // copy.
  gchar* hex =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(hex);
  g_free(hex);
  return text;
}

}  // namespace

FileBytes read_whole_file(const std::string& path) {
  FileBytes out;
  // A named pipe or a device may never answer or never end: only files are read whole.
  const files::Opened opened = files::open_plain(path, O_RDONLY | O_CLOEXEC);
  if (opened.special) {
    out.error = files::special_file_text(path);
    return out;
  }
  if (opened.fd < 0) {
    out.error = os_error_text(opened.error);
    return out;
  }
  const int fd = opened.fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // errno is turned into text before close can change it.
    out.error = os_error_text(errno);
    ::close(fd);
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.error = os_error_text(EISDIR);
    ::close(fd);
    return out;
  }
  // The size only guides the reservation. The loop reads to the end of the file, so a file that
  // grows, or one under /proc that reports size 0, is still read in full.
  if (st.st_size > 0) out.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read so far stay in the result, so callers must look at error before using them.
      out.error = os_error_text(errno);
      break;
    }
    if (n == 0) break;
    out.bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

FileBytes read_text_file(const std::string& path) {
  FileBytes file = read_whole_file(path);
  if (!file.error && !text::is_valid_utf8(file.bytes)) file.error = "stream did not contain valid UTF-8";
  return file;
}

shell::Answer read_file(const Args& args, const shell::Invocation&) {
  FileBytes file = read_text_file(args.text("path"));
  if (file.error) return fail(*file.error);
  return ok(std::move(file.bytes));
}

shell::Answer write_file(const Args& args, const shell::Invocation&) {
  return answer_write(replace_file(args.text("path"), args.text("content")));
}

shell::Answer write_file_unless_changed(const Args& args, const shell::Invocation&) {
  const std::string& path = args.text("path");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    FileBytes now = read_whole_file(path);
    if (now.error) return fail(*now.error);
    std::string expected = args.text("expectedSha256");
    // The computed digest is lower case, so the caller's hex is folded to match it.
    for (char& c : expected) c = static_cast<char>(g_ascii_tolower(c));
    // A different digest is an ordinary answer of false, not a failure; the file on disk is left
    // alone.
    if (sha256_hex(now.bytes) != expected) return ok(false);
  } else if (errno != ENOENT) {
    // Only ENOENT counts as a missing file. Any other stat failure ends the command before
    // something is written.
    return fail(os_error_text(errno));
  }
  // A file removed meanwhile takes the text: there is nothing of anyone's to keep.
  if (auto error = replace_file(path, args.text("content"))) return fail(*error);
  return ok(true);
}

shell::Answer read_file_b64(const Args& args, const shell::Invocation&) {
  FileBytes file = read_whole_file(args.text("path"));
  if (file.error) return fail(*file.error);
  return ok(base64_encode(file.bytes));
}

shell::Answer write_file_b64(const Args& args, const shell::Invocation&) {
  // Decoding comes before the folders are made, so a bad text leaves no new folders behind.
  auto decoded = base64_decode(args.text("b64"));
  if (auto* e = std::get_if<Base64Error>(&decoded)) return fail("bad base64: " + e->message);
  const std::string& path = args.text("path");
  if (auto parent = parent_part(path)) make_dirs(*parent);  // the write names any failure
  return answer_write(replace_file(path, std::get<std::string>(decoded)));
}

shell::Answer path_exists(const Args& args, const shell::Invocation&) {
  return ok(metadata_readable(args.text("path")));
}

shell::Answer ensure_file(const Args& args, const shell::Invocation&) {
  const std::string& path = args.text("path");
  // Whatever is at the path counts, a folder too, and its content is not compared or touched.
  if (metadata_readable(path)) return ok(false);
  if (auto parent = parent_part(path)) {
    if (int code = make_dirs(*parent)) return fail(os_error_text(code));
  }
  const CreateOutcome created = create_file_exclusively(path, args.text("content"));
  if (created.error) return fail(*created.error);
  // True only when the exclusive creation reports that this call made the file.
  return ok(created.result == CreateResult::created);
}

shell::Answer create_dir(const Args& args, const shell::Invocation&) {
  const std::string& path = args.text("path");
  // A plain file at the path also gives false, so false does not promise that a folder is there.
  if (metadata_readable(path)) return ok(false);
  if (int code = make_dirs(path)) return fail(os_error_text(code));
  return ok(true);
}

shell::Answer canonicalize_path(const Args& args, const shell::Invocation&) {
  const std::string& path = args.text("path");
  char real[PATH_MAX];
  // A path that cannot be resolved, for instance because nothing exists there, is handed back
  // unchanged rather than failing.
  if (path.empty() || !::realpath(path.c_str(), real)) return ok(path);
  return ok(text::lossy_utf8(real));
}

shell::Answer rename_path(const Args& args, const shell::Invocation&) {
  const std::string& from = args.text("from");
  const std::string& to = args.text("to");
  // This check supplies the readable message. A dangling link passes it, because stat looks for
  // the target, and is then refused by rename_no_replace.
  if (metadata_readable(to)) return fail("destination already exists: " + to);
  if (auto parent = parent_part(to)) {
    if (int code = make_dirs(*parent)) return fail(os_error_text(code));
  }
  if (int code = rename_no_replace(from, to)) return fail(os_error_text(code));
  return ok();
}

shell::Answer trash_path(const Args& args, const shell::Invocation&) {
  const std::string& path = args.text("path");
  if (auto error = move_to_trash(path)) return fail(fmt::format("trash {}: {}", path, *error));
  return ok();
}

}  // namespace kova::commands
