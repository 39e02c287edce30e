/*
 * Keeps one running copy per data folder. At start it tries to hand its command line to a listener
 * under the folder's socket name and exits when that is delivered; otherwise it tries to bind the
 * name and become the listener itself. Launches that arrive later come in on connection threads
 * and are posted to the main thread for the handler. When neither way works, or another user holds
 * the name, this copy goes on alone.
 */
#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "second_launch_listener.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace shell {
namespace {

std::string socket_name(const std::string& data_dir) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: stable across processes and builds
  for (unsigned char c : data_dir) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  // Eight characters and 16 hex digits make 24 bytes, so abstract_socket_address never has to cut
  // the name.
  std::snprintf(name, sizeof name, "kova-md-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

LaunchMessage this_launch(const std::vector<std::string>& args) {
  char cwd[PATH_MAX];
  // When the working folder cannot be read, the launch carries an empty one.
  return {args, ::getcwd(cwd, sizeof cwd) ? cwd : ""};
}

class SingleInstance final : public Plugin {
 public:
  SingleInstance(std::vector<std::string> args, SecondInstanceHandler handler)
      : args_(std::move(args)), handler_(std::move(handler)) {}

  std::string_view name() const override { return "single-instance"; }
  bool handle(std::string_view, Invocation&) override { return false; }

  void start(App& app) override {
    const std::string name = socket_name(app.app_local_data_dir());
    // The bind settles a race between two starting copies: one gets the name, the other fails,
    // sleeps and hands over on its next try.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const HandOver handed = hand_over_launch(name, this_launch(args_));
      if (handed == HandOver::delivered) std::exit(0);
      if (handed == HandOver::foreign_peer) {
        // Someone else holds this data folder's name: the launch stays here, in a window of its own.
        std::fprintf(stderr, "single instance: the socket is held by another user; going on alone\n");
        return;
      }
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length;
      sockaddr_un address = abstract_socket_address(name, length);
      if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
        listener_ = std::make_unique<SecondLaunchListener>(fd, [app = &app, handler = handler_](LaunchMessage launch) {
          // Posting only queues the handler, so the later launch is answered before the handler
          // has run. app is a bare pointer and must still be there when it does.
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
