#pragma once
namespace shell {
class App;
}

#include <chrono>
#include <functional>

namespace kova {

// After `delay`, shows a window that is still hidden and logs that it had to.
void window_failsafe(const std::function<bool()>& is_visible, const std::function<void()>& show,
                     std::chrono::milliseconds delay);

// Runs once the shell is built: session marker, window failsafe, progress sink,
// the kova: scheme for this user, the launch document.
void setup_app(shell::App& app);
}  // namespace kova
