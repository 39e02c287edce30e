#pragma once
// How the web view paints its pages. Without a GPU the web view's GPU painting runs on a
// software rasterizer, which is several times slower than its CPU painting: with it the first
// frame of the page came 1.7 s after the window was shown, with CPU painting 0.65 s. Its
// compositor still draws every frame of the window on that rasterizer, spread over all CPUs:
// with four or more, scrolling keeps up with the screen (16-19 ms a frame, 38 ms without
// compositing); with two, the welcome page's running wave alone wanted 2.5 cores, a long
// document took 18 s instead of 11 and each key in a long note waited on it. With fewer than
// four CPUs and no GPU the pages are therefore painted straight into the window.
// Called on the main thread before GTK and the web view start (it sets the environment).

#include <string>

namespace shell {

// True when `dev_dri` (normally "/dev/dri") holds a render node this process may open.
bool has_gpu_render_node(const std::string& dev_dri);

struct PaintingMode {
  bool composite = true;  // false: the web view's hardware acceleration is turned off
};

// The CPUs this process may run on.
int usable_cpus();

// With fewer CPUs than this and no GPU, the web view does not composite.
inline constexpr int kCompositingCpus = 4;

// Asks the web view to paint on the CPU when there is no GPU render node, and then not to
// composite either on fewer than `kCompositingCpus` CPUs. A choice already made in the
// environment is left as it is.
PaintingMode choose_painting_mode(const std::string& dev_dri = "/dev/dri", int cpus = usable_cpus());

}  // namespace shell
