/*
 * Handlers for small front-end commands: each takes the decoded arguments and the invocation and
 * replies through ok or fail. Nothing is kept between calls except the once flag for libnotify.
 * Page text passes through one_line before it is written anywhere, while the kind as received
 * picks the log level.
 */
#include "commands/small_commands.h"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>
#include <libnotify/notify.h>

#include "log/log.h"
#include "shell/app.h"
#include "update/install_channel.h"

namespace kova::commands {

shell::Answer accept(const Args&, const shell::Invocation&) { return ok(); }

std::string one_line(std::string_view text) {
  // Each line break grows by one byte, so "a\r\nb" goes from 4 bytes to 6; other bytes,
  // backslashes included, are copied as they are.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

shell::Answer agent_log(const Args& args, const shell::Invocation&) {
  const std::string kind = one_line(args.text("kind"));
  const std::string msg = one_line(args.text("msg"));
  std::string line = fmt::format("[agent:{}] {}\n", kind, msg);
  // Written by size in one call, so a NUL in the page text does not cut the line short.
  std::fwrite(line.data(), 1, line.size(), stderr);
  const std::string record = fmt::format("[{}] {}", kind, msg);
  // "command" has no level and so stops at standard error, while "garden" is also logged as info.
  if (auto level = agent_log_level(args.text("kind"))) log::write(*level, "webview", record);
  return ok();
}

std::optional<log::Level> agent_log_level(std::string_view kind) {
  if (kind == "garden") return log::Level::info;
  // A condition the front end works around (no credential store, say) is a warning, not an error.
  if (kind == "warning") return log::Level::warn;
  if (kind == "window.error" || kind == "console.error" || kind == "unhandledrejection") return log::Level::error;
  return std::nullopt;
}

shell::Answer kova_notify(const Args& args, const shell::Invocation&) {
  static std::once_flag initialised;
  // libnotify must be initialised before the first notification is made, and call_once keeps that
  // to one run even when two calls arrive together.
  std::call_once(initialised, [] { notify_init("Kova MD"); });
  NotifyNotification* note = notify_notification_new(args.text("title").c_str(), args.text("body").c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return ok();
  // The message is copied because g_error_free releases the original.
  std::string text = error ? error->message : "the notification could not be shown";
  if (error) g_error_free(error);
  return fail(text);
}

shell::Answer install_channel(const Args&, const shell::Invocation&) { return ok(detect_install_channel().to_json()); }

shell::Answer cloud_config(const Args&, const shell::Invocation& call) {
  const nlohmann::ordered_json& settings = call.app().context().plugin_settings;
  auto cloud = settings.find("cloud");
  if (cloud == settings.end()) return fail("the configuration holds no cloud settings");
  return ok(*cloud);
}

}  // namespace kova::commands
