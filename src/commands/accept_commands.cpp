/*
 * Answers success at once, reading neither the arguments nor the call.
 */
#include "commands/accept_commands.h"

namespace kova::commands {
shell::Answer accept(const Args&, const shell::Invocation&) { return ok(); }
}
