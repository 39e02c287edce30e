#pragma once
// The desktop's caret blink timeout for the web view's own caret. The desktop's fields stop
// blinking, the caret shown, some seconds after the last key or click (the setting
// "gtk-cursor-blink-timeout"); the web view's caret reads only "gtk-cursor-blink" and blinks
// for as long as it has the focus, each blink redrawing the window (on a software rasterizer a
// sixth of a core with a note open for editing and nothing typed). So the blink is turned off
// here once that timeout has passed without input, and on again at the next key or click.
// Main thread only.

#include <gtk/gtk.h>

#include <functional>

namespace shell {

// When the blink runs: on at input, off once `timeout_s` have passed without any.
class CaretBlinkTimeout {
 public:
  // `set_blink(on)` sets the blink; `arm(seconds, fire)` calls `fire` once after `seconds` and
  // returns a handle, which `disarm` cancels before that.
  struct Clock {
    std::function<unsigned(int seconds, std::function<void()> fire)> arm;
    std::function<void(unsigned handle)> disarm;
  };
  CaretBlinkTimeout(int timeout_s, std::function<void(bool on)> set_blink, Clock clock);
  ~CaretBlinkTimeout();
  CaretBlinkTimeout(const CaretBlinkTimeout&) = delete;
  CaretBlinkTimeout& operator=(const CaretBlinkTimeout&) = delete;

  // A key, a click or the focus gained: the caret blinks again for `timeout_s`.
  void input();
  bool blinking() const { return blinking_; }

 private:
  int timeout_s_;
  std::function<void(bool)> set_blink_;
  Clock clock_;
  unsigned timer_ = 0;
  bool blinking_ = true;
};

// Applies the timeout to `view` in `window`, from the desktop's own settings; does nothing when
// the desktop does not blink the caret or sets no timeout. Lives as long as the window.
void stop_caret_blink_when_idle(GtkWidget* window, GtkWidget* view);

}  // namespace shell
