#pragma once
// A TCP listener on 127.0.0.1 that waits in OAuthState for one sign-in redirect.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kova {

class LoopbackListener {
 public:
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // The first port of `ports` that binds and listens (backlog 128), in list order.
  // Fails with "no free callback port" or "local_addr failed: {e}".
  static std::variant<std::shared_ptr<LoopbackListener>, std::string> bind_first_free(
      const std::vector<std::uint16_t>& ports);

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_;
  std::uint16_t port_;
};

}  // namespace kova
