/*
 * Passes a later launch's command line to the running copy over an abstract Unix socket. The
 * sender checks the listener's user, writes one JSON text, shuts down its sending side and waits
 * for one byte. The listener accepts on one thread and serves each connection on a detached one,
 * which checks the user, reads to the end of sending, decodes, calls the receiver and only then
 * answers. These threads share the state in Shared, and the destructor waits until its active
 * count is zero.
 */
#include "second_launch_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "json/limited_json.h"

namespace shell {

// The receiver and the options are set before the accept thread starts and are not replaced
// afterwards, so they are read without the lock; the mutex guards active.
struct SecondLaunchListener::Shared {
  LaunchReceiver receiver;
  LaunchListenerOptions options;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t active = 0;
};

std::optional<LaunchMessage> decode_launch_message(std::string_view text) {
  const auto message = kova::parse_json_limited(text);
  if (!message || !message->is_object()) return std::nullopt;
  const auto args = message->find("args");
  if (args == message->end() || !args->is_array()) return std::nullopt;
  LaunchMessage launch;
  for (const auto& a : *args) {
    if (a.is_string()) launch.args.push_back(a.get<std::string>());
  }
  const auto cwd = message->find("cwd");
  // A cwd that is not text counts as missing and does not refuse the launch: {"args":[],"cwd":5}
  // gives an empty one.
  if (cwd != message->end() && cwd->is_string()) launch.cwd = cwd->get<std::string>();
  return launch;
}

std::optional<uid_t> socket_peer_uid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

sockaddr_un abstract_socket_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The first byte of sun_path stays zero, which marks an abstract name; of its 108 bytes at most
  // 106 hold the name.
  const std::size_t size = std::min(name.size(), sizeof address.sun_path - 2);
  std::memcpy(address.sun_path + 1, name.data(), size);
  // Every byte within the length belongs to an abstract name, so the unused tail is left out: a
  // 24-byte name gives 2 + 1 + 24 = 27.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
  return address;
}

namespace {

using Clock = std::chrono::steady_clock;

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A send that runs into the socket's timeout ends here too.
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The whole text up to the peer's end of sending, or nullopt past the deadline or the cap.
std::optional<std::string> read_message(int fd, Clock::time_point deadline, std::size_t cap) {
  std::string text;
  char buffer[4096];
  for (;;) {
    // The time left is counted to a fixed deadline, so a peer that sends a byte now and then gains
    // no extra time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > cap) return std::nullopt;
  }
}

}  // namespace

HandOver hand_over_launch(const std::string& name, const LaunchMessage& launch, const HandOverOptions& options) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return HandOver::not_taken;
  socklen_t length;
  sockaddr_un address = abstract_socket_address(name, length);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &options.answer_deadline, sizeof options.answer_deadline);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &options.answer_deadline, sizeof options.answer_deadline);
  HandOver outcome = HandOver::not_taken;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    const auto uid = options.peer_uid(fd);
    if (!uid || *uid != options.own_uid) {
      outcome = HandOver::foreign_peer;
    } else {
      nlohmann::json message{{"args", launch.args}, {"cwd", launch.cwd}};
      char ack = 0;
      // Invalid UTF-8 in an argument is replaced, where dump would otherwise throw. The shutdown
      // marks the end of the message; without it the listener would read on until its deadline.
      if (send_all(fd, message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) &&
          ::shutdown(fd, SHUT_WR) == 0 && ::recv(fd, &ack, 1, 0) == 1)
        outcome = HandOver::delivered;
    }
  }
  ::close(fd);
  return outcome;
}

SecondLaunchListener::SecondLaunchListener(int listen_fd, LaunchReceiver receiver, LaunchListenerOptions options)
    : listen_fd_(listen_fd), shared_(std::make_shared<Shared>()) {
  shared_->receiver = std::move(receiver);
  shared_->options = std::move(options);
  // Started last, since the thread uses shared_ at once.
  acceptor_ = std::thread(&SecondLaunchListener::accept_loop, this);
}

SecondLaunchListener::~SecondLaunchListener() {
  ::shutdown(listen_fd_, SHUT_RDWR);  // wakes the blocked accept
  // Joined before the close, so accept never runs on a descriptor number reused elsewhere; after
  // the join no further connection can be counted.
  acceptor_.join();
  ::close(listen_fd_);
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [&] { return shared_->active == 0; });  // each ends by its read deadline
}

void SecondLaunchListener::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // out of descriptors: wait, don't spin
        continue;
      }
      return;
    }
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->active >= shared_->options.max_connections) {
        ::close(fd);
        continue;
      }
      // Counted before the thread exists, so the destructor cannot miss a connection that is about
      // to be served.
      ++shared_->active;
    }
    std::thread(&SecondLaunchListener::serve, shared_, fd).detach();
  }
}

void SecondLaunchListener::serve(std::shared_ptr<Shared> shared, int fd) {
  const LaunchListenerOptions& options = shared->options;
  const auto uid = options.peer_uid(fd);
  if (uid && *uid == options.own_uid) {
    const auto text = read_message(fd, Clock::now() + options.read_deadline, options.max_message);
    if (auto launch = text ? decode_launch_message(*text) : std::nullopt) {
      shared->receiver(std::move(*launch));
      const char ack = 1;
      [[maybe_unused]] const ssize_t sent = ::send(fd, &ack, 1, MSG_NOSIGNAL);
    }
  }
  ::close(fd);
  // shared is this thread's own reference and outlives the lock, so the mutex stays valid even
  // when the listener is already gone.
  std::lock_guard lock(shared->mutex);
  --shared->active;
  shared->idle.notify_all();
}

}  // namespace shell
