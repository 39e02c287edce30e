// "dialog": the desktop's file choosers (GtkFileChooserNative, portal-aware) and message
// dialogs, shown without blocking the main loop; the call is answered when the user closes it.

#include <sys/stat.h>

#include "app_native.h"
#include "plugins/path_rules.h"
#include "plugins/support.h"
#include "shell/dialog_double.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// State kept on the heap while a chooser is open; it holds its own copy of the call and the
// reference to the chooser.
struct PendingChooser {
  Invocation call;
  GtkFileChooserNative* chooser;
  bool multiple;
};

// Answers the call and ends the chooser's life. The unique_ptr frees the pending state on return,
// so this must run only once per chooser.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer p) {
  SHELL_ASSERT_MAIN_THREAD();
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(p));
  json answer = nullptr;
  // An answer from dialog_double_answer replaces the chooser's file names, but only on acceptance;
  // a cancelled dialog still gives null.
  if (auto chosen = dialog_double_answer(); chosen && response == GTK_RESPONSE_ACCEPT) {
    answer = pending->multiple ? json::array({*chosen}) : json(*chosen);
  } else if (response == GTK_RESPONSE_ACCEPT) {
    // The caller owns both the list and its strings: each name is freed once copied into the JSON
    // array, then the list itself.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json paths = json::array();
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // With `multiple` a single file still comes back as a list of one; without it, the bare path
    // is sent.
    if (!paths.empty()) answer = pending->multiple ? paths : paths[0];
  }
  pending->call.resolve(answer);
  g_object_unref(pending->chooser);
}

// {name, extensions: ["md", ...]} filters; the pattern of each extension in both letter cases.
void add_filters(GtkFileChooser* chooser, const Args& options) {
  const json* filters = options.find("filters");
  if (!filters) return;
  if (!filters->is_array()) options.fail("filters", "expected a list of {name, extensions}");
  for (const auto& f : *filters) {
    // The object test comes first because value() throws on other JSON types. The array test also
    // guarantees that the "extensions" key exists for the loop below.
    if (!f.is_object() || !f.value("extensions", json()).is_array())
      options.fail("filters", "expected {name, extensions}");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", std::string()).c_str());
    for (const auto& ext : f["extensions"]) {
      if (!ext.is_string()) continue;
      std::string e = ext.get<std::string>();
      // "*" alone means every file; as an ordinary extension it would become "*.*" and miss names
      // without a dot.
      if (e == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      std::string pattern = "*.";
      // Each ASCII letter becomes a bracket pair and other characters stay: "md" gives
      // "*.[mM][dD]", "7z" gives "*.7[zZ]".
      for (char c : e) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// stat follows symbolic links, so a link to a folder counts as one; a missing path gives false.
bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Shows the chooser and returns at once; on_chooser_response answers the call later.
void run_chooser(Invocation& call, const Args& args, bool save) {
  SHELL_ASSERT_MAIN_THREAD();
  Args options = args.object("options");
  // Saving takes exactly one file name, so both options are ignored for it; GTK does not allow
  // multiple selection in save mode.
  const bool directory = !save && options.boolean("directory", false);
  const bool multiple = !save && options.boolean("multiple", false);
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = options.opt_string("title").value_or(save ? "Save" : directory ? "Choose a folder" : "Open");
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(call.app().native().window), action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_create_folders(fc, options.boolean("canCreateDirectories", true));
  // An existing folder is opened itself. Otherwise the path is taken as a file: for saving,
  // "/home/u/notes/a.md" opens "/home/u/notes" and proposes "a.md"; for opening, only the folder
  // is used.
  if (auto start = options.opt_path("defaultPath"); start && !start->empty()) {
    if (is_dir(*start)) {
      gtk_file_chooser_set_current_folder(fc, start->c_str());
    } else if (save) {
      auto folder = parent_path(*start);
      // Without an existing parent the starting folder is left to GTK, but the proposed name is
      // still set.
      if (folder && is_dir(*folder)) gtk_file_chooser_set_current_folder(fc, folder->c_str());
      gtk_file_chooser_set_current_name(fc, base_name(*start).c_str());
    } else if (auto folder = parent_path(*start); folder && is_dir(*folder)) {
      gtk_file_chooser_set_current_folder(fc, folder->c_str());
    }
  }
  if (!directory) add_filters(fc, options);
  // The user answers after this function has returned, so the call is copied to the heap; the
  // response handler takes ownership.
  auto* pending = new PendingChooser{call, chooser, multiple};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  answer_chooser_like_a_person(GTK_NATIVE_DIALOG(chooser));
}

// {message, title?, kind?: "info"|"warning"|"error", buttons?: "Ok"|"OkCancel"|"YesNo",
//  okLabel?, cancelLabel?} -> true when the user chose Ok or Yes
void run_message(Invocation& call, const Args& args) {
  SHELL_ASSERT_MAIN_THREAD();
  std::string message = args.string("message");
  std::string kind = args.opt_string("kind").value_or("info");
  std::string buttons = args.opt_string("buttons").value_or("Ok");
  // Checked before the dialog is created, so a wrong value shows nothing. An unknown `kind`, in
  // contrast, falls back to the info type.
  if (buttons != "Ok" && buttons != "OkCancel" && buttons != "YesNo") {
    args.fail("buttons", "expected \"Ok\", \"OkCancel\" or \"YesNo\"");
  }
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  // The message goes in through "%s" because GTK treats this parameter as a printf format; a text
  // such as "100% done" must not be parsed.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(call.app().native().window), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  if (auto title = args.opt_string("title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  const bool yes_no = buttons == "YesNo";
  if (buttons != "Ok") {
    // Added before the accepting button, which sets their order. The underscore in a label marks
    // its keyboard mnemonic.
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          args.opt_string("cancelLabel").value_or(yes_no ? "_No" : "_Cancel").c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), args.opt_string("okLabel").value_or(yes_no ? "_Yes" : "_OK").c_str(),
                        GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Closing the window also arrives as a response, with a code other than OK, so it resolves to
  // false just like Cancel or No. The handler frees the copied call and destroys the dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     std::unique_ptr<Invocation> call(static_cast<Invocation*>(p));
                     call->resolve(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   new Invocation(call));
  gtk_widget_show(dialog);
  answer_message_like_a_person(GTK_DIALOG(dialog));
}

class DialogPlugin final : public TablePlugin {
 public:
  DialogPlugin() : TablePlugin("dialog") {
    // {options: {title?, directory?, multiple?, defaultPath?, filters?: [{name, extensions}],
    //  canCreateDirectories?}} -> path | [path] (multiple) | null when cancelled
    on("open", [](Invocation& call, const Args& args) { run_chooser(call, args, false); });
    // {options: {title?, defaultPath?, filters?}} -> path | null when cancelled
    on("save", [](Invocation& call, const Args& args) { run_chooser(call, args, true); });
    on("message", run_message);
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog() { return std::make_unique<DialogPlugin>(); }

}  // namespace shell::plugins
