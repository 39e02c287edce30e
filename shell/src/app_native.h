#pragma once
// The native objects behind App, for the shell's own plugins.

#include <memory>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "web_view.h"

namespace shell {

struct App::Native {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<WebView> web;
};

}  // namespace shell
