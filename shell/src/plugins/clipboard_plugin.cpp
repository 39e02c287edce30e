// "clipboard-manager": text on the desktop's clipboard.

#include "app_native.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

class ClipboardPlugin final : public TablePlugin {
 public:
  ClipboardPlugin() : TablePlugin("clipboard-manager") {
    // {text, label?} -> null
    on("write_text", [](Invocation& call, const Args& args) {
      std::string text = args.string("text");
      GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
      gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
      gtk_clipboard_set_can_store(clipboard, nullptr, 0);  // handed to the clipboard manager at exit
      call.resolve(nullptr);
    });
    // {} -> text; fails when the clipboard holds no text
    on("read_text", [](Invocation& call, const Args&) {
      auto* pending = new Invocation(call);
      gtk_clipboard_request_text(
          gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
          +[](GtkClipboard*, const gchar* text, gpointer p) {
            std::unique_ptr<Invocation> call(static_cast<Invocation*>(p));
            if (text)
              call->resolve(text);
            else
              call->reject("the clipboard holds no text");
          },
          pending);
    });
    unsupported({"read_image"}, "the clipboard is used for text only");
  }
};

}  // namespace

std::unique_ptr<Plugin> clipboard() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace shell::plugins
