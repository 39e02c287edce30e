/*
 * Checks that open_plain turns away special files and that the descriptors it does return are
 * blocking. The FIFO has nobody at its other end, so an ordinary blocking open would hang the test
 * instead of failing it.
 */
#include "files/plain_open.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova::files {
namespace {

using test_support::TempFolder;

// A socket file bound at `path`; the descriptor stays open for the test's length.
int bind_socket(const std::string& path) {
  // Binding alone puts the socket file in place; nothing needs to listen on it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte is held back, and the address starts zeroed, so the copied path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
}

TEST(OpenPlain, RefusesFifosDevicesAndSocketsWithoutWaiting) {
  TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const int socket = bind_socket(dir / "sock");
  struct Case {
    const char* what;
    std::string path;
    int flags;
  };
  // The O_NOFOLLOW case goes through lstat and the others through stat.
  const Case cases[] = {
      {"a FIFO read", dir / "pipe", O_RDONLY},
      {"a FIFO write", dir / "pipe", O_WRONLY},
      {"a FIFO write that may create", dir / "pipe", O_WRONLY | O_CREAT | O_TRUNC},
      {"a FIFO append without following links", dir / "pipe", O_WRONLY | O_APPEND | O_NOFOLLOW},
      {"a character device", "/dev/null", O_RDWR},
      {"a socket", dir / "sock", O_RDONLY},
  };
  for (const Case& c : cases) {
    const Opened opened = open_plain(c.path, c.flags | O_CLOEXEC);
    EXPECT_TRUE(opened.special) << c.what;
    // A refusal must not hand back a descriptor, as the caller would have to close it.
    EXPECT_EQ(opened.fd, -1) << c.what;
  }
  ::close(socket);
  EXPECT_EQ(special_file_text("/dev/null"), "not a regular file: /dev/null");
}

TEST(OpenPlain, OpensFilesAndFoldersBlocking) {
  TempFolder dir;
  const std::string file = dir.write("a.txt", "text");
  for (const std::string& path : {file, dir.path()}) {
    const Opened opened = open_plain(path, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened.fd, 0) << path;
    EXPECT_FALSE(opened.special);
    // open_plain adds O_NONBLOCK for its own open, so this shows that it was removed again.
    EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking: " << path;
    ::close(opened.fd);
  }
  // The stat fails for a file not there yet, which must not stop the open from creating it.
  const Opened created = open_plain(dir / "new.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(created.fd, 0);
  ::close(created.fd);
  const Opened missing = open_plain(dir / "none.txt", O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_FALSE(missing.special);
  // A missing file is an ordinary error, reported with the errno of the open and not as a refusal.
  EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
}  // namespace kova::files
