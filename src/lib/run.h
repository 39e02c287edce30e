#pragma once

namespace kova {
// Starts the program and serves the window until it closes.
int run();
}  // namespace kova
