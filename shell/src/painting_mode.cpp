/*
 * Looks for a GPU device file this process can open and, when there is none, sets an environment
 * variable and returns a mode without compositing. That variable is also read as the caller's own
 * choice, so a second call after such a result returns the default mode: keep the first result.
 */
#include "painting_mode.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include <glib.h>

namespace shell {
namespace {

constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_gpu_render_node(const std::string& dev_dri) {
  DIR* dir = ::opendir(dev_dri.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Existing is not enough: a node lacking read or write permission is passed over and the
    // search goes on.
    if (name.starts_with("renderD") && ::access((dev_dri + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

PaintingMode choose_painting_mode(const std::string& dev_dri) {
  // Only the variable's presence counts, so even "0" ends the choice here.
  if (std::getenv(kCpuPaintingVariable)) return {};
  if (has_gpu_render_node(dev_dri)) return {};
  g_debug("no GPU render node in %s: the web view paints on the CPU, without compositing", dev_dri.c_str());
  ::setenv(kCpuPaintingVariable, "1", 0);
  return {.composite = false};
}

}  // namespace shell
