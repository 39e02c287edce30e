#pragma once
// The shell's own plugins, registered by the program in the order it chooses.

#include <memory>

#include "shell/plugin.h"

namespace shell::plugins {

// "window": the page's control of its own window.
std::unique_ptr<Plugin> window();

}  // namespace shell::plugins
