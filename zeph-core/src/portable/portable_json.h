// Portable paths inside whole JSON values; declared in the public header for the engine's callers.
#pragma once

#include "base/json_text.h"
#include "portable/portable_path.h"
#include "zeph/portable.h"
