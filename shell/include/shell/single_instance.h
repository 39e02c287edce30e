#pragma once
// One running copy per data folder: a later launch hands its command line and working
// folder to the first copy and exits with status 0. Copies with different data folders
// (as tests use) never meet. Only launches by the same user are heard; see
// second_launch_listener.h for the limits on each connection.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"

namespace shell {

class App;

// Runs on the first copy's main thread for every later launch.
using SecondInstanceHandler = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Plugin> single_instance(std::vector<std::string> args, SecondInstanceHandler handler);

}  // namespace shell
