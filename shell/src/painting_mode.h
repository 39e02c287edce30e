#pragma once
// How the web view paints its pages. Without a GPU the web view's GPU painting runs on a
// software rasterizer, which is several times slower than its CPU painting: with it the first
// frame of the page came 1.7 s after the window was shown, with CPU painting 0.65 s. Its
// compositor still drew every frame of the window on that rasterizer: the welcome page's
// running wave kept 2.5 cores busy, and each key in a long note waited on it. Without a GPU the
// pages are therefore painted straight into the window, without compositing.
// Called on the main thread before GTK and the web view start (it sets the environment).

#include <string>

namespace shell {

// True when `dev_dri` (normally "/dev/dri") holds a render node this process may open.
bool has_gpu_render_node(const std::string& dev_dri);

struct PaintingMode {
  bool composite = true;  // false: the web view's hardware acceleration is turned off
};

// Asks the web view to paint on the CPU, without compositing, when there is no GPU render node.
// A choice already made in the environment is left as it is.
PaintingMode choose_painting_mode(const std::string& dev_dri = "/dev/dri");

}  // namespace shell
