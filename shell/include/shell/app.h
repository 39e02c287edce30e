#pragma once
// The window shell: one window with one web view showing the program's embedded pages.
// It knows nothing of the program; the program registers state, plugins, the command
// handler and a setup hook, then runs the loop.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/plugin.h"
#include "shell/runtime.h"

namespace shell {

// Returns true when it took the call (answered now or later), false for an unknown name.
using CommandHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<void(App&)>;
// Told, on the main thread, why the page's web process ended and whether the page is loaded
// again (else the window shows a stop page until it closes).
using PageCrashHook = std::function<void(std::string_view reason, bool reloading)>;

// Any thread.
class MainWindow {
 public:
  explicit MainWindow(App& app) : app_(app) {}
  // Safe from any thread.
  void show();
  void focus();
  void unminimize();
  bool is_visible();

 private:
  App& app_;
};

// Built and run on the main thread; the members say which of them other threads may call.
class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  template <class T>
  T& state() {
    return *static_cast<T*>(states_.at(std::type_index(typeid(T))).get());
  }

  // Sends a named event with a JSON payload to every listener of the page; any thread.
  void emit(std::string_view event, const nlohmann::ordered_json& payload);

  Runtime& runtime() { return runtime_; }
  MainWindow& main_window() { return window_; }
  const AppContext& context() const { return context_; }
  // $XDG_DATA_HOME/<identifier>
  const std::string& app_local_data_dir() const { return app_local_data_; }

  // Hands the main thread to the event loop; returns when the window closes.
  int run();

  // The window and web view; main thread only.
  struct Native;
  Native& native() {
    SHELL_ASSERT_MAIN_THREAD();
    return *native_;
  }

 private:
  friend class Builder;
  App(AppContext context, std::unordered_map<std::type_index, std::shared_ptr<void>> states,
      std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler);

  void deliver(Invocation& call);

  AppContext context_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  Runtime runtime_;
  MainWindow window_{*this};
  std::string app_local_data_;
  std::unique_ptr<Native> native_;
};

class Builder {
 public:
  template <class T>
  Builder& manage(std::shared_ptr<T> value = std::make_shared<T>()) {
    states_[std::type_index(typeid(T))] = std::move(value);
    return *this;
  }
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& on_command(CommandHandler handler);
  Builder& on_setup(SetupHook hook);
  Builder& on_page_crash(PageCrashHook hook);

  // Creates the window, starts the plugins in order, then runs the setup hook.
  std::unique_ptr<App> build(AppContext context);

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  PageCrashHook page_crash_;
};

}  // namespace shell
