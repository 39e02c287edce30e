// Portable paths inside whole JSON values (requests in, replies out).
#pragma once

#include "base/json_text.h"
#include "portable/portable_path.h"

namespace zeph {

// Every text that lies under a root becomes its stored form; keys and non-texts untouched.
void make_portable_json(Json& value, const RootMap& roots);

// Every "zeph://<root id>" reference inside every text becomes the root's folder.
void expand_portable_json(Json& value, const RootMap& roots);

}  // namespace zeph
