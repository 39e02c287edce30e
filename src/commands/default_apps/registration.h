#pragma once
// Makes this program the user's handler of Markdown documents and of kova: links, through the
// per-user desktop entries, the MIME defaults and a MIME package for the types the system lacks.

#include <optional>
#include <string>
#include <vector>

#include "commands/default_apps/user_dirs.h"

namespace kova::default_apps {

// Nothing when every step succeeded, otherwise the text of the step that failed. A failed step
// ends the registration; what earlier steps wrote stays, and a later call writes it all again.
using Failure = std::optional<std::string>;

inline constexpr const char* document_entry_file = "ai.kova.md.desktop";
inline constexpr const char* url_handler_entry_file = "ai.kova.md-url-handler.desktop";
inline constexpr const char* mime_package_file = "ai.kova.md.xml";

// The types the document entry handles and becomes the default for.
const std::vector<std::string>& markdown_mime_types();

// The MIME package, the document entry, the defaults in mimeapps.list; entries of these types in
// the desktop-specific lists that would outrank them are dropped; then both databases are rebuilt.
Failure register_markdown_handler(const UserDirs& dirs, const std::string& executable);

// The link handler entry and its default only; the desktop database is rebuilt when either changed.
Failure register_url_scheme(const UserDirs& dirs, const std::string& executable);

// register_url_scheme for the running executable and the environment's folders, for every start.
Failure register_url_scheme_for_user();

}  // namespace kova::default_apps
