#pragma once
// The automation channel's transport: a Unix socket in the user's runtime folder, readable
// and writable by the user alone. Each line a driver writes becomes one delivered command
// line with its connection number; replies go back to that connection as one line each.
// The socket exists only when the user asked for it (KOVA_AGENT_SOCKET=1).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace kova {

class AgentSocket {
 public:
  using Deliver = std::function<void(std::uint64_t conn, std::string line)>;

  // Binds `path` (its folder must exist, belong to the user and let no one else in),
  // replacing a stale socket left there; the socket file gets mode 0600.
  static std::variant<std::unique_ptr<AgentSocket>, std::string> open(const std::string& path, Deliver deliver);

  ~AgentSocket();
  AgentSocket(const AgentSocket&) = delete;
  AgentSocket& operator=(const AgentSocket&) = delete;

  // Writes the message and a line break to the connection; false when it is gone.
  bool reply(std::uint64_t conn, std::string_view msg);

  const std::string& path() const { return path_; }

  // The most a line may hold; a longer one ends its connection.
  static constexpr std::size_t kMaxLine = 4 * 1024 * 1024;

 private:
  AgentSocket(std::string path, int fd, Deliver deliver);
  void accept_loop();
  void read_loop(std::uint64_t conn, int fd);
  void drop(std::uint64_t conn);

  std::string path_;
  int listen_fd_;
  int wake_[2] = {-1, -1};
  Deliver deliver_;
  std::mutex mutex_;
  std::map<std::uint64_t, int> connections_;
  std::vector<std::thread> readers_;
  std::uint64_t next_conn_ = 1;
  bool stopping_ = false;
  std::thread acceptor_;
};

// The socket's path when the channel is enabled: $XDG_RUNTIME_DIR/kova-md/agent.sock; the folder
// is created with mode 0700. Nothing when KOVA_AGENT_SOCKET is not "1" or there is no runtime
// folder; the error text when the folder is not the user's own.
std::variant<std::monostate, std::string, std::pair<std::string, std::string>> agent_socket_path(
    const char* enabled, const char* runtime_dir);

}  // namespace kova
