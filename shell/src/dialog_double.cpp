/*
 * Answers dialogs by itself when an environment variable holds an answer, and does nothing when it
 * is unset. Both entry points read the variable, then queue a one-shot timeout on the main loop
 * that closes the dialog if it is still visible. They return before the dialog is answered, so the
 * caller can go on to show it.
 */
#include "shell/dialog_double.h"

#include <cstdlib>

#include "shell/runtime.h"

namespace shell {
namespace {

// Long enough for the dialog to map and draw, as it would before a person clicks.
constexpr guint kAnswerDelayMs = 60;

template <class Closing>
void answer_later(gpointer dialog, Closing close) {
  struct Pending {
    gpointer dialog;
    Closing close;
  };
  g_object_ref(dialog);  // whoever else holds it may let go first
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAnswerDelayMs,
      [](gpointer p) -> gboolean {
        auto* pending = static_cast<Pending*>(p);
        pending->close(pending->dialog);
        return G_SOURCE_REMOVE;
      },
      new Pending{dialog, std::move(close)},
      [](gpointer p) {
        auto* pending = static_cast<Pending*>(p);
        g_object_unref(pending->dialog);
        delete pending;
      });
}

}  // namespace

std::optional<std::string> dialog_double_answer() {
  const char* value = std::getenv("KOVA_TEST_DIALOG_ANSWER");
  if (!value) return std::nullopt;
  return std::string(value);
}

void answer_chooser_like_a_person(GtkNativeDialog* chooser) {
  SHELL_ASSERT_MAIN_THREAD();
  const auto answer = dialog_double_answer();
  if (!answer) return;
  // A variable set but empty means cancel, which differs from an unset one, where nobody answers.
  const gint response = answer->empty() ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT;
  answer_later(chooser, [response](gpointer dialog) {
    auto* native = GTK_NATIVE_DIALOG(dialog);
    if (!gtk_native_dialog_get_visible(native)) return;  // already answered
    gtk_native_dialog_hide(native);
    // Hiding a native dialog emits no response, so the signal is sent by hand to reach the waiting
    // handler.
    g_signal_emit_by_name(native, "response", response);
  });
}

void answer_message_like_a_person(GtkDialog* dialog) {
  SHELL_ASSERT_MAIN_THREAD();
  if (!dialog_double_answer()) return;
  answer_later(dialog, [](gpointer d) {
    if (gtk_widget_get_visible(GTK_WIDGET(d))) gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  });
}

}  // namespace shell
