// Runs a command and prints the milliseconds from just before its exec until
// the first top-level window is mapped on the X display, then ends the command.
//
//   wait_mapped [-t SECONDS] [-s QUIET_MS] COMMAND [ARG...]
//   wait_mapped [-t SECONDS] -w
//
// With -s it goes on after the map until nothing on the screen has changed for QUIET_MS, and
// prints a second figure: the milliseconds from exec to the last change before that quiet (the
// finished first screen). A web view's overlay scrollbar fading out is not counted: WebKitGTK
// animates it for about 3 s, starting 1-2 s after a page's size last changed (a bare window with
// a page that scrolls alike), in a strip at most 24 px wide and many times as tall.
// With -w it runs nothing: it prints "listening" once it listens, then the wall-clock time of
// the next top-level map in milliseconds since the epoch, for a bench that starts the program
// some other way.
// The start time is taken by the child itself right before exec and handed
// back through shared memory, so fork and set-up costs of this tool do not count.
// The command's standard output goes to standard error: ours carries the figure.
// KOVA_BENCH_DAMAGE_LOG names a file that gets every counted change after the map, one a line:
// milliseconds from exec, then the rectangle (x y width height), to see what changes when.
// Only one program should map windows on the display while it measures.

#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Ends the child's whole process group (the web view's helper processes too).
static void stop_child(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 50; i++) {
    if (waitpid(pid, NULL, WNOHANG) == pid) return;
    usleep(20 * 1000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, 0);
}

static void usage(void) {
  fprintf(stderr, "usage: wait_mapped [-t SECONDS] [-s QUIET_MS] COMMAND [ARG...]\n       wait_mapped [-t SECONDS] -w\n");
  exit(2);
}

static double epoch_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

enum wait_result { MAPPED, TIMED_OUT, CHILD_ENDED };

// Waits for the next top-level map on `display`, which already listens, until `deadline`
// (now_ms); with a `child`, also for that child ending first (its status in `child_status`).
static enum wait_result wait_for_map(Display *display, double deadline, pid_t child, int *child_status) {
  struct pollfd pfd = {.fd = ConnectionNumber(display), .events = POLLIN};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      // Popups (override-redirect) are not the program's window.
      if (event.type == MapNotify && !event.xmap.override_redirect) return MAPPED;
    }
    if (child > 0 && waitpid(child, child_status, WNOHANG) == child) return CHILD_ENDED;
    double left = deadline - now_ms();
    if (left <= 0) return TIMED_OUT;
    // Wake at least every 100 ms to notice a child that died.
    poll(&pfd, 1, left < 100 ? (int)left + 1 : 100);
  }
}

// Whether a damaged area is an overlay scrollbar's strip (see the top of this file).
static int is_scrollbar_strip(const XRectangle *area) {
  return area->width <= 24 && area->height >= 10 * area->width;
}

// Waits until no part of the screen has changed for `quiet_ms`, until `deadline`; returns the
// time (now_ms) of the last change, or a negative number when the screen never went quiet.
// `damage_base` is the display's damage event base; damage is already reported, a rectangle
// an event.
// Each counted change goes to `log` (when not NULL) with its time from `since`.
static double wait_for_quiet(Display *display, int damage_base, double quiet_ms, double deadline, FILE *log,
                             double since) {
  struct pollfd pfd = {.fd = ConnectionNumber(display), .events = POLLIN};
  double last_change = now_ms();
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_base + XDamageNotify) continue;
      const XRectangle *area = &((XDamageNotifyEvent *)&event)->area;
      if (is_scrollbar_strip(area)) continue;
      last_change = now_ms();
      if (log) fprintf(log, "%.1f %d %d %d %d\n", last_change - since, area->x, area->y, area->width, area->height);
    }
    const double now = now_ms();
    if (now - last_change >= quiet_ms) return last_change;
    if (now >= deadline) return -1;
    double wake = last_change + quiet_ms - now;
    if (deadline - now < wake) wake = deadline - now;
    poll(&pfd, 1, (int)wake + 1);
  }
}

// Prints the wall-clock time of the next top-level map on `display`, which already listens.
static int watch_only(Display *display, double timeout_s) {
  printf("listening\n");
  fflush(stdout);
  if (wait_for_map(display, now_ms() + timeout_s * 1e3, 0, NULL) != MAPPED) {
    fprintf(stderr, "wait_mapped: no window mapped within %.0f s\n", timeout_s);
    return 1;
  }
  printf("%.1f\n", epoch_ms());
  fflush(stdout);
  XCloseDisplay(display);
  return 0;
}

int main(int argc, char **argv) {
  double timeout_s = 30;
  int first = 1;
  if (first < argc && strcmp(argv[first], "-t") == 0) {
    if (first + 1 >= argc) usage();
    timeout_s = atof(argv[first + 1]);
    if (timeout_s <= 0) usage();
    first += 2;
  }
  double quiet_ms = 0;
  if (first < argc && strcmp(argv[first], "-s") == 0) {
    if (first + 1 >= argc) usage();
    quiet_ms = atof(argv[first + 1]);
    if (quiet_ms <= 0) usage();
    first += 2;
  }
  const int watch = first < argc && strcmp(argv[first], "-w") == 0;
  if (watch && first + 1 != argc) usage();
  if (first >= argc) usage();

  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wait_mapped: cannot open X display \"%s\"\n", XDisplayName(NULL));
    return 1;
  }
  // Listen before the child exists so that no map can be missed.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  int damage_base = 0, damage_error = 0;
  if (quiet_ms > 0) {
    if (!XDamageQueryExtension(display, &damage_base, &damage_error)) {
      fprintf(stderr, "wait_mapped: the X server has no DAMAGE extension\n");
      return 1;
    }
    // The root's damage covers every window drawn on the screen.
    XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  }
  XSync(display, False);
  if (watch) return watch_only(display, timeout_s);

  double *exec_at = mmap(NULL, sizeof *exec_at, PROT_READ | PROT_WRITE,
                         MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (exec_at == MAP_FAILED) {
    perror("wait_mapped: mmap");
    return 1;
  }
  *exec_at = 0;

  pid_t pid = fork();
  if (pid < 0) {
    perror("wait_mapped: fork");
    return 1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    close(ConnectionNumber(display));
    dup2(STDERR_FILENO, STDOUT_FILENO);
    *exec_at = now_ms();
    execvp(argv[first], argv + first);
    fprintf(stderr, "wait_mapped: cannot run %s: %s\n", argv[first], strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group exists whichever runs first

  int status = 0;
  switch (wait_for_map(display, now_ms() + timeout_s * 1e3, pid, &status)) {
    case MAPPED: {
      double mapped_at = now_ms();
      if (quiet_ms > 0) {
        const char *log_path = getenv("KOVA_BENCH_DAMAGE_LOG");
        FILE *log = log_path && *log_path ? fopen(log_path, "w") : NULL;
        const double settled_at =
            wait_for_quiet(display, damage_base, quiet_ms, now_ms() + timeout_s * 1e3, log, *exec_at);
        if (log) fclose(log);
        if (settled_at < 0) {
          fprintf(stderr, "wait_mapped: the screen still changed after %.0f s\n", timeout_s);
          stop_child(pid);
          return 1;
        }
        printf("%.1f %.1f\n", mapped_at - *exec_at, settled_at - *exec_at);
      } else {
        printf("%.1f\n", mapped_at - *exec_at);
      }
      fflush(stdout);
      stop_child(pid);
      XCloseDisplay(display);
      return 0;
    }
    case CHILD_ENDED:
      fprintf(stderr, "wait_mapped: %s ended before mapping a window (status %d)\n",
              argv[first], WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
      return 1;
    case TIMED_OUT:
      break;
  }
  fprintf(stderr, "wait_mapped: no window mapped within %.0f s\n", timeout_s);
  stop_child(pid);
  return 1;
}
