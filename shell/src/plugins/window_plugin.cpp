/*
 * Lets the page read and control the one GTK window and tells it about closing, resizing and file
 * drops. Commands arrive at handle, which checks the window label and passes them to the table
 * filled in the constructor; most handlers are small functions wrapped by query or act. Signals
 * connected in start flow the other way and become events sent through the App. GTK works in
 * logical pixels and the page in physical ones, so values are multiplied by the scale factor going
 * out and divided coming in.
 */
#include "plugins/window_plugin.h"

#include <cmath>
#include <string_view>

#include "app_native.h"
#include "plugins/support.h"

namespace shell::plugins {

std::vector<std::string> dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    if (uri.rfind("file://", 0) != 0) continue;
    gchar* host = nullptr;
    // Returns null for a malformed URI; host stays null when the URI names none. Both strings
    // belong to the caller, and g_free accepts null.
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file on another machine is not a local path.
    if (path && (!host || std::string_view(host) == "localhost")) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

namespace {

json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// GDK reports logical units, so each value is multiplied by the monitor's own scale: 1920 by 1080
// at scale 2 becomes 3840 by 2160. A null monitor gives JSON null, which lets callers pass on a
// failed lookup unchecked.
json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size_json(geometry.width * scale, geometry.height * scale)},
          {"position", position_json(geometry.x * scale, geometry.y * scale)},
          {"workArea",
           {{"position", position_json(work.x * scale, work.y * scale)},
            {"size", size_json(work.width * scale, work.height * scale)}}},
          {"scaleFactor", scale}};
}

// Null when the display has no seat, so callers must check before asking for a position.
GdkDevice* pointer_device(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The match is exact and case-sensitive; an unknown name gives nullopt, which the caller turns
// into an argument error.
std::optional<GdkWindowEdge> edge_named(const std::string& name) {
  static const std::pair<const char*, GdkWindowEdge> edges[] = {
      {"North", GDK_WINDOW_EDGE_NORTH},
      {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},
      {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST},
      {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST},
      {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
  };
  for (const auto& [text, edge] : edges) {
    if (name == text) return edge;
  }
  return std::nullopt;
}

// {value: {type: "Logical"|"Physical", <a>, <b>}} or {value: {Logical: {<a>, <b>}}} -> logical pixels.
std::pair<int, int> logical_pair(const Args& args, const char* a, const char* b, int scale) {
  const json& value = args.value("value");
  // In the flat form the two numbers sit beside "type", so inner stays on the value itself; the
  // nested forms move it one level down.
  const json* inner = &value;
  bool physical = false;
  if (value.is_object() && value.contains("Physical")) {
    inner = &value["Physical"];
    physical = true;
  } else if (value.is_object() && value.contains("Logical")) {
    inner = &value["Logical"];
  } else if (value.is_object()) {
    // A flat value without a type counts as logical.
    physical = value.value("type", std::string("Logical")) == "Physical";
  }
  if (!inner->is_object() || !(*inner)[a].is_number() || !(*inner)[b].is_number()) {
    args.fail("value", std::string("expected {type, ") + a + ", " + b + "}");
  }
  double x = (*inner)[a].get<double>(), y = (*inner)[b].get<double>();
  // Division comes before rounding, and lround takes halves away from zero: a physical width of
  // 801 at scale 2 is 400.5 and becomes 401.
  if (physical) {
    x /= scale;
    y /= scale;
  }
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// The constructor only registers commands, and start connects the signals once the window exists.
// Handlers ask for the window on each call instead of storing it, because it may have been
// destroyed in the meantime.
class WindowPlugin final : public TablePlugin {
 public:
  explicit WindowPlugin(std::shared_ptr<EventListeners> listeners)
      : TablePlugin("window"), listeners_(std::move(listeners)) {
    // Every command takes {label?}; the one window is "main". Sizes and positions are in
    // physical pixels, as {width, height} and {x, y}.
    on("show", [](Invocation& call, const Args&) {
      call.app().main_window().show();
      call.resolve(nullptr);
    });
    on("set_focus", [](Invocation& call, const Args&) {
      call.app().main_window().focus();
      call.resolve(nullptr);
    });
    query("is_visible", [](GtkWindow* w) { return json(gtk_widget_get_visible(GTK_WIDGET(w)) == TRUE); });
    query("is_maximized", [](GtkWindow* w) { return json(gtk_window_is_maximized(w) == TRUE); });
    // Iconified and fullscreen are read from the state of the underlying GDK window; before that
    // window exists the answer is false.
    query("is_minimized", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); });
    query("is_fullscreen", [](GtkWindow* w) { return json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); });
    query("is_focused", [](GtkWindow* w) { return json(gtk_window_is_active(w) == TRUE); });
    query("is_decorated", [](GtkWindow* w) { return json(gtk_window_get_decorated(w) == TRUE); });
    query("is_resizable", [](GtkWindow* w) { return json(gtk_window_get_resizable(w) == TRUE); });
    // Follows resizability, in line with internal_toggle_maximize, which leaves a fixed-size
    // window alone.
    query("is_maximizable", [](GtkWindow* w) { return json(gtk_window_get_resizable(w) == TRUE); });
    query("is_minimizable", [](GtkWindow*) { return json(true); });
    query("is_closable", [](GtkWindow* w) { return json(gtk_window_get_deletable(w) == TRUE); });
    query("is_enabled", [](GtkWindow* w) { return json(gtk_widget_get_sensitive(GTK_WIDGET(w)) == TRUE); });
    query("is_always_on_top", [](GtkWindow*) { return json(false); });
    // -> number
    query("scale_factor", [](GtkWindow* w) { return json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); });
    query("title", [](GtkWindow* w) {
      // GTK returns null for a window without a title, and a JSON string cannot be built from a
      // null pointer.
      const char* title = gtk_window_get_title(w);
      return json(title ? title : "");
    });
    // -> "light" | "dark"
    query("theme", [](GtkWindow* w) {
      GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w));
      gboolean prefer_dark = FALSE;
      gchar* theme = nullptr;
      // g_object_get hands over a copy of the theme name, hence the g_free below, and its argument
      // list must end with nullptr.
      g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
      // Either sign is enough: the preference flag, or a theme name such as "Adwaita-dark".
      bool dark = prefer_dark || (theme && g_str_has_suffix(theme, "-dark"));
      g_free(theme);
      return json(dark ? "dark" : "light");
    });
    query("inner_size", [](GtkWindow* w) {
      int width = 0, height = 0, scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      // This size leaves out the window manager's title bar and borders; outer_size takes them in
      // through frame_of.
      gtk_window_get_size(w, &width, &height);
      return size_json(width * scale, height * scale);
    });
    query("outer_size", [](GtkWindow* w) {
      GdkRectangle frame = frame_of(w);
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return size_json(frame.width * scale, frame.height * scale);
    });
    query("inner_position", [](GtkWindow* w) {
      int x = 0, y = 0, scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      gtk_window_get_position(w, &x, &y);
      return position_json(x * scale, y * scale);
    });
    query("outer_position", [](GtkWindow* w) {
      GdkRectangle frame = frame_of(w);
      int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      return position_json(frame.x * scale, frame.y * scale);
    });
    // -> monitor {name, size, position, workArea: {position, size}, scaleFactor} | null
    query("primary_monitor", [](GtkWindow* w) {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      // A display need not name a primary monitor; the first one stands in for it. With no
      // monitors at all the pointer stays null and the answer is null.
      if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      return monitor_json(monitor);
    });
    query("current_monitor", [](GtkWindow* w) {
      GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
      // A window that is not realized has no GDK window, and so no monitor to look up.
      if (!native) return json(nullptr);
      return monitor_json(gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(w)), native));
    });
    // -> [monitor]
    query("available_monitors", [](GtkWindow* w) {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      json list = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      }
      return list;
    });
    // {x, y} physical -> monitor | null
    on("monitor_from_point", [](Invocation& call, const Args& args) {
      GtkWidget* w = window_of(call);
      int scale = gtk_widget_get_scale_factor(w);
      GdkDisplay* display = gtk_widget_get_display(w);
      // The point is brought to logical pixels to match the geometry below. At scale 2, x = 3841
      // becomes 1920.
      const int x = static_cast<int>(args.integer("x")) / scale, y = static_cast<int>(args.integer("y")) / scale;
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle g;
        gdk_monitor_get_geometry(monitor, &g);
        // The right and bottom edges are exclusive, so a point on the border of two adjoining
        // monitors belongs to one only: 1920 is outside a monitor spanning 0 to 1919 and inside
        // its right-hand neighbour.
        if (x >= g.x && y >= g.y && x < g.x + g.width && y < g.y + g.height) return call.resolve(monitor_json(monitor));
      }
      call.resolve(nullptr);
    });
    // -> {x, y} physical, on the screen
    query("cursor_position", [](GtkWindow* w) {
      GdkDevice* pointer = pointer_device(GTK_WIDGET(w));
      int x = 0, y = 0, scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      // Without a pointer device the position stays at 0, 0.
      if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
      return position_json(x * scale, y * scale);
    });
    on_sync("get_all_windows", [](const Args&) { return json::array({"main"}); });
    unsupported({"activity_name", "scene_identifier"}, "it exists only on phones and tablets");

    act("minimize", [](GtkWindow* w) { gtk_window_iconify(w); });
    act("maximize", [](GtkWindow* w) { gtk_window_maximize(w); });
    act("unmaximize", [](GtkWindow* w) { gtk_window_unmaximize(w); });
    act("toggle_maximize", toggle_maximize);
    // Does nothing to a window that cannot be resized, unlike toggle_maximize; the call is still
    // answered with null.
    act("internal_toggle_maximize", [](GtkWindow* w) {
      if (gtk_window_get_resizable(w)) toggle_maximize(w);
    });
    // Asks to close, like the close button: with a close-requested listener the page decides
    // (and calls destroy); without one the window closes.
    act("close", [](GtkWindow* w) { gtk_window_close(w); });
    // Destroying raises no delete-event, so on_delete is not asked again. This is how a page that
    // took over closing finishes it.
    act("destroy", [](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
    // {value: bool}
    on("set_fullscreen", [](Invocation& call, const Args& args) {
      GtkWindow* w = GTK_WINDOW(window_of(call));
      // A missing value counts as false and leaves fullscreen.
      if (args.boolean("value", false))
        gtk_window_fullscreen(w);
      else
        gtk_window_unfullscreen(w);
      call.resolve(nullptr);
    });
    // {value: {type: "Logical"|"Physical", width, height}}
    on("set_size", [](Invocation& call, const Args& args) {
      GtkWidget* w = window_of(call);
      auto [width, height] = logical_pair(args, "width", "height", gtk_widget_get_scale_factor(w));
      // Tested after conversion, so a physical width of 0.8 at scale 2, which rounds to 0, is
      // refused as well.
      if (width <= 0 || height <= 0) args.fail("value", "width and height must be positive");
      gtk_window_resize(GTK_WINDOW(w), width, height);
      call.resolve(nullptr);
    });
    // {value: {type: "Logical"|"Physical", x, y}}
    on("set_position", [](Invocation& call, const Args& args) {
      GtkWidget* w = window_of(call);
      // Zero and negative coordinates are accepted here, unlike in set_size.
      auto [x, y] = logical_pair(args, "x", "y", gtk_widget_get_scale_factor(w));
      gtk_window_move(GTK_WINDOW(w), x, y);
      call.resolve(nullptr);
    });
    // {} -> null: the window follows the pointer until the button is released
    on("start_dragging", [this](Invocation& call, const Args&) {
      GtkWidget* w = window_of(call);
      Press p = press_now(w);
      gtk_window_begin_move_drag(GTK_WINDOW(w), p.button, p.x, p.y, p.time);
      call.resolve(nullptr);
    });
    // {value: "North"|"South"|"East"|"West"|"NorthEast"|"NorthWest"|"SouthEast"|"SouthWest"}
    on("start_resize_dragging", [this](Invocation& call, const Args& args) {
      auto edge = edge_named(args.string("value"));
      // fail must not return, as *edge is read further down.
      if (!edge) args.fail("value", "expected a direction such as \"East\" or \"SouthWest\"");
      GtkWidget* w = window_of(call);
      Press p = press_now(w);
      gtk_window_begin_resize_drag(GTK_WINDOW(w), *edge, p.button, p.x, p.y, p.time);
      call.resolve(nullptr);
    });
  }

  // Runs ahead of the table, so the handlers need not look at the label. A label that is missing
  // or not a string passes; a string must equal the configured window label, or the command throws
  // before its handler runs.
  bool handle(std::string_view command, Invocation& call) override {
    const json& args = call.args();
    if (args.is_object() && args.contains("label") && args["label"].is_string() &&
        args["label"] != call.app().context().window.label) {
      throw std::runtime_error("there is no window \"" + args["label"].get<std::string>() + "\"");
    }
    return TablePlugin::handle(command, call);
  }

  void start(App& app) override {
    // Set before the signals are connected, because their callbacks send events through app_. Each
    // connection passes this as its data and none is disconnected here, so the plugin must outlive
    // the window and the view.
    app_ = &app;
    GtkWidget* window = app.native().window;
    g_signal_connect(window, "delete-event", G_CALLBACK(&WindowPlugin::on_delete), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(&WindowPlugin::on_configure), this);
    GtkWidget* view = GTK_WIDGET(app.native().view);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(&WindowPlugin::on_drag_data), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(&WindowPlugin::on_drag_drop), this);
    // Presses are watched on the view, where the page's clicks arrive, and are noted for a later
    // drag command.
    g_signal_connect(view, "button-press-event", G_CALLBACK(&WindowPlugin::on_press), this);
  }

 private:
  // Throws instead of returning null, so callers can use the result directly.
  static GtkWidget* window_of(Invocation& call) {
    GtkWidget* w = call.app().native().window;
    if (!w) throw std::runtime_error("the window is gone");
    return w;
  }
  static bool has_state(GtkWindow* w, GdkWindowState state) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w));
    return native && (gdk_window_get_state(native) & state);
  }
  // In physical-pixel answers the caller still has to multiply by the scale. The extents include
  // the window manager's frame; without a GDK window the result is the plain size at 0, 0.
  static GdkRectangle frame_of(GtkWindow* w) {
    GdkRectangle frame{0, 0, 0, 0};
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w))) {
      gdk_window_get_frame_extents(native, &frame);
    } else {
      gtk_window_get_size(w, &frame.width, &frame.height);
    }
    return frame;
  }
  static void toggle_maximize(GtkWindow* w) {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }

  // Takes a plain function pointer, so only lambdas without captures fit; what they need must come
  // from the window.
  void query(const char* command, json (*read)(GtkWindow*)) {
    on(command, [read](Invocation& call, const Args&) { call.resolve(read(GTK_WINDOW(window_of(call)))); });
  }
  // For commands that change the window and answer null.
  void act(const char* command, void (*change)(GtkWindow*)) {
    on(command, [change](Invocation& call, const Args&) {
      GtkWindow* w = GTK_WINDOW(window_of(call));
      // Answered before the change, because close and destroy may take away the page that waits
      // for the answer. The window is looked up first, so a window that is gone still gives an
      // error and not a null.
      call.resolve(nullptr);
      change(w);
    });
  }

  // A drag starts from the press that the page answered with the command; the window
  // manager wants that press's button, place and time.
  struct Press {
    // The defaults serve when no press has been seen: the primary button, and GDK_CURRENT_TIME in
    // place of an event time.
    int button = 1;
    int x = 0, y = 0;
    guint32 time = GDK_CURRENT_TIME;
  };

  static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer p) {
    auto* self = static_cast<WindowPlugin*>(p);
    // The root coordinates are relative to the screen, which is what GTK's move and resize drags
    // expect; the fractions are cut off.
    self->last_press_ = Press{static_cast<int>(event->button), static_cast<int>(event->x_root),
                              static_cast<int>(event->y_root), event->time};
    // FALSE lets the view handle the click as usual.
    return FALSE;
  }

  // Prefers the recorded press. Otherwise it builds one from the current pointer position, or 0, 0
  // without a pointer.
  Press press_now(GtkWidget* w) const {
    if (last_press_) return *last_press_;
    Press p;
    if (GdkDevice* pointer = pointer_device(w)) gdk_device_get_position(pointer, nullptr, &p.x, &p.y);
    return p;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer p) {
    auto* self = static_cast<WindowPlugin*>(p);
    // FALSE lets GTK go on to its default, which destroys the window.
    if (!self->listeners_->any(kCloseRequested)) return FALSE;
    self->app_->emit(kCloseRequested, json::object());
    return TRUE;  // the page's listener destroys the window unless it cancels
  }

  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer p) {
    auto* self = static_cast<WindowPlugin*>(p);
    int scale = gtk_widget_get_scale_factor(widget);
    // A configure-event also comes when the window only moves, so the size is compared with the
    // last one seen. The fields start at -1, which makes the first event count as a change.
    if (event->width != self->width_ || event->height != self->height_) {
      self->width_ = event->width;
      self->height_ = event->height;
      self->app_->emit(kResized, size_json(event->width * scale, event->height * scale));
    }
    return FALSE;
  }

  // The view asks for the dragged data while the pointer moves over it; the last list seen
  // is what a drop delivers.
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer p) {
    auto* self = static_cast<WindowPlugin*>(p);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    std::vector<std::string> list;
    // The array ends with a null pointer. The strings are copied, so the array can be freed right
    // after.
    for (gchar** u = uris; *u; ++u) list.emplace_back(*u);
    g_strfreev(uris);
    // Replaces the list and does not append, since the data can arrive several times during one
    // drag.
    self->dragged_ = dropped_paths(list);
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer p) {
    auto* self = static_cast<WindowPlugin*>(p);
    // A drop without local files sends no event.
    if (!self->dragged_.empty()) {
      int scale = gtk_widget_get_scale_factor(widget);
      // The position is relative to the view, not the screen: 100, 50 at scale 2 is sent as 200,
      // 100.
      self->app_->emit(kFileDrop, {{"paths", self->dragged_}, {"position", position_json(x * scale, y * scale)}});
      // Cleared so that a later drop does not deliver these paths again.
      self->dragged_.clear();
    }
    return FALSE;  // the view finishes the drop as usual
  }

  // Shared with the code that creates the plugin; on_delete asks it whether the page listens for
  // close requests.
  std::shared_ptr<EventListeners> listeners_;
  // Null until start has run.
  App* app_ = nullptr;
  // The last size reported by on_configure, in logical pixels.
  int width_ = -1, height_ = -1;
  std::vector<std::string> dragged_;
  std::optional<Press> last_press_;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin(std::shared_ptr<EventListeners> listeners) {
  return std::make_unique<WindowPlugin>(std::move(listeners));
}

}  // namespace shell::plugins
