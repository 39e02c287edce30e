// "notification": desktop notifications through libnotify (the desktop's notification service).

#include <libnotify/notify.h>

#include <mutex>

#include "plugins/support.h"
#include "shell/app.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

std::mutex notify_mutex;  // libnotify is not thread-safe

void show_notification(const std::string& app_name, const std::string& title, const std::string& body,
                       const std::string& icon) {
  // Held from the init check to the release of the note, so two threads cannot both find libnotify
  // uninitialised.
  std::lock_guard lock(notify_mutex);
  // The first call that succeeds sets the application name for the process; after a failed one the
  // next notification tries again.
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    throw std::runtime_error("the desktop's notification service is not available");
  }
  // An empty body or icon counts as absent and is passed as null.
  NotifyNotification* note = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(),
                                                     icon.empty() ? nullptr : icon.c_str());
  GError* error = nullptr;
  gboolean shown = notify_notification_show(note, &error);
  // Released before the result is looked at, so both outcomes free it; `error` is a separate
  // allocation and stays readable.
  g_object_unref(note);
  if (!shown) {
    // Copies the message, because g_clear_error() frees it before the throw.
    std::string why = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("the notification could not be shown: " + why);
  }
}

class NotificationPlugin final : public TablePlugin {
 public:
  NotificationPlugin() : TablePlugin("notification") {
    // {options: {title, body?, icon?}} (or the same keys at the top) -> null once shown
    auto notify = [](Invocation& call, const Args& args) {
      Args options = args.find("options") ? args.object("options") : args;
      std::string title = options.string("title");
      std::string body = options.opt_string("body").value_or("");
      std::string icon = options.opt_string("icon").value_or("");
      std::string app_name = call.app().context().package.product_name;
      // Captures the four strings by value, so the work refers to neither `call` nor `args`.
      answer_from_blocking(call, [=] {
        show_notification(app_name, title, body, icon);
        return json(nullptr);
      });
    };
    on("notify", notify);
    on("show", notify);
    // The desktop asks no permission for notifications.
    on_sync("is_permission_granted", [](const Args&) { return json(true); });
    on_sync("request_permission", [](const Args&) { return json("granted"); });
    on_sync("permission_state", [](const Args&) { return json("granted"); });
    // Answers with an object keyed by "display", where the two commands above give the bare
    // string.
    on_sync("check_permissions", [](const Args&) { return json{{"display", "granted"}}; });
    on_sync("register_listener", [this](const Args& args) {
      args.string("event");
      // Ids count up from 1, so each registration on this plugin gets its own number.
      return json(next_listener_++);  // actions are not offered, so nothing is ever sent
    });
    unsupported({"batch", "cancel", "create_channel", "delete_channel", "get_active", "get_pending", "list_channels",
                 "register_action_types", "remove_active"},
                "scheduled notifications, channels and actions exist only on phones");
  }

 private:
  int next_listener_ = 1;
};

}  // namespace

std::unique_ptr<Plugin> notification() { return std::make_unique<NotificationPlugin>(); }

}  // namespace shell::plugins
