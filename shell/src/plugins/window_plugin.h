#pragma once
#include <memory>
#include <string>
#include <vector>

#include "plugins/events.h"
#include "shell/plugin.h"

namespace shell::plugins {

// "window": the page's control of its own window; `listeners` tells whether the page
// listens to close requests.
std::unique_ptr<Plugin> make_window_plugin(std::shared_ptr<EventListeners> listeners);

// Local paths of the file:// URIs of a dropped uri-list; other URIs are left out.
std::vector<std::string> dropped_paths(const std::vector<std::string>& uris);

}  // namespace shell::plugins
