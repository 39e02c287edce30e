// On-screen response to input: the milliseconds from a key press or a wheel notch sent to the
// X server until the first pixels on the screen change, one line per sample.
//
//   input_latency [-n COUNT] [-q QUIET_MS] [-t TIMEOUT_MS] [-p X,Y] key KEYSYM...
//   input_latency [-n COUNT] [-q QUIET_MS] [-t TIMEOUT_MS] [-p X,Y] wheel
//   input_latency frames MS
//   input_latency rects MS
//
// With "frames" it sends nothing: it prints "ready", then, after MS milliseconds, how many times
// the screen changed meanwhile and the median and longest gap between two changes (a scroll's
// smoothness as shown, started by someone else). With "rects" it prints "ready", then each
// changed rectangle for MS milliseconds, one line each: the milliseconds since "ready", x, y,
// width and height (what repaints while nothing is asked of the window).
// Before each sample the screen must have been still for QUIET_MS (default 250). Keys are sent
// in turn from the list; wheel notches go down, up, down... so the page stays where it was. The
// pointer is moved to X,Y first (default 800,500), so the window under it has the keyboard on
// a display without a window manager. A sample without any change within TIMEOUT_MS (default
// 5000) prints "none". Nothing else may draw on the display meanwhile.

#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void usage(void) {
  fprintf(stderr,
          "usage: input_latency [-n COUNT] [-q QUIET_MS] [-t TIMEOUT_MS] [-p X,Y] key KEYSYM...\n"
          "       input_latency [-n COUNT] [-q QUIET_MS] [-t TIMEOUT_MS] [-p X,Y] wheel\n"
          "       input_latency frames MS\n"
          "       input_latency rects MS\n");
  exit(2);
}

struct screen {
  Display* display;
  Damage damage;
  int damage_base;
};

// Reads pending damage; returns whether there was any.
static int drain(struct screen* s) {
  int changed = 0;
  while (XPending(s->display)) {
    XEvent event;
    XNextEvent(s->display, &event);
    if (event.type == s->damage_base + XDamageNotify) changed = 1;
  }
  if (changed) XDamageSubtract(s->display, s->damage, None, None);
  return changed;
}

// Waits until `until` (now_ms) for a change; returns its time, or a negative number.
static double next_change(struct screen* s, double until) {
  struct pollfd pfd = {.fd = ConnectionNumber(s->display), .events = POLLIN};
  for (;;) {
    if (drain(s)) return now_ms();
    const double left = until - now_ms();
    if (left <= 0) return -1;
    poll(&pfd, 1, (int)left + 1);
  }
}

// Returns once nothing has changed for `quiet_ms`, or 0 when the screen kept changing for 60 s.
static int wait_quiet(struct screen* s, double quiet_ms) {
  const double give_up = now_ms() + 60e3;
  for (;;) {
    const double change = next_change(s, now_ms() + quiet_ms);
    if (change < 0) return 1;
    if (change > give_up) return 0;
  }
}

static int compare_doubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

// Watches the screen for `span_ms` and prints the changes' count, median gap and longest gap.
static int watch_frames(struct screen* s, double span_ms) {
  enum { kMaxChanges = 100000 };
  double* times = malloc(kMaxChanges * sizeof *times);
  int n = 0;
  printf("ready\n");
  fflush(stdout);
  const double end = now_ms() + span_ms;
  for (;;) {
    const double change = next_change(s, end);
    if (change < 0) break;
    if (n < kMaxChanges) times[n++] = change;
  }
  double* gaps = malloc((n > 1 ? n - 1 : 1) * sizeof *gaps);
  for (int k = 1; k < n; k++) gaps[k - 1] = times[k] - times[k - 1];
  qsort(gaps, n > 1 ? n - 1 : 0, sizeof *gaps, compare_doubles);
  if (n > 1)
    printf("%d %.1f %.1f\n", n, gaps[(n - 1) / 2], gaps[n - 2]);
  else
    printf("%d 0 0\n", n);
  free(gaps);
  free(times);
  return 0;
}

// Prints every changed rectangle of the screen for `span_ms`.
static int watch_rects(Display* display, int damage_base, double span_ms) {
  const Damage raw = XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
  XSync(display, False);
  struct pollfd pfd = {.fd = ConnectionNumber(display), .events = POLLIN};
  printf("ready\n");
  fflush(stdout);
  const double start = now_ms();
  const double end = start + span_ms;
  for (double left = span_ms; left > 0; left = end - now_ms()) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_base + XDamageNotify) continue;
      const XDamageNotifyEvent* notify = (const XDamageNotifyEvent*)&event;
      printf("%.1f %d %d %d %d\n", now_ms() - start, notify->area.x, notify->area.y, notify->area.width,
             notify->area.height);
    }
    poll(&pfd, 1, (int)left + 1);
  }
  XDamageDestroy(display, raw);
  return 0;
}

int main(int argc, char** argv) {
  int count = 20, x = 800, y = 500;
  double quiet_ms = 250, timeout_ms = 5000;
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (strcmp(argv[i], "-n") == 0)
      count = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "-q") == 0)
      quiet_ms = atof(argv[i + 1]);
    else if (strcmp(argv[i], "-t") == 0)
      timeout_ms = atof(argv[i + 1]);
    else if (strcmp(argv[i], "-p") == 0) {
      if (sscanf(argv[i + 1], "%d,%d", &x, &y) != 2) usage();
    } else
      usage();
  }
  if (i >= argc || count <= 0 || quiet_ms <= 0 || timeout_ms <= 0) usage();
  const int rects = strcmp(argv[i], "rects") == 0;
  const int frames = rects || strcmp(argv[i], "frames") == 0;
  if (frames && (i + 2 != argc || atof(argv[i + 1]) <= 0)) usage();
  const int wheel = strcmp(argv[i], "wheel") == 0;
  if (!frames && !wheel && (strcmp(argv[i], "key") != 0 || i + 1 >= argc)) usage();
  if (wheel && i + 1 != argc) usage();

  struct screen s = {.display = XOpenDisplay(NULL)};
  if (!s.display) {
    fprintf(stderr, "input_latency: cannot open X display \"%s\"\n", XDisplayName(NULL));
    return 1;
  }
  int event_base, error_base, major, minor, damage_error;
  if (!XTestQueryExtension(s.display, &event_base, &error_base, &major, &minor) ||
      !XDamageQueryExtension(s.display, &s.damage_base, &damage_error)) {
    fprintf(stderr, "input_latency: the X server lacks the XTEST or DAMAGE extension\n");
    return 1;
  }
  KeyCode* keys = NULL;
  const int key_count = wheel || frames ? 0 : argc - i - 1;
  if (!wheel && !frames) {
    keys = calloc((size_t)key_count, sizeof *keys);
    for (int k = 0; k < key_count; k++) {
      const KeySym sym = XStringToKeysym(argv[i + 1 + k]);
      keys[k] = sym == NoSymbol ? 0 : XKeysymToKeycode(s.display, sym);
      if (!keys[k]) {
        fprintf(stderr, "input_latency: no key for \"%s\"\n", argv[i + 1 + k]);
        return 2;
      }
    }
  }
  if (rects) return watch_rects(s.display, s.damage_base, atof(argv[i + 1]));
  // The root's damage covers every window drawn on the screen.
  s.damage = XDamageCreate(s.display, DefaultRootWindow(s.display), XDamageReportNonEmpty);
  if (frames) {
    XSync(s.display, False);
    drain(&s);
    return watch_frames(&s, atof(argv[i + 1]));
  }
  XTestFakeMotionEvent(s.display, -1, x, y, CurrentTime);
  XSync(s.display, False);

  for (int n = 0; n < count; n++) {
    if (!wait_quiet(&s, quiet_ms)) {
      fprintf(stderr, "input_latency: the screen never went still for %.0f ms\n", quiet_ms);
      return 1;
    }
    const double sent = now_ms();
    if (wheel) {
      const unsigned button = n % 2 ? 4 : 5;
      XTestFakeButtonEvent(s.display, button, True, CurrentTime);
      XTestFakeButtonEvent(s.display, button, False, CurrentTime);
    } else {
      XTestFakeKeyEvent(s.display, keys[n % key_count], True, CurrentTime);
      XTestFakeKeyEvent(s.display, keys[n % key_count], False, CurrentTime);
    }
    XFlush(s.display);
    const double changed = next_change(&s, sent + timeout_ms);
    if (changed < 0)
      printf("none\n");
    else
      printf("%.1f\n", changed - sent);
    fflush(stdout);
  }
  free(keys);
  XCloseDisplay(s.display);
  return 0;
}
