/*
 * Spawns a child on three pipes, then runs a single poll loop that feeds its input and collects
 * both outputs until all the parent's ends are closed, and finally reaps it for the exit code. A
 * descriptor of -1 means closed, and that value steers the loop, the poll set and the cleanup. An
 * I/O error during the loop closes the parent's ends, leaves the child to a background reaper and
 * returns a failure without the output gathered so far.
 */
#include "commands/library/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "commands/common/os_error.h"

extern char** environ;

namespace kova::library {
namespace {

struct Pipe {
  int read = -1, write = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Writes to a closed pipe raise SIGPIPE on the writing thread: keep it blocked while we
// write and swallow any that arrived, so the error comes back as EPIPE instead.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
  }
  ~SigpipeBlock() {
    const timespec zero{0, 0};
    sigset_t pending;
    sigpending(&pending);
    // The pending signal must be consumed before the old mask returns, or unblocking would deliver
    // it, which by default ends the process. The zero timeout keeps this from waiting. A caller
    // that already blocked SIGPIPE keeps its pending one.
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) sigtimedwait(&pipe_set_, nullptr, &zero);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_set_, old_;
};

bool make_pipe(Pipe& pipe) {
  int fds[2];
  // Close-on-exec keeps the parent's ends out of the child, while the dup2 copies lose the flag
  // and survive. A child holding the write end of its own input would never see it end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read = fds[0];
  pipe.write = fds[1];
  return true;
}

// Leaves the child to end by itself, reaped in the background.
void abandon(pid_t pid) {
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

ChildRun failed(ChildRun::Failure failure, int code) {
  ChildRun run;
  run.failure = failure;
  run.error = commands::os_error_text(code);
  return run;
}

}  // namespace

ChildRun run_child(const std::vector<std::string>& argv, const std::optional<std::string>& input) {
  Pipe in, out, err;
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
    // Saved first, because the closes below may change errno.
    const int code = errno;
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) close_fd(*fd);
    return failed(ChildRun::Failure::spawn, code);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copies of the child's ends; while it held a write end, reading that
  // output would never reach end of file.
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  if (spawned != 0) {
    close_fd(in.write);
    close_fd(out.read);
    close_fd(err.read);
    return failed(ChildRun::Failure::spawn, spawned);
  }

  ChildRun run;
  std::string_view pending = input ? std::string_view(*input) : std::string_view();
  // Empty input counts as none. Otherwise writes become non-blocking, so a full pipe gives a short
  // count or EAGAIN instead of stalling the reads.
  if (pending.empty())
    close_fd(in.write);
  else
    ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);

  SigpipeBlock sigpipe_blocked;
  char buffer[65536];
  while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    if (in.write >= 0) fds[count++] = {in.write, POLLOUT, 0};
    if (out.read >= 0) fds[count++] = {out.read, POLLIN, 0};
    if (err.read >= 0) fds[count++] = {err.read, POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      for (int* fd : {&in.write, &out.read, &err.read}) close_fd(*fd);
      abandon(pid);
      return failed(ChildRun::Failure::wait, code);
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Any event counts, not only the requested one: a hang-up arrives as POLLHUP, and the read
      // or write that follows tells how the pipe ended.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write) {
        const ssize_t n = ::write(in.write, pending.data(), pending.size());
        // If 65536 of 1048576 bytes are accepted, 983040 stay pending for the next round.
        if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
          if (errno == EPIPE) {
            pending = {};  // the child stopped reading; its answer still counts
          } else {
            const int code = errno;
            for (int* fd : {&in.write, &out.read, &err.read}) close_fd(*fd);
            abandon(pid);
            return failed(ChildRun::Failure::write_input, code);
          }
        }
        if (pending.empty()) close_fd(in.write);
        continue;
      }
      int& fd = fds[i].fd == out.read ? out.read : err.read;
      std::string& sink = fds[i].fd == out.read ? run.out : run.err;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        // End of file comes only when every holder of the write end has closed it, including any
        // process the child started.
        close_fd(fd);
      } else if (errno != EINTR && errno != EAGAIN) {
        const int code = errno;
        for (int* open : {&in.write, &out.read, &err.read}) close_fd(*open);
        abandon(pid);
        return failed(ChildRun::Failure::wait, code);
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return failed(ChildRun::Failure::wait, errno);
  }
  // `exit 3` gives 3; a child killed by a signal gives -1 while failure stays none.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kova::library
