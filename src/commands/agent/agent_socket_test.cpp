/*
 * Drives AgentSocket through real Unix sockets in temporary folders, with the test thread playing
 * the driver. Delivered lines arrive on the socket's reader threads and land in an Inbox, whose
 * condition variable lets the test wait for a given count before it looks. The cases cover line
 * splitting and reply routing, closed connections, the life of the socket file, and the refusal of
 * unsuitable folders and paths.
 */
#include "commands/agent/agent_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace kova {
namespace {

using namespace std::chrono_literals;

// What the socket delivered, for the test thread to wait on.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::uint64_t, std::string>> lines;

  // The callback keeps a pointer to this Inbox, so the Inbox must outlive the socket; the tests
  // declare it first, which destroys it last.
  AgentSocket::Deliver deliver() {
    return [this](std::uint64_t conn, std::string line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(conn, std::move(line));
      changed.notify_all();
    };
  }
  // The count is a minimum and covers everything since the start, not since the last wait. Lines
  // that came before the call count too, so an early notification is not lost.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] { return lines.size() >= count; });  // only a lost line takes this long
  }
};

// Gives -1 when nothing listens at the path; otherwise the caller owns the descriptor.
int connect_to(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A failed ASSERT returns from this helper alone; the calling test goes on and fails at its next
// wait.
void send_text(int fd, std::string_view text) {
  ASSERT_EQ(::send(fd, text.data(), text.size(), 0), ssize_t(text.size()));
}

// Reads byte by byte so that nothing after the line break is consumed; end of stream also ends the
// line, giving what came so far.
std::string read_line(int fd) {
  std::string out;
  char c;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') out += c;
  return out;
}

// On failure the error text is recorded first, then std::get throws bad_variant_access and ends
// the test.
std::unique_ptr<AgentSocket> open_or_die(const std::string& path, Inbox& inbox) {
  auto opened = AgentSocket::open(path, inbox.deliver());
  if (auto* problem = std::get_if<std::string>(&opened)) ADD_FAILURE() << *problem;
  return std::move(std::get<std::unique_ptr<AgentSocket>>(opened));
}

TEST(AgentSocket, EachLineArrivesWithItsConnectionAndTheReplyGoesBackToIt) {
  test_support::TempFolder dir;
  Inbox inbox;
  auto socket = open_or_die(dir / "agent.sock", inbox);
  struct stat info {};
  ASSERT_EQ(::stat(socket->path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const int a = connect_to(socket->path());
  const int b = connect_to(socket->path());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Two sends carry three lines: the first loses its carriage return, the blank one is skipped,
  // and the third is joined from both sends. Two deliveries are therefore expected.
  send_text(a, "kova.core.listCommands\r\n   \nkova.agent.key {\"key\":");
  send_text(a, "\"Escape\"}\n");
  // Waiting here before b writes fixes the order of the inbox; two readers running at once could
  // deliver in either order.
  ASSERT_TRUE(inbox.wait_for(2));
  send_text(b, "kova.ai.focus\n");
  ASSERT_TRUE(inbox.wait_for(3));
  {
    std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.lines[0].second, "kova.core.listCommands");
    EXPECT_EQ(inbox.lines[1].second, "kova.agent.key {\"key\":\"Escape\"}");
    EXPECT_EQ(inbox.lines[0].first, inbox.lines[1].first);
    EXPECT_NE(inbox.lines[2].first, inbox.lines[0].first);
    // Replying while holding the inbox mutex works because the socket calls deliver without
    // holding its own mutex.
    EXPECT_TRUE(socket->reply(inbox.lines[2].first, "executed kova.ai.focus"));
  }
  EXPECT_EQ(read_line(b), "executed kova.ai.focus");
  ::close(a);
  ::close(b);
}

TEST(AgentSocket, ReplyToAClosedConnectionIsRefused) {
  test_support::TempFolder dir;
  Inbox inbox;
  auto socket = open_or_die(dir / "agent.sock", inbox);
  const int a = connect_to(socket->path());
  send_text(a, "x\n");
  ASSERT_TRUE(inbox.wait_for(1));
  ::close(a);
  const std::uint64_t conn = inbox.lines[0].first;
  // The reader notices the close in its own time, so replies are retried for up to 100 rounds of
  // 10 ms, about a second, until one is refused.
  for (int i = 0; i < 100 && socket->reply(conn, "late"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(socket->reply(conn, "late"));
  // Numbers count up from 1 and this test makes one connection, so 999 was not handed out.
  EXPECT_FALSE(socket->reply(999, "nobody"));
}

TEST(AgentSocket, ClosingRemovesTheSocketFileAndAStaleOneIsReplaced) {
  test_support::TempFolder dir;
  Inbox inbox;
  const std::string path = dir / "agent.sock";
  { auto first = open_or_die(path, inbox); }
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  {
    // A socket file left behind by a crash.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Closing a bound descriptor leaves its file in place, and a plain bind to that path would
    // then fail with the address in use.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  auto second = open_or_die(path, inbox);
  EXPECT_GE(connect_to(path), 0);
}

TEST(AgentSocket, RefusesAFolderOthersCanEnterAndAPathThatIsNoSocket) {
  test_support::TempFolder dir;
  Inbox inbox;
  ASSERT_EQ(::mkdir((dir / "open").c_str(), 0777), 0);
  // mkdir's mode is cut by the umask, for example 0777 to 0755 under 022; chmod sets the full mode
  // whatever the umask.
  ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
  auto opened = AgentSocket::open(dir / "open/agent.sock", inbox.deliver());
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_NE(std::get<std::string>(opened).find("is open to other users"), std::string::npos);

  // The contents are read back below to show that the refusal left the file untouched.
  const std::string file = dir.write("agent.sock", "keep me");
  opened = AgentSocket::open(file, inbox.deliver());
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(test_support::read_file_bytes(file), "keep me");
}

TEST(AgentSocketPath, OnlyWhenEnabledAndInAPrivateRuntimeFolder) {
  test_support::TempFolder dir;
  // Not enabled gives the empty alternative, which start_agent_channel passes over silently;
  // enabled without a runtime folder gives an error text, which it logs.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(agent_socket_path(nullptr, dir.path().c_str())));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(agent_socket_path("yes", dir.path().c_str())));
  EXPECT_TRUE(std::holds_alternative<std::string>(agent_socket_path("1", nullptr)));
  auto where = agent_socket_path("1", dir.path().c_str());
  ASSERT_TRUE((std::holds_alternative<std::pair<std::string, std::string>>(where)));
  const auto& [folder, path] = std::get<std::pair<std::string, std::string>>(where);
  EXPECT_EQ(path, dir / "kova-md/agent.sock");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kova
