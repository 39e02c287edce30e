/*
 * Drives both ends of the launch hand-over through real abstract sockets. Against the listener,
 * RawPeer writes bytes by hand and reads the answer, while Received collects what the receiver was
 * given; against the sender, a bare listener records what arrives. The peer_uid option plays a
 * second user, and one test forks a process that really runs as one. Since the answer follows the
 * receiver's return, a test that has seen it can check the collected launches at once.
 */
#include "second_launch_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;

// Abstract names are visible to other processes, so the process id keeps parallel runs apart and
// the counter keeps the tests of one run apart.
std::string unique_name() {
  static std::atomic<int> counter{0};
  return "kova-md-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The socket already listens on return, so a peer can connect before anything accepts. The
// descriptor is the caller's to close or to give to a listener.
int listen_abstract(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length;
  sockaddr_un address = abstract_socket_address(name, length);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(::listen(fd, 8), 0);
  return fd;
}

// A later launch written by hand: raw bytes in, the one answer byte (or none) out.
class RawPeer {
 public:
  explicit RawPeer(const std::string& name) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    socklen_t length;
    sockaddr_un address = abstract_socket_address(name, length);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
  }
  ~RawPeer() { ::close(fd_); }
  void send_and_finish(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      // The listener may close before it has read everything, as with an oversized text; the rest
      // is then dropped and the answer shows the outcome.
      if (n <= 0) break;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd_, SHUT_WR);
  }
  // The answer byte; empty when the listener closed without one, nullopt when nothing came in time
  // (by default a limit only a hang reaches: on a loaded machine an answer can take seconds).
  std::optional<std::string> answer(std::chrono::milliseconds within = 60s) {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(within.count())) != 1) return std::nullopt;
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    // A closed connection also ends the poll: recv then gives 0, or an error when the listener
    // closed with bytes unread, and both become the empty string.
    return n == 1 ? std::string(1, byte) : std::string();
  }

 private:
  int fd_;
};

// The receiver holds this object's address, so the tests declare it ahead of the listener, which
// is then destroyed first.
struct Received {
  std::mutex mutex;
  std::vector<LaunchMessage> launches;
  LaunchReceiver receiver() {
    return [this](LaunchMessage m) {
      std::lock_guard lock(mutex);
      launches.push_back(std::move(m));
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return launches.size();
  }
};

TEST(SecondLaunchListener, TakesALaunchFromThisUser) {
  const std::string name = unique_name();
  Received received;
  SecondLaunchListener listener(listen_abstract(name), received.receiver());
  RawPeer peer(name);
  // The 7 is there to be dropped: it is not text, yet the launch around it is still taken.
  peer.send_and_finish(R"({"args":["kova-md","notes/a.md",7],"cwd":"/home/u"})");
  EXPECT_EQ(peer.answer(), std::string(1, '\1'));
  ASSERT_EQ(received.count(), 1u);
  EXPECT_EQ(received.launches[0].args, (std::vector<std::string>{"kova-md", "notes/a.md"}));
  EXPECT_EQ(received.launches[0].cwd, "/home/u");
}

TEST(SecondLaunchListener, RefusedMessagesGetNoAnswerAndReachNoOne) {
  const struct {
    const char* name;
    std::string bytes;
    bool other_user;
  } cases[] = {
      {"another user", R"({"args":["kova-md","a.md"],"cwd":"/"})", true},
      {"deeply nested args", R"({"args":)" + std::string(300'000, '[') + std::string(300'000, ']') + "}", false},
      {"over the size cap", R"({"args":[")" + std::string(2000, 'a') + R"("]})", false},
      {"not an object", R"(["kova-md"])", false},
      {"args not a list", R"({"args":"a.md"})", false},
      {"nothing at all", "", false},
  };
  for (const auto& c : cases) {
    const std::string name = unique_name();
    Received received;
    LaunchListenerOptions options;
    // The nested text is 8 + 600,000 + 1 = 600,009 bytes under a cap of 601,009, so only the
    // decoder can refuse it. The long argument makes 2,013 bytes and runs over the plain cap of
    // 1,000.
    options.max_message = 1000 + (c.bytes.size() > 100'000 ? c.bytes.size() : 0);  // the deep text fits the cap
    // The listener compares this made-up id with its own and closes without reading.
    if (c.other_user) options.peer_uid = [](int) { return std::optional<uid_t>(::getuid() + 1); };
    SecondLaunchListener listener(listen_abstract(name), received.receiver(), options);
    RawPeer peer(name);
    peer.send_and_finish(c.bytes);
    // An empty string means the connection was closed; nullopt would mean the peer was left
    // waiting.
    EXPECT_EQ(peer.answer(), std::string()) << c.name;
    EXPECT_EQ(received.count(), 0u) << c.name;
  }
}

TEST(SecondLaunchListener, ASilentPeerHoldsUpNoLaterLaunch) {
  const std::string name = unique_name();
  Received received;
  LaunchListenerOptions options;
  options.read_deadline = 10min;  // the silent peer is still being waited for throughout
  SecondLaunchListener listener(listen_abstract(name), received.receiver(), options);
  // Declared after the listener and so closed before it: the listener's destructor then sees the
  // end of sending at once and does not sit out the ten minutes.
  RawPeer silent(name);
  RawPeer later(name);
  later.send_and_finish(R"({"args":["kova-md"],"cwd":"/"})");
  EXPECT_EQ(later.answer(), std::string(1, '\1'));
  EXPECT_EQ(silent.answer(0ms), std::nullopt) << "the silent peer is neither answered nor dropped yet";
  EXPECT_EQ(received.count(), 1u);
}

TEST(SecondLaunchListener, ASilentPeerIsDroppedAtTheReadDeadline) {
  const std::string name = unique_name();
  Received received;
  LaunchListenerOptions options;
  options.read_deadline = 100ms;
  SecondLaunchListener listener(listen_abstract(name), received.receiver(), options);
  RawPeer silent(name);
  // The peer neither sends nor shuts down, so nothing but the deadline can end this connection.
  EXPECT_EQ(silent.answer(), std::string());
  EXPECT_EQ(received.count(), 0u);
}

// Everything one connection to a bare listener sends, until it closes its side.
std::string bytes_of_one_connection(int listen_fd) {
  // Reading has no deadline of its own: it ends when the other side closes, and a failed accept
  // gives an empty text.
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while (fd >= 0 && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  if (fd >= 0) ::close(fd);
  return bytes;
}

TEST(HandOverLaunch, ReachesAListenerOfThisUser) {
  const std::string name = unique_name();
  Received received;
  SecondLaunchListener listener(listen_abstract(name), received.receiver());
  EXPECT_EQ(hand_over_launch(name, {{"kova-md", "b.md"}, "/work"}), HandOver::delivered);
  ASSERT_EQ(received.count(), 1u);
  EXPECT_EQ(received.launches[0].args, (std::vector<std::string>{"kova-md", "b.md"}));
  EXPECT_EQ(received.launches[0].cwd, "/work");
  // Nobody listens under a fresh name, so the connect itself fails.
  EXPECT_EQ(hand_over_launch(unique_name(), {{"kova-md"}, "/"}), HandOver::not_taken);
}

TEST(HandOverLaunch, SendsNothingToAListenerOfAnotherUser) {
  const std::string name = unique_name();
  const int listen_fd = listen_abstract(name);
  // The accept and the read block, so they run on another thread while this one hands over.
  auto heard = std::async(std::launch::async, [listen_fd] { return bytes_of_one_connection(listen_fd); });
  HandOverOptions options;
  options.peer_uid = [](int) { return std::optional<uid_t>(::getuid() + 1); };
  EXPECT_EQ(hand_over_launch(name, {{"kova-md", "secret/plan.md"}, "/home/u"}, options), HandOver::foreign_peer);
  EXPECT_EQ(heard.get(), "");
  ::close(listen_fd);
}

// The same with a real second user, where this test may become one (as root).
TEST(HandOverLaunch, SendsNothingToASquatterRunningAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  const std::string name = unique_name();
  // The child writes to ready once it listens and to report how many bytes it heard.
  int ready[2], report[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The group is given up before the user, because a process that is no longer root may not change
  // its group. The child leaves by _exit, so it runs none of the test program's exit handlers.
  if (child == 0) {
    // The squatter: nobody's listener on this data folder's name.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // Made after the change of user, so the credentials the parent reads from the socket are those
    // of the new user.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length;
    sockaddr_un address = abstract_socket_address(name, length);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) ::_exit(3);
    const char go = 1;
    if (::write(ready[1], &go, 1) != 1) ::_exit(4);
    const std::string bytes = bytes_of_one_connection(fd);
    const std::size_t size = bytes.size();
    ::_exit(::write(report[1], &size, sizeof size) == sizeof size ? 0 : 5);
  }
  ::close(ready[1]);
  ::close(report[1]);
  // With the parent's write ends closed, a child that dies early makes this read return 0 and the
  // test fails instead of hanging.
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1) << "the squatter did not start";
  EXPECT_EQ(hand_over_launch(name, {{"kova-md", "secret/plan.md"}, "/home/u"}), HandOver::foreign_peer);
  // Starts at a value other than 0, so a failed read cannot pass for "no bytes heard".
  std::size_t size = 99;
  EXPECT_EQ(::read(report[0], &size, sizeof size), static_cast<ssize_t>(sizeof size));
  EXPECT_EQ(size, 0u);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit codes 2 to 5 tell which step of the child failed: changing user, listening, signalling or
  // reporting.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(ready[0]);
  ::close(report[0]);
}

TEST(SocketPeerUid, IsThisUserForAPairOfSockets) {
  int pair[2];
  // One process makes both ends, so the peer's id has to be its own.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(socket_peer_uid(pair[0]), ::getuid());
  ::close(pair[0]);
  ::close(pair[1]);
}

}  // namespace
}  // namespace shell
