#pragma once
// The shell's own plugins. The core set is registered first; the program registers the
// others in the order it chooses.

#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace shell {
class App;
}

namespace shell::plugins {

// "app", "event", "window", "webview", "path", and the granted groups without a
// counterpart here ("menu", "tray", "image", "resources"), which answer "not supported".
std::vector<std::unique_ptr<Plugin>> core();

std::unique_ptr<Plugin> updater();       // "updater": check, download, verify, install (AppImage)
std::unique_ptr<Plugin> process();       // "process": restart
std::unique_ptr<Plugin> deep_link();     // "deep-link": URLs of the configured schemes
std::unique_ptr<Plugin> http();          // "http": fetch through libcurl, inside the http scope
std::unique_ptr<Plugin> store();         // "store": JSON key-value files under $APPLOCALDATA
std::unique_ptr<Plugin> shell_open();    // "shell": open, inside the opener's URL scope
std::unique_ptr<Plugin> fs();            // "fs": reads and writes inside the fs scope
std::unique_ptr<Plugin> dialog();        // "dialog": open, save, message
std::unique_ptr<Plugin> clipboard();     // "clipboard-manager": text
std::unique_ptr<Plugin> opener();        // "opener": URLs inside its scope, reveal in the file manager
std::unique_ptr<Plugin> notification();  // "notification": desktop notifications

// Hands URLs that reach the running program later (a second launch's arguments) to the
// deep-link plugin: those of its schemes become the current URLs and are announced to the
// page with the event "deep-link:new-url". Any thread; does nothing without the plugin.
void deliver_deep_links(const std::vector<std::string>& arguments);

}  // namespace shell::plugins
