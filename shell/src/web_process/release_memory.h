#pragma once
// What the shell and its web-process extension share: the message that asks the page's process
// to give back what its closed pages left, and the folder the extension is loaded from.

namespace shell {

inline constexpr const char* kReleaseMemoryMessage = "release-memory";
// Beside the executable; WebKit loads every module in it, so it holds the extension alone.
inline constexpr const char* kWebProcessExtensionsFolder = "web-process";

}  // namespace shell
