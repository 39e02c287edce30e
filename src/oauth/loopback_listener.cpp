/*
 * Opens the loopback port that receives the sign-in redirect. bind_first_free tries the ports in
 * the given order, and listen_on makes each attempt. The first socket that listens passes to a
 * LoopbackListener, which closes it on destruction.
 */
#include "oauth/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "commands/common/os_error.h"

namespace kova {
namespace {

// A listening socket on 127.0.0.1:port, or -1.
int listen_on(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A port left in TIME_WAIT by the previous sign-in is free again at once.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Bound to loopback only, so other machines can't connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LoopbackListener::~LoopbackListener() { ::close(fd_); }

std::variant<std::shared_ptr<LoopbackListener>, std::string> LoopbackListener::bind_first_free(
    const std::vector<std::uint16_t>& ports) {
  for (const std::uint16_t port : ports) {
    const int fd = listen_on(port);
    // Whatever the reason for the failure, the next port is tried.
    if (fd < 0) continue;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // Asks for the actual port, since port 0 leaves the choice to the system.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
      // Saved first because close may overwrite errno.
      const int code = errno;
      ::close(fd);
      return "local_addr failed: " + commands::os_error_text(code);
    }
    return std::shared_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(bound.sin_port)));
  }
  // Also the result for an empty list.
  return std::string("no free callback port");
}

}  // namespace kova
