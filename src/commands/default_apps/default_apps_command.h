#pragma once
// The command open_default_apps_settings: this program becomes the user's Markdown handler.

#include "shell/invocation.h"

namespace kova {
class Args;
}

namespace kova::commands {

// Replies "registered", or fails with the text of the step that failed.
shell::Answer open_default_apps_settings_command(const kova::Args&, const shell::Invocation&);

}  // namespace kova::commands
