/*
 * Shows the native open and save dialogs for commands that run off the main thread. A request is
 * posted to the main loop, where the dialog is built, and the calling thread waits on a future
 * until the response handler delivers the choice. Opening also starts in the folder remembered
 * from the last time, stores the new one and returns the file's content. Saving only returns the
 * chosen path. A cancelled dialog is an ordinary answer without a value, not an error.
 */
#include "commands/dialogs/dialog_commands.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cctype>
#include <future>
#include <memory>

#include "commands/common/path_text.h"
#include "commands/files/file_commands.h"
#include "commands/files/file_writing.h"
#include "files/folders.h"
#include "shell/app.h"
#include "shell/dialog_double.h"
#include "shell/runtime.h"
#include "text/utf8.h"

namespace kova::commands {
namespace {

// Carries everything the dialog needs by value, because it is used on another thread than the one
// that fills it.
struct DialogRequest {
  bool save = false;
  std::vector<std::string> extensions;
  std::optional<std::string> start_folder;  // open
  std::string preset_name;                  // save
};

using Chosen = std::optional<std::string>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  SHELL_ASSERT_MAIN_THREAD();
  // Takes back ownership of the promise released in run_dialog, so it is freed on every way out.
  // The handler must therefore run only once for each dialog.
  std::unique_ptr<std::promise<Chosen>> result(static_cast<std::promise<Chosen>*>(data));
  Chosen chosen;
  // The double's answer replaces the chooser's only on acceptance; any other response leaves the
  // choice empty.
  if (auto answer = shell::dialog_double_answer(); answer && response == GTK_RESPONSE_ACCEPT) {
    chosen = *answer;
  } else if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The chooser has no file name for a place without a local path, so its URI is used instead.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = text::lossy_utf8(name);
      g_free(name);
    } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
      chosen = text::lossy_utf8(uri);
      g_free(uri);
    }
  }
  result->set_value(std::move(chosen));
  // Drops the reference obtained when the dialog was created; until then that reference keeps it
  // alive while it is shown.
  g_object_unref(dialog);
}

// Shows the dialog on the main loop and waits here (a blocking-pool thread) for its answer.
Chosen run_dialog(DialogRequest request) {
  auto result = std::make_unique<std::promise<Chosen>>();
  // The future must be taken before posting, since the response handler may already have deleted
  // the promise afterwards.
  std::future<Chosen> answer = result->get_future();
  shell::post_to_main([request = std::move(request), raw = result.release()] {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, nullptr, request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Markdown");
    for (const std::string& pattern : markdown_dialog_filter(request.extensions)) {
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
    if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    if (request.save) {
      gtk_file_chooser_set_current_name(chooser, request.preset_name.c_str());
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    // Connected before the dialog is shown, so that no response can arrive without a handler.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), raw);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    shell::answer_chooser_like_a_person(GTK_NATIVE_DIALOG(dialog));
  });
  try {
    // On the main thread this wait would block the loop that has to deliver the response, and
    // would never end.
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the dialog never answered
  }
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Without a data folder there is no memory file, and both functions below then do nothing.
std::optional<std::string> last_open_dir_path(const std::string& app_local_data_dir) {
  if (app_local_data_dir.empty()) return std::nullopt;
  return join_path(app_local_data_dir, "last_open_dir");
}

std::optional<std::string> remembered_start_folder(const std::optional<std::string>& memory_file) {
  if (!memory_file) return std::nullopt;
  FileBytes text = read_text_file(*memory_file);
  if (text.error) return std::nullopt;
  const std::string folder(text::trim_white_space(text.bytes));
  // The folder may have been removed or renamed since it was stored, so it is checked again;
  // otherwise the dialog opens without a start folder.
  if (folder.empty() || !is_folder(folder)) return std::nullopt;
  return folder;
}

void remember_folder(const std::optional<std::string>& memory_file, const std::string& chosen) {
  // A content URI names no folder that a later dialog could start in.
  if (!memory_file || chosen.rfind("content://", 0) == 0) return;
  const auto folder = parent_part(chosen);
  if (!folder) return;
  if (auto data_dir = parent_part(*memory_file)) files::make_own_folders(*data_dir);
  // Results are ignored here and in the line above: failing to remember a folder must not spoil
  // the opening of the file.
  replace_file(*memory_file, *folder);
}

// Glob patterns in the filter are case-sensitive, so each letter becomes a pair: "md" gives
// "*.[mM][dD]", which also matches README.MD. Characters without case, such as digits, are copied
// as they are.
std::vector<std::string> markdown_dialog_filter(const std::vector<std::string>& extensions) {
  std::vector<std::string> patterns;
  for (const std::string& ext : extensions) {
    std::string pattern = "*.";
    for (char c : ext) {
      // The cast matters because tolower and toupper are undefined for negative values other than
      // EOF, which a plain char can hold.
      const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (lower == upper) {
        pattern.push_back(c);
      } else {
        pattern += {'[', lower, upper, ']'};
      }
    }
    patterns.push_back(std::move(pattern));
  }
  return patterns;
}

shell::Answer open_file_dialog(const Args&, const shell::Invocation& call) {
  const auto memory = last_open_dir_path(call.app().app_local_data_dir());
  DialogRequest request;
  request.extensions = {"md", "mdx", "markdown"};
  request.start_folder = remembered_start_folder(memory);
  const Chosen chosen = run_dialog(std::move(request));
  if (!chosen) return ok();
  // The folder is stored before the file is read, so it is remembered even when the reading fails.
  remember_folder(memory, *chosen);
  FileBytes text = read_text_file(*chosen);
  nlohmann::ordered_json opened;
  opened["path"] = *chosen;
  // A file that cannot be read is answered with its path and empty content.
  opened["content"] = text.error ? std::string() : std::move(text.bytes);
  return ok(std::move(opened));
}

// Nothing is written here; the caller gets the path and saves the text in a separate step. The
// overwrite question has already been asked by the dialog.
shell::Answer save_file_dialog(const Args& args, const shell::Invocation&) {
  DialogRequest request;
  request.save = true;
  request.extensions = {"md"};
  request.preset_name = args.text("defaultName");
  const Chosen chosen = run_dialog(std::move(request));
  return chosen ? ok(*chosen) : ok();
}

}  // namespace kova::commands
