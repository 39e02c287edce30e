#pragma once
// For end-to-end tests only: with KOVA_TEST_DIALOG_ANSWER in the environment, every file
// chooser and message dialog is answered a moment after it shows, where a person would answer:
// a chooser picks the path the variable holds (or is cancelled when it is empty), a message
// dialog gets its OK. Without the variable nothing here acts. Main thread only.

#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace shell {

// The path the double chooses; nullopt when tests did not ask for the double.
std::optional<std::string> dialog_double_answer();

// Closes the shown chooser with the double's answer shortly after; nothing without the double.
void answer_chooser_like_a_person(GtkNativeDialog* chooser);
void answer_message_like_a_person(GtkDialog* dialog);

}  // namespace shell
