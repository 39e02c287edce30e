#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace shell {
class App;
}

namespace kova {

// True when the text, lower-cased with full Unicode case mapping, ends in ".md", ".mdx"
// or ".markdown".
bool is_markdown_launch_arg(std::string_view text);

// A later launch's argument as the first copy should see it: a relative path is taken from the
// later launch's working folder `cwd`; absolute paths, URLs and arguments without a cwd are kept.
std::string resolve_launch_arg(const std::string& arg, const std::string& cwd);

// A later launch's command line: its first Markdown argument reaches the page as
// "file-association-open", and the window comes to the front.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace kova
