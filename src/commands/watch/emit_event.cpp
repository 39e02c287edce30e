/*
 * Checks event names and sends JSON payloads through the app, directly or as a stored callback.
 */
#include "commands/watch/emit_event.h"

#include "shell/app.h"

namespace kova::commands {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Plain ASCII ranges, independent of the locale: "zeph-fs-change" passes, while a dot, a space
    // or a UTF-8 letter fails.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool emit_json_event(shell::App& app, std::string_view name, const nlohmann::json& payload) {
  if (!is_valid_event_name(name)) return false;
  app.emit(name, payload);
  return true;
}

EmitJson emitter_for(shell::App& app) {
  // Holds a bare pointer, so the app must outlive the returned function.
  shell::App* target = &app;
  return [target](std::string_view name, const nlohmann::json& payload) { emit_json_event(*target, name, payload); };
}

}  // namespace kova::commands
