// The caret blink timeout: see caret_blink.h.

#include "caret_blink.h"

#include <climits>
#include <memory>
#include <utility>

namespace shell {

// Construction counts as input, so the countdown runs from the start.
CaretBlinkTimeout::CaretBlinkTimeout(int timeout_s, std::function<void(bool on)> set_blink, Clock clock)
    : timeout_s_(timeout_s), set_blink_(std::move(set_blink)), clock_(std::move(clock)) {
  input();
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
  // The armed callback holds this, so it must not fire after destruction.
  if (timer_) clock_.disarm(timer_);
}

// Each input restarts the countdown: with a timeout of 10, inputs at seconds 0 and 8 stop the
// blinking at about 18. set_blink_ is called only when the state changes.
void CaretBlinkTimeout::input() {
  if (!blinking_) {
    blinking_ = true;
    set_blink_(true);
  }
  if (timer_) clock_.disarm(timer_);
  timer_ = clock_.arm(timeout_s_, [this] {
    // The timer is spent once it fires; zero marks that nothing is armed, so a later input does
    // not disarm an old handle.
    timer_ = 0;
    blinking_ = false;
    set_blink_(false);
  });
}

namespace {

struct Armed {
  std::function<void()> fire;
};

// GLib owns the Armed object and deletes it through the destroy callback, whether the timer fires
// once or is removed early.
unsigned arm_glib(int seconds, std::function<void()> fire) {
  return g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(seconds),
      +[](gpointer data) -> gboolean {
        static_cast<Armed*>(data)->fire();
        return G_SOURCE_REMOVE;
      },
      new Armed{std::move(fire)}, +[](gpointer data) { delete static_cast<Armed*>(data); });
}

gboolean on_input(GtkWidget*, GdkEvent* event, gpointer self) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
    case GDK_FOCUS_CHANGE: static_cast<CaretBlinkTimeout*>(self)->input(); break;
    default: break;
  }
  // FALSE lets the event go on to its usual handlers.
  return FALSE;
}

}  // namespace

void stop_caret_blink_when_idle(GtkWidget* window, GtkWidget* view) {
  GtkSettings* settings = gtk_widget_get_settings(window);
  gboolean blink = FALSE;
  gint timeout = 0;
  g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-timeout", &timeout, nullptr);
  // Without blinking or a finite timeout there is nothing to stop.
  if (!blink || timeout <= 0 || timeout == INT_MAX) return;
  auto* timeout_state = new CaretBlinkTimeout(
      timeout, [settings](bool on) { g_object_set(settings, "gtk-cursor-blink", on ? TRUE : FALSE, nullptr); },
      {arm_glib, [](unsigned handle) { g_source_remove(handle); }});
  g_signal_connect(view, "event", G_CALLBACK(on_input), timeout_state);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_input), timeout_state);
  // The window owns the state; deleting it also disarms a running timer.
  g_object_set_data_full(
      G_OBJECT(window), "kova-caret-blink-timeout", timeout_state,
      +[](gpointer data) { delete static_cast<CaretBlinkTimeout*>(data); });
}

}  // namespace shell
