#pragma once
// Opening a path without waiting on what is behind it: FIFOs, devices and sockets are refused
// before an open could block (a FIFO with no writer, a device that never answers). Shared by the
// window shell's fs plugin and the program's file commands. Free functions; any thread.

#include <sys/types.h>

#include <string>

namespace kova::files {

struct Opened {
  int fd = -1;           // the descriptor on success; the caller closes it
  int error = 0;         // errno of a failed open or check
  bool special = false;  // refused: the path names a FIFO, a device or a socket
};

// open(2) with `flags` (and `mode` for a new file) for a regular file or a folder only. The
// descriptor comes back without O_NONBLOCK unless `flags` asked for it.
Opened open_plain(const std::string& path, int flags, mode_t mode = 0666);

// Whether a file of this st_mode is a FIFO, a device or a socket.
bool is_special_file(mode_t mode);

// "not a regular file: <path>", the refusal's text.
std::string special_file_text(const std::string& path);

}  // namespace kova::files
