#pragma once
// How the web view paints its pages. Without a GPU the web view's GPU painting runs on a
// software rasterizer, which is several times slower than its CPU painting: with it the first
// frame of the page came 1.7 s after the window was shown, with CPU painting 0.65 s. Its
// compositor would still draw every frame of the window on that rasterizer, so without a GPU
// the pages are painted straight into the window instead, whatever the number of CPUs: measured
// on screen under Xvfb, a key in the source editor showed in 21 ms instead of 50-99, a wheel
// notch in 26 ms instead of 42-64, a smooth scroll kept its 16-17 ms frames (17-36 composited)
// and the welcome page's wave took half a core instead of 1.6-3.9 (2 and 8 CPUs alike).
// Called on the main thread before GTK and the web view start (it sets the environment).

#include <string>

namespace shell {

// True when `dev_dri` (normally "/dev/dri") holds a render node this process may open.
bool has_gpu_render_node(const std::string& dev_dri);

struct PaintingMode {
  bool composite = true;  // false: the web view's hardware acceleration is turned off
};

// Asks the web view to paint on the CPU, straight into the window, when there is no GPU render
// node. A choice already made in the environment is left as it is.
PaintingMode choose_painting_mode(const std::string& dev_dri = "/dev/dri");

}  // namespace shell
