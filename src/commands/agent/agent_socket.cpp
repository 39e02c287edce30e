/*
 * Serves line-based connections over a Unix socket, with one thread accepting and one thread
 * reading per connection. A line runs from recv through the reader's pending buffer to the deliver
 * callback; reply writes back through the descriptor filed under the connection number. The mutex
 * guards the connection map, the reader list and the stop flag, and a descriptor in the map is
 * closed under it. The destructor ends the loops by shutting descriptors down and joins every
 * thread before it closes the listening socket and removes the file.
 */
#include "commands/agent/agent_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commands/common/os_error.h"

namespace kova {
namespace {

// Loops because send may take part of the data: if 10 of 30 bytes go out, the remaining 20 are
// sent next. MSG_NOSIGNAL turns a vanished peer into an error return, where SIGPIPE would by
// default end the process.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Only the user who runs the program may drive it.
bool peer_is_us(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// A folder that is ours and closed to everyone else.
std::optional<std::string> private_folder_problem(const std::string& folder) {
  // lstat does not follow links, so a symbolic link to a folder is refused as not a folder.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return "cannot read " + folder + ": " + commands::os_error_text(errno);
  if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
  if (info.st_uid != ::geteuid()) return folder + " belongs to another user";
  // 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and is refused.
  if ((info.st_mode & 077) != 0) return folder + " is open to other users";
  return std::nullopt;
}

}  // namespace

std::variant<std::monostate, std::string, std::pair<std::string, std::string>> agent_socket_path(
    const char* enabled, const char* runtime_dir) {
  if (!enabled || std::string_view(enabled) != "1") return std::monostate{};
  if (!runtime_dir || runtime_dir[0] != '/') return std::string("no runtime folder (XDG_RUNTIME_DIR) for the socket");
  const std::string folder = std::string(runtime_dir) + "/kova-md";
  // A folder from an earlier run is fine here; mkdir leaves its mode as it was, so the check below
  // judges the existing folder too.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + folder + ": " + commands::os_error_text(errno);
  if (auto problem = private_folder_problem(folder)) return *problem;
  return std::pair{folder, folder + "/agent.sock"};
}

std::variant<std::unique_ptr<AgentSocket>, std::string> AgentSocket::open(const std::string& path, Deliver deliver) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The array must also hold the terminating zero, so a path exactly as long as the array is
  // already too long.
  if (path.size() >= sizeof address.sun_path) return "socket path too long: " + path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const std::string folder = path.substr(0, path.rfind('/'));
  // For "/agent.sock" the part before the slash is empty, which stands for the root folder.
  if (auto problem = private_folder_problem(folder.empty() ? "/" : folder)) return *problem;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return path + " exists and is not a socket";
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket: " + commands::os_error_text(errno);
  // The mode is narrowed before listen, so no client can connect while the file still has the mode
  // bind gave it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    // Kept at once, since close and unlink may overwrite errno.
    const int code = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return "cannot listen on " + path + ": " + commands::os_error_text(code);
  }
  return std::unique_ptr<AgentSocket>(new AgentSocket(path, fd, std::move(deliver)));
}

AgentSocket::AgentSocket(std::string path, int fd, Deliver deliver)
    : path_(std::move(path)), listen_fd_(fd), deliver_(std::move(deliver)) {
  // Made before the thread starts, because accept_loop reads wake_. If it fails, both ends stay -1
  // and the loop polls the listening socket alone.
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  acceptor_ = std::thread([this] { accept_loop(); });
}

AgentSocket::~AgentSocket() {
  std::vector<std::thread> readers;
  {
    // Shutdown makes each reader's recv return, and the reader then calls drop, which takes this
    // mutex. The threads are therefore moved out here and joined after the lock is released;
    // joining under it would deadlock.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [conn, fd] : connections_) ::shutdown(fd, SHUT_RDWR);
    readers.swap(readers_);
  }
  // The byte wakes the poll in accept_loop; shutting down the listening socket also ends the loop
  // when there is no pipe.
  if (wake_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (auto& [conn, fd] : connections_) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : readers_) readers.push_back(std::move(t));
    readers_.clear();
  }
  for (auto& t : readers)
    if (t.joinable()) t.join();
  ::close(listen_fd_);
  for (int end : wake_)
    if (end >= 0) ::close(end);
  ::unlink(path_.c_str());
}

void AgentSocket::accept_loop() {
  for (;;) {
    pollfd waits[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(waits, wake_[0] >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    // With one entry polled, waits[1].revents keeps its initial 0, so the test holds without a
    // pipe.
    if (ready < 0 || (waits[1].revents & POLLIN) != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!peer_is_us(fd)) {
      ::close(fd);
      continue;
    }
    std::lock_guard lock(mutex_);
    // A connection accepted while the destructor runs is closed here, since the destructor may
    // already have passed over the map and would not shut it down.
    if (stopping_) {
      ::close(fd);
      return;
    }
    const std::uint64_t conn = next_conn_++;
    connections_[conn] = fd;
    readers_.emplace_back([this, conn, fd] { read_loop(conn, fd); });
  }
}

void AgentSocket::read_loop(std::uint64_t conn, int fd) {
  std::string pending;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    // One recv may bring several lines or part of one; "a\nb" delivers "a" and keeps "b" for the
    // next round. The callback runs without the mutex, so it may call reply.
    while ((at = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, at);
      pending.erase(0, at + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) deliver_(conn, std::move(line));
    }
    // Whole lines are already taken out, so this measures the unfinished rest alone.
    if (pending.size() > kMaxLine) break;
  }
  drop(conn);
}

void AgentSocket::drop(std::uint64_t conn) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  if (it == connections_.end()) return;
  ::close(it->second);
  connections_.erase(it);
}

bool AgentSocket::reply(std::uint64_t conn, std::string_view msg) {
  // Held through the write, so drop cannot close the descriptor and let its number be reused
  // midway. A driver that stops reading can thus hold up other replies and drops.
  std::lock_guard lock(mutex_);
  auto it = connections_.find(conn);
  if (it == connections_.end()) return false;
  std::string line(msg);
  line += '\n';
  return write_all(it->second, line);
}

}  // namespace kova
