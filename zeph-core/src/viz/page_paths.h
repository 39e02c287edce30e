// Star-map pages with their portable references expanded; declared in the public header for
// the engine's callers.
#pragma once

#include "portable/portable_path.h"
#include "zeph/portable.h"
