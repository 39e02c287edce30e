// "deep-link": URLs of the configured schemes ("deep-link" settings, "desktop.schemes") that
// reach the program, at launch as arguments or later from a second launch.

#include <atomic>
#include <mutex>

#include <glib.h>

#include "plugins/deep_links.h"
#include "plugins/support.h"
#include "shell/app.h"
#include "shell/plugins.h"

namespace shell::plugins {

// Keeps the order and the original spelling of the matching arguments; only the copy of the scheme
// is lowered, so "MyApp:x" is compared as "myapp". An argument without a colon is skipped.
std::vector<std::string> deep_link_urls(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& schemes) {
  std::vector<std::string> urls;
  for (const auto& arg : arguments) {
    std::size_t colon = arg.find(':');
    if (colon == std::string::npos) continue;
    std::string scheme = arg.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& s : schemes) {
      if (scheme == s) {
        urls.push_back(arg);
        break;
      }
    }
  }
  return urls;
}

namespace {

class DeepLinkPlugin;
// Lets the free function deliver_deep_links reach the started plugin; null before start and after
// destruction.
std::atomic<DeepLinkPlugin*> running{nullptr};

class DeepLinkPlugin final : public TablePlugin {
 public:
  DeepLinkPlugin() : TablePlugin("deep-link") {
    // {} -> [url] | null: the URLs of the launch, or of the latest hand-over
    on_sync("get_current", [this](const Args&) {
      std::lock_guard lock(mutex_);
      return current_.empty() ? json(nullptr) : json(current_);
    });
  }
  ~DeepLinkPlugin() override {
    DeepLinkPlugin* self = this;
    // Clears the pointer only if it still names this object, so a plugin started later stays
    // registered. The exchange may overwrite its first argument, hence the local copy.
    running.compare_exchange_strong(self, nullptr);
  }

  void start(App& app) override {
    app_ = &app;
    const auto& settings = app.context().plugin_settings;
    if (settings.contains("deep-link")) {
      const auto& desktop = settings["deep-link"].value("desktop", nlohmann::ordered_json::object());
      if (desktop.contains("schemes")) schemes_ = desktop["schemes"].get<std::vector<std::string>>();
    }
    std::vector<std::string> args = process_arguments();
    // The first entry is dropped before matching, so it is never taken for a URL.
    if (!args.empty()) args.erase(args.begin());
    current_ = deep_link_urls(args, schemes_);
    // Published last, when app_ and schemes_ are set, because deliver uses both.
    running = this;
  }

  void deliver(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls = deep_link_urls(arguments, schemes_);
    // A hand-over without matching URLs leaves the earlier list in place and sends no event.
    if (urls.empty()) return;
    {
      // The list is stored before the event goes out, so a page that reacts by calling get_current
      // finds the new URLs. The lock is released before emit.
      std::lock_guard lock(mutex_);
      current_ = urls;
    }
    app_->emit(kNewUrlEvent, urls);
  }

 private:
  App* app_ = nullptr;
  std::vector<std::string> schemes_;
  std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace

void deliver_deep_links(const std::vector<std::string>& arguments) {
  if (DeepLinkPlugin* plugin = running.load()) plugin->deliver(arguments);
}

std::unique_ptr<Plugin> deep_link() { return std::make_unique<DeepLinkPlugin>(); }

}  // namespace shell::plugins
