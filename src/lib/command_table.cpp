/*
 * Holds the list that ties a command name to its parameters, its way of running and the function
 * that answers it. A call is looked up here by name; its arguments are decoded by the row's
 * parameters, and the body then gets them together with the call. The row's kind decides where
 * that happens: sync bodies run inside dispatch itself, while async and blocking ones go to the
 * runtime's spawn and spawn_blocking. The rows are built on the first request and stay unchanged
 * afterwards, which the row pointers held by spawned tasks depend on.
 */
#include "lib/command_table.h"

#include "commands/agent/agent_channel.h"
#include "commands/cloud/cloud_commands.h"
#include "commands/default_apps/default_apps_command.h"
#include "commands/dialogs/dialog_commands.h"
#include "commands/files/file_commands.h"
#include "commands/files/synced_documents.h"
#include "commands/launch/initial_file.h"
#include "commands/library/archive_commands.h"
#include "commands/library/library_commands.h"
#include "commands/library/library_reset.h"
#include "commands/library/root_links.h"
#include "commands/listing/listing_commands.h"
#include "commands/recovery/unsaved_texts.h"
#include "commands/search/discover_md.h"
#include "commands/search/grep_content.h"
#include "commands/small_commands.h"
#include "commands/starmap/viz_command.h"
#include "commands/watch/watch_commands.h"
#include "crash/crash_commands.h"
#include "oauth/oauth_commands.h"

namespace kova {

namespace {

using T = ArgType;
// Stands for the third field of a parameter, as in the lib parameter of zeph_persist_load; rows
// that leave it out get the default of Param. The flag is also written to the exported command
// contract as "optional", so adding or removing it here changes what the front end's tests
// compare.
constexpr bool opt = true;

// Names are string views on literals, so they stay valid without a copy. A name must occur once:
// the lookup stops at the first match, and a second row would never run. Row order and parameter
// order both show in the exported contract, and parameters are also decoded in the order given. A
// sync body runs before dispatch returns and holds up its caller, so slow work belongs under
// another kind: oauth_bind is sync, oauth_capture with its timeoutSecs is blocking.
std::vector<CommandSpec> make_table() {
  // The braces form an initializer list whose rows are copied into the vector, so a body has to be
  // copyable. Rows with engine_command_body or viz_command_body call it while the table is built
  // and store what it returns. The engine rows give the command name twice, once for the lookup
  // and once as the argument; keep the two in step. Rows may share a body, as agent_ready and
  // set_immersive do. viz_assets_answer is called without arguments, so a lambda drops the two
  // that a body receives.
  return {
      // Application shell
      {"agent_log", Kind::sync, {{"kind", T::text}, {"msg", T::text}}, commands::agent_log},
      {"agent_ready", Kind::sync, {}, commands::accept},
      {"agent_reply", Kind::sync, {{"conn", T::u64}, {"msg", T::text}}, commands::agent_reply},
      {"kova_notify", Kind::sync, {{"title", T::text}, {"body", T::text}}, commands::kova_notify},
      {"set_immersive", Kind::sync, {{"on", T::boolean}}, commands::accept},
      {"set_system_bars_light", Kind::sync, {{"light", T::boolean}}, commands::accept},
      {"open_default_apps_settings", Kind::sync, {}, commands::open_default_apps_settings_command},
      {"detect_last_crash", Kind::async, {}, detect_last_crash_command},
      {"report_diagnostics", Kind::async, {}, report_diagnostics_command},
      {"install_channel", Kind::async, {}, commands::install_channel},
      {"cloud_config", Kind::sync, {}, commands::cloud_config},

      // Document files, search and watching
      {"read_file", Kind::async, {{"path", T::path}}, commands::read_file},
      {"write_file", Kind::async, {{"path", T::path}, {"content", T::text}}, commands::write_file},
      {"write_file_unless_changed",
       Kind::async,
       {{"path", T::path}, {"content", T::text}, {"expectedSha256", T::text}},
       commands::write_file_unless_changed},
      {"read_file_b64", Kind::async, {{"path", T::path}}, commands::read_file_b64},
      {"write_file_b64", Kind::async, {{"path", T::path}, {"b64", T::text}}, commands::write_file_b64},
      {"path_exists", Kind::async, {{"path", T::path}}, commands::path_exists},
      {"ensure_file", Kind::async, {{"path", T::path}, {"content", T::text}}, commands::ensure_file},
      {"create_dir", Kind::async, {{"path", T::path}}, commands::create_dir},
      {"canonicalize_path", Kind::async, {{"path", T::path}}, commands::canonicalize_path},
      {"rename_path", Kind::async, {{"from", T::path}, {"to", T::path}}, commands::rename_path},
      {"trash_path", Kind::async, {{"path", T::path}}, commands::trash_path},
      {"sync_write_document",
       Kind::async,
       {{"root", T::path}, {"relative", T::path}, {"content", T::text}},
       commands::sync_write_document},
      {"sync_move_document",
       Kind::async,
       {{"from", T::path}, {"root", T::path}, {"relative", T::path}},
       commands::sync_move_document},
      {"open_file_dialog", Kind::blocking, {}, commands::open_file_dialog},
      {"save_file_dialog", Kind::blocking, {{"defaultName", T::text}}, commands::save_file_dialog},
      {"get_initial_file", Kind::async, {}, commands::get_initial_file},
      {"keep_unsaved_text",
       Kind::async,
       {{"tabId", T::text},
        {"position", T::u64},
        {"path", T::text},
        {"name", T::text},
        {"text", T::text},
        {"diskSha256", T::text, opt}},
       commands::keep_unsaved_text_command},
      {"drop_unsaved_text", Kind::async, {{"tabId", T::text}}, commands::drop_unsaved_text_command},
      {"list_unsaved_texts", Kind::async, {}, commands::list_unsaved_texts_command},
      {"watch_file", Kind::async, {{"path", T::path}}, commands::watch_file},
      {"unwatch_file", Kind::async, {}, commands::unwatch_file},
      {"zeph_watch_roots", Kind::async, {{"roots", T::path_list}}, commands::zeph_watch_roots},
      {"list_dir", Kind::async, {{"path", T::path}}, commands::list_dir},
      {"list_md_tree", Kind::async, {{"path", T::path}}, commands::list_md_tree},
      {"zeph_grep_content",
       Kind::async,
       {{"paths", T::path_list}, {"query", T::text}, {"ignoreCase", T::boolean}},
       commands::zeph_grep_content},
      {"zeph_discover_md", Kind::async, {{"root", T::path}}, commands::zeph_discover_md},

      // Library and engine bridge
      {"zeph_persist_load", Kind::async, {{"lib", T::text, opt}}, library::engine_command_body("zeph_persist_load")},
      {"zeph_roots", Kind::async, {}, library::engine_command_body("zeph_roots")},
      {"zeph_protected", Kind::async, {}, library::engine_command_body("zeph_protected")},
      {"zeph_concepts", Kind::blocking, {}, library::engine_command_body("zeph_concepts")},
      {"zeph_library",
       Kind::async,
       {{"ensure", T::boolean}, {"device", T::any, opt}},
       library::engine_command_body("zeph_library")},
      {"zeph_library_touch", Kind::blocking, {{"req", T::text}}, library::engine_command_body("zeph_library_touch")},
      {"zeph_tension", Kind::blocking, {{"req", T::text}}, library::engine_command_body("zeph_tension")},
      {"zeph_persist_merge",
       Kind::blocking,
       {{"incoming", T::text}},
       library::engine_command_body("zeph_persist_merge")},
      {"zeph_persist_ingest",
       Kind::blocking,
       {{"paths", T::path_list}, {"root", T::path, opt}, {"force", T::boolean, opt}, {"lib", T::text, opt}},
       library::engine_command_body("zeph_persist_ingest")},
      {"zeph_persist_meta",
       Kind::blocking,
       {{"path", T::path},
        {"addTags", T::text_list},
        {"removeTags", T::text_list},
        {"category", T::text, opt},
        {"confidence", T::number, opt},
        {"addAliases", T::text_list, opt},
        {"removeAliases", T::text_list, opt}},
       library::engine_command_body("zeph_persist_meta")},
      {"zeph_persist_aliases", Kind::async, {{"path", T::path}}, library::engine_command_body("zeph_persist_aliases")},
      {"zeph_resolve_links",
       Kind::async,
       {{"targets", T::text_list}},
       library::engine_command_body("zeph_resolve_links")},
      {"zeph_persist_remove",
       Kind::blocking,
       {{"paths", T::path_list}, {"lib", T::text, opt}},
       library::engine_command_body("zeph_persist_remove")},
      {"zeph_unchart_root",
       Kind::blocking,
       {{"root", T::path}, {"lib", T::text, opt}},
       library::engine_command_body("zeph_unchart_root")},
      {"zeph_persist_reindex",
       Kind::blocking,
       {{"lib", T::text, opt}},
       library::engine_command_body("zeph_persist_reindex")},
      {"zeph_locate_root",
       Kind::blocking,
       {{"root", T::path}, {"candidate", T::path, opt}},
       library::engine_command_body("zeph_locate_root")},
      {"zeph_archive_file", Kind::blocking, {{"path", T::path}}, library::zeph_archive_file},
      {"zeph_unarchive_file", Kind::blocking, {{"path", T::path}}, library::zeph_unarchive_file},
      {"zeph_reset_library", Kind::blocking, {{"trashFiles", T::boolean}}, library::zeph_reset_library},
      {"zeph_adopt_root", Kind::blocking, {{"name", T::text}, {"abs", T::path}}, library::zeph_adopt_root},
      {"zeph_relink_root", Kind::blocking, {{"from", T::path}, {"to", T::path}}, library::zeph_relink_root},
      {"zeph_viz_3d",
       Kind::blocking,
       {{"mode", T::text, opt}, {"ego", T::text, opt}, {"bg", T::text, opt}},
       starmap::viz_command_body()},
      {"zeph_viz_assets",
       Kind::blocking,
       {},
       [](const Args&, const shell::Invocation&) { return starmap::viz_assets_answer(); }},

      // Cloud storage, secrets and sign-in
      {"cloud_blob_download",
       Kind::blocking,
       {{"url", T::text}, {"headers", T::text_map}, {"dest", T::path}},
       commands::cloud_blob_download},
      {"cloud_blob_upload",
       Kind::blocking,
       {{"url", T::text}, {"headers", T::text_map}, {"path", T::path}, {"limitBytes", T::u64, opt}},
       commands::cloud_blob_upload},
      {"cloud_secret_get", Kind::blocking, {{"account", T::text}}, commands::cloud_secret_get},
      {"cloud_secret_set", Kind::blocking, {{"account", T::text}, {"value", T::text}}, commands::cloud_secret_set},
      {"cloud_secret_delete", Kind::blocking, {{"account", T::text}}, commands::cloud_secret_delete},
      {"oauth_bind", Kind::sync, {{"ports", T::u16_list}}, commands::oauth_bind},
      {"oauth_capture", Kind::blocking, {{"timeoutSecs", T::u64}, {"state", T::text, opt}}, commands::oauth_capture},
  };
}

}  // namespace

// The reference stays valid until the program's statics are destroyed, so a caller may keep
// pointers to rows. dispatch relies on this: it captures a row's address in the task it spawns,
// and that task can run after dispatch has returned. Returning the vector by value would leave
// such a pointer dangling.
const std::vector<CommandSpec>& command_table() {
  // A local static is initialised on the first call, and threads that arrive meanwhile wait for
  // it; later calls only read. If make_table throws, nothing is stored and the next call tries
  // again.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

}  // namespace kova
