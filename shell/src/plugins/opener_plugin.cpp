// "opener" and "shell": hand a URL to the desktop's default handler, inside the opener's URL
// scope, and show a file in the file manager. Nothing goes through a shell command line.

#include <sys/stat.h>

#include <gio/gio.h>

#include "app_native.h"
#include "permissions/url_scope.h"
#include "plugins/path_rules.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

void launch_default(Invocation& call, const std::string& uri) {
  auto* pending = new Invocation(call);
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Invocation> call(static_cast<Invocation*>(p));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          call->resolve(nullptr);
        } else {
          call->reject(std::string("no application could open it: ") + (error ? error->message : "unknown error"));
          g_clear_error(&error);
        }
      },
      pending);
}

// Opens `url` when the opener's scope allows it.
void open_in_scope(Invocation& call, const std::string& url, const Args& args) {
  if (args.find("with")) args.fail("with", "choosing the application is not supported; the desktop's default opens it");
  const Scope* scope = call.app().context().permissions.scope_of("opener");
  auto parts = parse_url(url);
  if (!scope || !parts || !UrlScope::from_entries(scope->allow, scope->deny).allows(*parts)) {
    throw std::runtime_error("url not allowed by the opener's scope: " + url);
  }
  launch_default(call, url);
}

// Asks the desktop's file manager to show the items; without one, opens their folder.
void reveal(Invocation& call, const std::vector<std::string>& paths) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri) g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  struct Pending {
    Invocation call;
    std::string folder_uri;
  };
  gchar* folder = g_filename_to_uri(parent_path(paths.front()).value_or("/").c_str(), nullptr, nullptr);
  auto* pending = new Pending{call, folder ? folder : ""};
  g_free(folder);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    g_variant_builder_clear(&uris);
    std::unique_ptr<Pending> p(pending);
    return launch_default(p->call, p->folder_uri);
  }
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) {
          g_variant_unref(reply);
          pending->call.resolve(nullptr);
        } else {
          launch_default(pending->call, pending->folder_uri);
        }
      },
      pending);
  g_object_unref(bus);
}

class OpenerPlugin final : public TablePlugin {
 public:
  OpenerPlugin() : TablePlugin("opener") {
    // {url, with?} -> null once handed to the desktop
    on("open_url", [](Invocation& call, const Args& args) { open_in_scope(call, args.string("url"), args); });
    // {path} or {paths: [path]} -> null; absolute paths of existing items
    on("reveal_item_in_dir", [](Invocation& call, const Args& args) {
      std::vector<std::string> paths = args.find("paths") ? args.paths("paths") : std::vector{args.path("path")};
      if (paths.empty()) args.fail("paths", "expected at least one path");
      for (const auto& path : paths) {
        struct stat st {};
        if (path.empty() || path[0] != '/') args.fail("path", "expected an absolute path");
        if (::stat(path.c_str(), &st) != 0) throw os_error_about(errno, path);
      }
      reveal(call, paths);
    });
  }
};

class ShellOpenPlugin final : public TablePlugin {
 public:
  ShellOpenPlugin() : TablePlugin("shell") {
    // {path: url, with?} -> null; the same scope as the opener's
    on("open", [](Invocation& call, const Args& args) { open_in_scope(call, args.path("path"), args); });
  }
};

}  // namespace

std::unique_ptr<Plugin> opener() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<Plugin> shell_open() { return std::make_unique<ShellOpenPlugin>(); }

}  // namespace shell::plugins
