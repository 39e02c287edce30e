#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "second_launch_listener.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace shell {
namespace {

// A running copy that takes no launch within this long is treated as gone.
constexpr timeval kAnswerDeadline{5, 0};

std::string socket_name(const std::string& data_dir) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: stable across processes and builds
  for (unsigned char c : data_dir) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "kova-md-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof address.sun_path - 2));
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Hands the command line to a running copy; true when one took it.
bool hand_over(const std::string& name, const std::vector<std::string>& args) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t length;
  sockaddr_un address = abstract_address(name, length);
  bool delivered = false;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kAnswerDeadline, sizeof kAnswerDeadline);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kAnswerDeadline, sizeof kAnswerDeadline);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    char cwd[PATH_MAX];
    nlohmann::json message{{"args", args}, {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : ""}};
    char ack = 0;
    delivered = send_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) &&
                ::shutdown(fd, SHUT_WR) == 0 && ::recv(fd, &ack, 1, 0) == 1;
  }
  ::close(fd);
  return delivered;
}

class SingleInstance final : public Plugin {
 public:
  SingleInstance(std::vector<std::string> args, SecondInstanceHandler handler)
      : args_(std::move(args)), handler_(std::move(handler)) {}

  std::string_view name() const override { return "single-instance"; }
  bool handle(std::string_view, Invocation&) override { return false; }

  void start(App& app) override {
    const std::string name = socket_name(app.app_local_data_dir());
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (hand_over(name, args_)) std::exit(0);
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length;
      sockaddr_un address = abstract_address(name, length);
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
        listener_ = std::make_unique<SecondLaunchListener>(fd, [app = &app, handler = handler_](LaunchMessage launch) {
          post_to_main([app, handler, launch = std::move(launch)] { handler(*app, launch.args, launch.cwd); });
        });
        return;
      }
      if (fd >= 0) ::close(fd);
      // Another copy is starting at this very moment: give it time to listen.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "single instance: cannot reach or become the running copy; going on alone\n");
  }

 private:
  std::vector<std::string> args_;
  SecondInstanceHandler handler_;
  std::unique_ptr<SecondLaunchListener> listener_;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(std::vector<std::string> args, SecondInstanceHandler handler) {
  return std::make_unique<SingleInstance>(std::move(args), std::move(handler));
}

}  // namespace shell
