/*
 * Handles the command line of a later launch inside the copy already running. Deep links are
 * delivered from the whole list, the first Markdown argument is made absolute and emitted to the
 * page, and the window is brought forward even when no argument matched.
 */
#include "lib/second_instance.h"

#include <filesystem>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "shell/app.h"
#include "shell/plugins.h"

namespace kova {

bool is_markdown_launch_arg(std::string_view text) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  auto ends_with = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return ends_with(".md") || ends_with(".mdx") || ends_with(".markdown");
}

std::string resolve_launch_arg(const std::string& arg, const std::string& cwd) {
  if (arg.empty() || arg.front() == '/' || cwd.empty() || cwd.front() != '/' || arg.find("://") != std::string::npos)
    return arg;
  // Works on the text alone, so the file need not exist: "../b.md" from "/home/u/work" gives
  // "/home/u/b.md".
  return (std::filesystem::path(cwd) / arg).lexically_normal().string();
}

void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  shell::plugins::deliver_deep_links(args);
  // Index 0 is the program path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_markdown_launch_arg(args[i])) {
      app.emit("file-association-open", resolve_launch_arg(args[i], cwd));
      break;
    }
  }
  app.main_window().unminimize();
  app.main_window().focus();
}

}  // namespace kova
