#pragma once
// Both ends of the single-instance socket. The first copy's listener serves each connection on
// a thread of its own, so a silent or slow peer holds up no later launch; only peers of this user
// are heard, each within a read deadline and a size cap. Made and destroyed on one thread; the
// receiver runs on connection threads. A later launch hands its command line over only to a
// listener of this user: the socket's name can be taken by anyone on the machine.

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace shell {

// A later launch's command line and working folder.
struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
};

// {"args": [text…], "cwd": text} read with the nesting limit; args that are not text are
// dropped, a missing cwd is empty. Nullopt for anything else.
std::optional<LaunchMessage> decode_launch_message(std::string_view text);

// The user id of the process at the other end of a Unix socket (SO_PEERCRED).
std::optional<uid_t> socket_peer_uid(int fd);

struct LaunchListenerOptions {
  std::chrono::milliseconds read_deadline{2000};
  std::size_t max_message = 1 << 20;
  std::size_t max_connections = 16;  // more at once are closed unheard
  uid_t own_uid = ::getuid();
  std::function<std::optional<uid_t>(int fd)> peer_uid = socket_peer_uid;  // a seam for tests
};

using LaunchReceiver = std::function<void(LaunchMessage)>;

// How a later launch's hand-over went.
enum class HandOver {
  delivered,     // the running copy took the launch
  not_taken,     // no listener, or it did not take the launch in time
  foreign_peer,  // the listener is not this user's: nothing was sent
};

struct HandOverOptions {
  timeval answer_deadline{5, 0};  // for sending and for the running copy's answer
  uid_t own_uid = ::getuid();
  std::function<std::optional<uid_t>(int fd)> peer_uid = socket_peer_uid;  // a seam for tests
};

// Connects to the listener of the abstract socket `name` and, when it is this user's, sends it
// the launch. Calling thread; blocks at most about twice the answer deadline.
HandOver hand_over_launch(const std::string& name, const LaunchMessage& launch, const HandOverOptions& options = {});

// The address of an abstract socket of that name (the name is cut to fit).
sockaddr_un abstract_socket_address(const std::string& name, socklen_t& length);

class SecondLaunchListener {
 public:
  // Takes ownership of a listening socket and serves it until destroyed.
  SecondLaunchListener(int listen_fd, LaunchReceiver receiver, LaunchListenerOptions options = {});
  ~SecondLaunchListener();
  SecondLaunchListener(const SecondLaunchListener&) = delete;
  SecondLaunchListener& operator=(const SecondLaunchListener&) = delete;

 private:
  struct Shared;
  void accept_loop();
  static void serve(std::shared_ptr<Shared> shared, int fd);

  int listen_fd_;
  std::shared_ptr<Shared> shared_;
  std::thread acceptor_;
};

}  // namespace shell
