#pragma once
#include "shell/context.h"

namespace kova {
// The built front end, compressed into the executable at build time.
shell::EmbeddedAssets embedded_frontend();
}  // namespace kova
