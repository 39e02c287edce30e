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

// A later launch's command line: its first Markdown argument reaches the page as
// "file-association-open", and the window comes to the front.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace kova
