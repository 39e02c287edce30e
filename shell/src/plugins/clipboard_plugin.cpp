// "clipboard-manager": text on the desktop's clipboard, and the picture on it for pasting.

#include "app_native.h"
#include "plugins/clipboard_image.h"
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
    // {} -> {width, height, rgba: base64 of 8-bit RGBA rows}; fails when the clipboard holds no picture
    on("read_image", [](Invocation& call, const Args&) {
      auto* pending = new Invocation(call);
      gtk_clipboard_request_image(
          gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
          +[](GtkClipboard*, GdkPixbuf* image, gpointer p) {
            std::unique_ptr<Invocation> call(static_cast<Invocation*>(p));
            if (!image || gdk_pixbuf_get_bits_per_sample(image) != 8) {
              call->reject("the clipboard holds no image");
              return;
            }
            const int width = gdk_pixbuf_get_width(image);
            const int height = gdk_pixbuf_get_height(image);
            const auto rgba = packed_rgba(gdk_pixbuf_read_pixels(image), gdk_pixbuf_get_byte_length(image), width,
                                          height, gdk_pixbuf_get_rowstride(image), gdk_pixbuf_get_n_channels(image));
            if (!rgba) {
              call->reject("the clipboard image cannot be read");
              return;
            }
            call->resolve({{"width", width}, {"height", height}, {"rgba", base64_encode(*rgba)}});
          },
          pending);
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> clipboard() { return std::make_unique<ClipboardPlugin>(); }

}  // namespace shell::plugins
