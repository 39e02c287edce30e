// The shell's core groups: app, event, webview, path, and the granted groups that have no
// counterpart in this shell. The window plugin lives in window_plugin.cpp.

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <glib.h>

#include "app_native.h"
#include "data_dirs.h"
#include "plugins/base_dirs.h"
#include "plugins/bundle_kind.h"
#include "plugins/events.h"
#include "plugins/path_rules.h"
#include "plugins/support.h"
#include "plugins/window_plugin.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

constexpr const char* kShellVersion = "1.0.0";

class AppPlugin final : public TablePlugin {
 public:
  AppPlugin() : TablePlugin("app") {
    // {} -> text
    on("name", [](Invocation& call, const Args&) { call.resolve(call.app().context().package.product_name); });
    on("version", [](Invocation& call, const Args&) { call.resolve(call.app().context().package.version); });
    on("identifier", [](Invocation& call, const Args&) { call.resolve(call.app().context().package.identifier); });
    on_sync("shell_version", [](const Args&) { return json(kShellVersion); });
    // {} -> "appimage" | "deb" | null
    on_sync("bundle_type", [](const Args&) {
      auto kind = bundle_kind();
      return kind ? json(*kind) : json(nullptr);
    });
    // {} -> false: the program has its one window
    on_sync("supports_multiple_windows", [](const Args&) { return json(false); });
    // {event} -> listener id. The desktop has no application-level events (such as a
    // back button), so nothing is ever sent to these listeners.
    on_sync("register_listener", [this](const Args& args) { return json(listeners_.add(args.string("event"))); });
    // {event, id} -> null
    on_sync("remove_listener", [this](const Args& args) {
      listeners_.remove(args.string("event"), static_cast<int>(args.integer("id")));
      return json(nullptr);
    });
  }

 private:
  EventListeners listeners_;
};

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  }
  return true;
}

class EventPlugin final : public TablePlugin {
 public:
  explicit EventPlugin(std::shared_ptr<EventListeners> listeners)
      : TablePlugin("event"), listeners_(std::move(listeners)) {
    // {event} -> event id. Delivery goes through the page's bridge; the record tells the
    // shell who listens (a close request waits for its listener).
    on_sync("listen", [this](const Args& args) { return json(listeners_->add(event_name(args))); });
    // {event, eventId} -> null
    on_sync("unlisten", [this](const Args& args) {
      listeners_->remove(event_name(args), static_cast<int>(args.integer("eventId")));
      return json(nullptr);
    });
    // {event, payload?} -> null: sent to every listener of the page
    on("emit", [this](Invocation& call, const Args& args) {
      call.app().emit(event_name(args), payload(args));
      call.resolve(nullptr);
    });
    // {target: "main" | {label}, event, payload?} -> null; other targets have no window
    on("emit_to", [this](Invocation& call, const Args& args) {
      const json* target = args.find("target");
      std::string label = !target               ? "main"
                          : target->is_string() ? target->get<std::string>()
                          : target->is_object() ? target->value("label", std::string("main"))
                                                : std::string();
      if (label == call.app().context().window.label) call.app().emit(event_name(args), payload(args));
      call.resolve(nullptr);
    });
  }

  void start(App& app) override {
    // A new page starts with no listeners; stale records would hold up the window's close.
    g_signal_connect(app.native().view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<EventPlugin*>(self)->listeners_->clear();
                     }),
                     this);
  }

 private:
  static std::string event_name(const Args& args) {
    std::string name = args.string("event");
    if (!valid_event_name(name)) {
      args.fail("event", "event names may hold only letters, digits, '-', '/', ':' and '_'");
    }
    return name;
  }
  static json payload(const Args& args) {
    const json* p = args.find("payload");
    return p ? *p : json(nullptr);
  }

  std::shared_ptr<EventListeners> listeners_;
};

class WebviewPlugin final : public TablePlugin {
 public:
  WebviewPlugin() : TablePlugin("webview") {
    // {} -> [{label, windowLabel}]
    on("get_all_webviews", [](Invocation& call, const Args&) {
      const std::string& label = call.app().context().window.label;
      call.resolve(json::array({{{"label", label}, {"windowLabel", label}}}));
    });
    // {label?} -> {x, y}: the view fills its window
    on_sync("webview_position", [](const Args&) { return json{{"x", 0}, {"y", 0}}; });
    // {label?} -> {width, height} in physical pixels
    on("webview_size", [](Invocation& call, const Args&) {
      GtkWidget* view = GTK_WIDGET(call.app().native().view);
      int scale = gtk_widget_get_scale_factor(view);
      call.resolve({{"width", gtk_widget_get_allocated_width(view) * scale},
                    {"height", gtk_widget_get_allocated_height(view) * scale}});
    });
    // {on} -> null: without a GPU, composite while the page is too long to paint directly
    on("set_compositing", [](Invocation& call, const Args& args) {
      if (WebView* web = call.app().native().web.get()) web->set_compositing(args.boolean("on", false));
      call.resolve(nullptr);
    });
    // {} -> true once the page's process has collected its script heap and handed free memory
    // back to the system; false when it cannot be asked (its extension is not beside the program)
    on("release_memory", [](Invocation& call, const Args&) {
      WebView* web = call.app().native().web.get();
      if (!web) return call.resolve(false);
      web->release_memory([call](bool released) { call.resolve(released); });
    });
    // {label?} -> null; the inspector exists only in debug builds
    on("internal_toggle_devtools", [](Invocation& call, const Args&) {
#ifdef NDEBUG
      (void)call;
      throw std::runtime_error("the developer tools are available only in debug builds");
#else
      WebKitWebView* view = call.app().native().view;
      g_object_set(webkit_web_view_get_settings(view), "enable-developer-extras", TRUE, nullptr);
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
      if (webkit_web_inspector_get_web_view(inspector)) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
      call.resolve(nullptr);
#endif
    });
  }
};

std::string current_dir() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : home_dir();
}

class PathPlugin final : public TablePlugin {
 public:
  PathPlugin() : TablePlugin("path") {
    // {directory: number | name, path?} -> absolute path text
    on("resolve_directory", [](Invocation& call, const Args& args) {
      const App& app = call.app();
      auto dir = base_directory(args.value("directory"), app.context().package.identifier, app.app_local_data_dir());
      if (!dir) throw std::runtime_error("unknown path: this base directory is not available here");
      auto sub = args.opt_path("path");
      call.resolve(sub && !sub->empty() ? resolve_paths(*dir, {*sub}) : normalize_path(*dir));
    });
    // {paths: [text]} -> absolute path from the working folder
    on_sync("resolve", [](const Args& args) { return json(resolve_paths(current_dir(), args.paths("paths"))); });
    // {path} -> text
    on_sync("normalize", [](const Args& args) { return json(normalize_path(args.path("path"))); });
    // {paths: [text]} -> text
    on_sync("join", [](const Args& args) { return json(join_paths(args.paths("paths"))); });
    // {path} -> text; fails for a path without a parent
    on_sync("dirname", [](const Args& args) {
      auto parent = parent_path(args.path("path"));
      if (!parent) throw std::runtime_error("the path has no parent");
      return json(*parent);
    });
    // {path} -> extension without the dot; fails when there is none
    on_sync("extname", [](const Args& args) {
      auto ext = extension(args.path("path"));
      if (!ext) throw std::runtime_error("the path has no extension");
      return json(*ext);
    });
    // {path, ext?} -> last part, `ext` cut off when it ends the name
    on_sync("basename", [](const Args& args) {
      std::string name = base_name(args.path("path"));
      if (auto ext = args.opt_string("ext"); ext && !ext->empty() && name.size() > ext->size() &&
                                             name.compare(name.size() - ext->size(), ext->size(), *ext) == 0) {
        name.resize(name.size() - ext->size());
      }
      return json(name);
    });
    // {path} -> bool
    on_sync("is_absolute", [](const Args& args) {
      std::string path = args.path("path");
      return json(!path.empty() && path[0] == '/');
    });
  }
};

// A granted group with no counterpart on this desktop shell: every command fails clearly.
class UnsupportedPlugin final : public TablePlugin {
 public:
  UnsupportedPlugin(const char* name, std::initializer_list<const char*> commands, const std::string& why)
      : TablePlugin(name) {
    unsupported(commands, why);
  }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core() {
  auto listeners = std::make_shared<EventListeners>();
  std::vector<std::unique_ptr<Plugin>> out;
  out.push_back(std::make_unique<AppPlugin>());
  out.push_back(std::make_unique<EventPlugin>(listeners));
  out.push_back(make_window_plugin(listeners));
  out.push_back(std::make_unique<WebviewPlugin>());
  out.push_back(std::make_unique<PathPlugin>());
  out.push_back(std::make_unique<UnsupportedPlugin>("menu",
                                                    std::initializer_list<const char*>{"append",
                                                                                       "create_default",
                                                                                       "get",
                                                                                       "insert",
                                                                                       "is_checked",
                                                                                       "is_enabled",
                                                                                       "items",
                                                                                       "new",
                                                                                       "popup",
                                                                                       "prepend",
                                                                                       "remove",
                                                                                       "remove_at",
                                                                                       "set_accelerator",
                                                                                       "set_as_app_menu",
                                                                                       "set_as_help_menu_for_nsapp",
                                                                                       "set_as_window_menu",
                                                                                       "set_as_windows_menu_for_nsapp",
                                                                                       "set_checked",
                                                                                       "set_enabled",
                                                                                       "set_icon",
                                                                                       "set_text",
                                                                                       "text"},
                                                    "the window has no native menus; the page draws its own"));
  out.push_back(std::make_unique<UnsupportedPlugin>(
      "tray",
      std::initializer_list<const char*>{"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                         "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                         "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
      "the program has no tray icon"));
  out.push_back(std::make_unique<UnsupportedPlugin>(
      "image", std::initializer_list<const char*>{"from_bytes", "from_path", "new", "rgba", "size"},
      "native images are not used by this program"));
  out.push_back(std::make_unique<UnsupportedPlugin>("resources", std::initializer_list<const char*>{"close"},
                                                    "handles are released when the page is reloaded"));
  return out;
}

}  // namespace shell::plugins
