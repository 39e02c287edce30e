/*
 * Builds the GTK window and its web view, and carries calls and events between the page and the
 * program. Builder collects plugins and hooks, and build turns them into an App whose web view
 * sends the page's calls to App::deliver. That method passes permitted plugin calls to the plugins
 * and other names to the program's handler. Events go the other way: emit posts a script to the
 * main thread, which runs it in the page. The native objects are touched on the main thread, so
 * MainWindow's methods run directly there and post a task from elsewhere.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_native.h"
#include "asset_scope.h"
#include "bridge_script.h"
#include "caret_blink.h"
#include "data_dirs.h"
#include "embedded_server.h"
#include "local_files.h"
#include "painting_mode.h"
#include "web_view.h"

namespace shell {

namespace {

// Runs fn on the main thread and waits for its result.
template <class F>
auto on_main_and_wait(F fn) -> decltype(fn()) {
  // On the main thread, waiting for a posted task would block the very loop that has to run it, so
  // fn is called directly.
  if (on_main_thread()) return fn();
  // A packaged_task can only be moved, while Task is a std::function and needs a copyable closure,
  // hence the shared_ptr. The future also carries an exception from fn back to the caller.
  auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace

// ---- MainWindow ----

void MainWindow::show() {
  // The closure keeps the App and looks up the window when it runs, since a posted one runs after
  // this method may have returned. The App must outlive it.
  App* app = &app_;
  auto act = [app] {
    GtkWidget* w = app->native().window;
    if (!w) return;
    gtk_widget_show(w);
    gtk_window_present(GTK_WINDOW(w));
  };
  if (on_main_thread())
    act();
  else
    post_to_main(act);
}

// Raises the window first, then gives the view the keyboard focus, so that typing goes to the
// page.
void MainWindow::focus() {
  App* app = &app_;
  auto act = [app] {
    if (GtkWidget* w = app->native().window) {
      gtk_window_present(GTK_WINDOW(w));
      if (app->native().view) gtk_widget_grab_focus(GTK_WIDGET(app->native().view));
    }
  };
  if (on_main_thread())
    act();
  else
    post_to_main(act);
}

void MainWindow::unminimize() {
  App* app = &app_;
  auto act = [app] {
    if (GtkWidget* w = app->native().window) gtk_window_deiconify(GTK_WINDOW(w));
  };
  if (on_main_thread())
    act();
  else
    post_to_main(act);
}

// Unlike the methods above, this one needs an answer: off the main thread it blocks until the main
// loop has run the check, so the caller must hold no lock that the loop needs. Without a window it
// returns false.
bool MainWindow::is_visible() {
  App* app = &app_;
  return on_main_and_wait([app] {
    GtkWidget* w = app->native().window;
    return w != nullptr && gtk_widget_get_visible(w);
  });
}

// ---- App ----

App::App(AppContext context, std::unordered_map<std::type_index, std::shared_ptr<void>> states,
         std::vector<std::unique_ptr<Plugin>> plugins, CommandHandler handler)
    : context_(std::move(context)),
      states_(std::move(states)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      app_local_data_(app_local_data_dir_for(context_.package.identifier)),
      native_(std::make_unique<Native>()) {}

// Defined here because deleting native_ needs the complete Native type.
App::~App() = default;

void App::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // The text is built on the caller's thread, so payload need not outlive the call. Event "saved"
  // with payload 1 ends in deliver("saved",1). The leading && drops the event when the page has no
  // bridge, and invalid UTF-8 in the payload is replaced.
  std::string script = "window.__kovaBridge&&window.__kovaBridge.deliver(" + nlohmann::json(std::string(event)).dump() +
                       "," + payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + ")";
  App* app = this;
  post_to_main([app, script = std::move(script)] {
    if (app->native().web) app->native().web->run_script(script);
  });
}

void App::deliver(Invocation& call) {
  SHELL_ASSERT_MAIN_THREAD();
  const std::string& name = call.command();
  try {
    constexpr std::string_view plugin_prefix = "plugin:";
    // "plugin:store|get" leaves "store|get" here: bar is 5, the plugin is "store" and the command
    // "get". A name with the prefix but no bar is rejected as not found and never reaches
    // handler_.
    if (name.compare(0, plugin_prefix.size(), plugin_prefix) == 0) {
      std::string_view rest = std::string_view(name).substr(plugin_prefix.size());
      std::size_t bar = rest.find('|');
      if (bar != std::string_view::npos) {
        std::string_view plugin_name = rest.substr(0, bar);
        // The slash after the origin makes the comparison end at the origin's boundary, so an
        // address that merely begins with the same characters, such as one with a port added, does
        // not count as the app's. A view without a URI does not count either.
        const char* uri = native_->view ? webkit_web_view_get_uri(native_->view) : nullptr;
        const Caller caller{context_.window.label,
                            uri && std::string_view(uri).rfind(std::string(kAppOrigin) + "/", 0) == 0};
        // The permission check comes before the search, so no plugin sees a refused call.
        if (auto refused = refusal(context_.permissions, plugin_name, rest.substr(bar + 1), caller)) {
          call.reject(*refused);
          return;
        }
        // True means that the plugin has taken the call; after false the search goes on, and the
        // rejection below answers if nobody takes it.
        for (auto& plugin : plugins_) {
          if (plugin->name() == plugin_name && plugin->handle(rest.substr(bar + 1), call)) return;
        }
      }
    } else if (handler_ && handler_(call)) {
      return;
    }
    call.reject("Command " + name + " not found");
  } catch (const std::exception& e) {
    // An exception from a plugin or the handler becomes a rejection for the page instead of
    // unwinding into the web view's callback.
    std::fprintf(stderr, "command %s failed: %s\n", name.c_str(), e.what());
    call.reject(e.what());
  }
}

// Blocks until the window's "destroy" handler quits the loop.
int App::run() {
  SHELL_ASSERT_MAIN_THREAD();
  gtk_main();
  return 0;
}

// ---- Builder ----

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::on_command(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::on_setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_page_crash(PageCrashHook hook) {
  page_crash_ = std::move(hook);
  return *this;
}

// Moves the collected plugins, states, command handler and crash hook out of the Builder, so one
// Builder serves for one build.
std::unique_ptr<App> Builder::build(AppContext context) {
  const PaintingMode painting = choose_painting_mode();
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  remember_main_thread();

  std::unique_ptr<App> app(new App(std::move(context), std::move(states_), std::move(plugins_), std::move(handler_)));
  // The App stays at this heap address when the unique_ptr is returned, so the callbacks and
  // options below may keep raw and &ctx.
  App* raw = app.get();
  const AppContext& ctx = raw->context();
  App::Native& native = raw->native();

  native.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(native.window);
  gtk_widget_set_name(native.window, ctx.window.label.c_str());
  gtk_window_set_title(window, ctx.window.title.c_str());
  gtk_window_set_default_size(window, ctx.window.width, ctx.window.height);
  gtk_window_set_decorated(window, ctx.window.decorations);
  GdkGeometry hints{};
  hints.min_width = ctx.window.min_width;
  hints.min_height = ctx.window.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  g_signal_connect(native.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  WebViewOptions options;
  options.context = &ctx;
  options.data_dir = raw->app_local_data_dir() + "/webview";
  options.cache_dir = app_cache_dir_for(ctx.package.identifier);
  options.automation = [] {
    // Only the exact value "1" turns automation on.
    const char* v = std::getenv("KOVA_AUTOMATION");
    return v && std::string_view(v) == "1";
  }();
  options.on_call = [raw](Invocation& call) { raw->deliver(call); };
  options.app = raw;
  options.composite = painting.composite;
  options.on_page_crash = std::move(page_crash_);
  native.web = std::make_unique<WebView>(std::move(options));
  native.view = native.web->view();
  gtk_container_add(GTK_CONTAINER(native.window), GTK_WIDGET(native.view));
  gtk_widget_show(GTK_WIDGET(native.view));
  stop_caret_blink_when_idle(native.window, GTK_WIDGET(native.view));

  // Plugins start once the window and view exist, and the setup hook can rely on started plugins.
  // The page loads after both, so its first call finds them ready.
  for (auto& plugin : raw->plugins_) plugin->start(*raw);
  if (setup_) setup_(*raw);

  native.web->load_start_page();
  if (ctx.window.visible) raw->main_window().show();
  return app;
}

}  // namespace shell
