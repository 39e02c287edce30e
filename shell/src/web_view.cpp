/*
 * Hosts the page in a WebKitGTK view and ties it to the shell. The constructor sets up storage,
 * two URI schemes, injected scripts and the message handler before it makes the view, which is
 * built on them. A page message becomes an Invocation whose answer may come from any thread and is
 * sent back on the main one. Navigation is held by two callbacks: the policy decision marks
 * reloads, and the load start stops whatever else would replace the page. After a crash the start
 * page is loaded again, unless the last crash was too recent.
 */
#include "web_view.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <libsoup/soup.h>

#include "bridge_script.h"
#include "data_dirs.h"
#include "files/folders.h"
#include "local_files.h"
#include "plugins/bundle_kind.h"
#include "shell/runtime.h"
#include "web_process/release_memory.h"

namespace shell {
namespace {

// A text shorter than the prefix simply compares unequal, since substr stops at its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The closing slash ends the host, so a longer host that merely begins with the origin's text does
// not match.
std::string app_prefix() { return std::string(kAppOrigin) + "/"; }

// Without a '#' find gives npos and substr keeps the whole text; "page#top" becomes "page".
std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// The main window stays on the app origin; frames may also show local files.
bool navigation_allowed(std::string_view uri) {
  return starts_with(uri, app_prefix()) || uri == kAppOrigin || starts_with(uri, "asset://localhost/") ||
         uri == "about:blank" || uri == "about:srcdoc";
}

// Answers a scheme request from bytes in memory. The caller keeps its reference to body; the
// stream holds one of its own for as long as WebKit reads.
void finish_with(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
                 SoupMessageHeaders* headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  // The response takes over the headers, so neither this function nor its caller frees them.
  if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A text as a page string; JSON text inside the object the page's bridge unwraps.
JSCValue* reply_value(JSCContext* js, ReplyPayload payload) {
  // The bytes only borrow the text: the page's string is a copy made right here.
  GBytes* bytes = g_bytes_new_static(payload.text.data(), payload.text.size());
  JSCValue* text = jsc_value_new_string_from_bytes(js, bytes);
  g_bytes_unref(bytes);
  // Plain text goes back as a bare string; the wrapper object is what tells the bridge to parse
  // the text as JSON.
  if (!payload.json_text) return text;
  JSCValue* wrapper = jsc_value_new_object(js, nullptr, nullptr);
  jsc_value_object_set_property(wrapper, kReplyJsonKey, text);
  // The wrapper holds its own reference to the text by now.
  g_object_unref(text);
  return wrapper;
}

// The folder of the web-process extension, beside the executable, when it is there.
std::string web_process_extensions_dir() {
  std::string exe = plugins::executable_path();
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  // The slash is kept: "/opt/app/shell" gives "/opt/app/" and the folder's name after it.
  std::string dir = exe.substr(0, slash + 1) + kWebProcessExtensionsFolder;
  return g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR) ? dir : std::string();
}

}  // namespace

// The callbacks connected here get this as a bare pointer, so the object must stay at one address
// for as long as the web view can call back.
WebView::WebView(WebViewOptions options)
    : options_(std::move(options)),
      server_(options_.context->assets, options_.context->csp),
      scope_(options_.context->asset_scope, home_dir(), app_local_data_dir_for(options_.context->package.identifier)) {
  // The web view's storage (local storage, caches) is the user's alone: WebKit makes its folders
  // inside these with the umask's modes.
  kova::files::make_own_folders(options_.data_dir);
  kova::files::make_own_folders(options_.cache_dir);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.data_dir.c_str(), "base-cache-directory", options_.cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager.
  g_object_unref(data);

  // Both schemes count as secure, so the page is not treated as mixed content when it uses them;
  // only the app scheme also takes part in CORS requests.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_web_context_register_uri_scheme(web_context_, kAppScheme, &WebView::on_app_scheme, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context_, kAssetScheme, &WebView::on_asset_scheme, this, nullptr);
  // Without the extension the page's process still runs; it only cannot be asked to give memory back.
  if (const std::string extensions = web_process_extensions_dir(); !extensions.empty())
    webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(&WebView::on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  // This pattern limits the bridge and channel scripts to pages of the app origin. The guard
  // script below gets no pattern and goes into every frame, since it is meant for the frames that
  // are not the app's.
  const std::string app_pattern = app_prefix() + "*";
  const gchar* allow[] = {app_pattern.c_str(), nullptr};
  const std::string bridge = event_bridge_script(kAppOrigin);
  const std::string channel = channel_world_script(kAppOrigin);
  const std::string guard = channel_guard_script(kAppOrigin);
  WebKitUserScript* bridge_script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  WebKitUserScript* channel_script =
      webkit_user_script_new_for_world(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kChannelWorld, allow, nullptr);
  WebKitUserScript* guard_script =
      webkit_user_script_new(guard.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, guard_script);
  webkit_user_content_manager_add_script(content_, channel_script);
  webkit_user_content_manager_add_script(content_, bridge_script);
  // The content manager holds the scripts from here on.
  webkit_user_script_unref(guard_script);
  webkit_user_script_unref(channel_script);
  webkit_user_script_unref(bridge_script);
  // The handler exists only in the channel's world, which only the app origin's top frame ever
  // runs: a script of any other frame (another origin, a blob: or srcdoc child) has no handler
  // to post to, whatever it does to its own window. The guard strips the page world's bridge
  // from every other frame besides.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "kova", kChannelWorld);
  // The part after "::" has to equal the handler name registered above, or no message reaches
  // on_message.
  g_signal_connect(content_, "script-message-with-reply-received::kova", G_CALLBACK(&WebView::on_message), this);

  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
               "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
               "enable-back-forward-navigation-gestures", FALSE, nullptr);
  // Without the composite option the view starts with acceleration off, and set_compositing may
  // switch it later.
  if (!options_.composite)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The context, the content manager and the automation flag can be given only while the view is
  // being made, so they are passed as construction properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content_, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  // A new widget's reference is floating; sinking it gives this object a reference of its own,
  // which the destructor drops even if a container has let go of the view.
  g_object_ref_sink(view_);
  // Under automation a test may zoom the page, to see the narrow layout in a window that is never that narrow.
  if (options_.automation) {
    if (const char* zoom = std::getenv("KOVA_TEST_PAGE_ZOOM")) {
      // Text that is no number reads as 0, which the range check below turns away, so the zoom
      // then stays as it is.
      const double level = std::strtod(zoom, nullptr);
      if (level >= 0.25 && level <= 5.0) webkit_web_view_set_zoom_level(view_, level);
    }
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebView::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebView::on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&WebView::on_web_process_terminated), this);
}

WebView::~WebView() {
  // Released in the reverse order of making: the view first, then the manager and the context it
  // uses.
  if (view_) g_object_unref(view_);
  if (content_) g_object_unref(content_);
  if (web_context_) g_object_unref(web_context_);
}

void WebView::load_start_page() {
  SHELL_ASSERT_MAIN_THREAD();
  // The server is told the start page before the load, because the load comes back to it through
  // on_app_scheme. The crash handler relies on this method too, so it has to work more than once.
  server_.prepare_start_page(options_.context->window.url);
  webkit_web_view_load_uri(view_, (app_prefix() + options_.context->window.url).c_str());
}

void WebView::run_script(const std::string& script) {
  SHELL_ASSERT_MAIN_THREAD();
  // Scripts are silently dropped while the view has no app address, as before the first load or on
  // the page shown after repeated crashes.
  if (!is_app_page()) return;
  // No callback is given, so the script's result and its errors are not reported.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebView::set_compositing(bool on) {
  SHELL_ASSERT_MAIN_THREAD();
  // With the composite option the policy was left alone at construction and stays so for good.
  if (options_.composite) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  const auto policy = on ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  // Asking for the policy already in force changes nothing and logs nothing.
  if (webkit_settings_get_hardware_acceleration_policy(settings) == policy) return;
  g_debug("the web view %s compositing", on ? "turns on" : "turns off");
  webkit_settings_set_hardware_acceleration_policy(settings, policy);
}

void WebView::release_memory(std::function<void(bool)> done) {
  SHELL_ASSERT_MAIN_THREAD();
  // The callback has to survive until the page's process answers, so it moves to the heap; the
  // completion function takes it back into a unique_ptr and frees it after the call.
  auto* held = new std::function<void(bool)>(std::move(done));
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(kReleaseMemoryMessage, nullptr), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(p));
        GError* error = nullptr;
        // A reply means the extension handled the message. If nobody handled it or the process is
        // gone, this gives null and an error, and done hears false.
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) g_error_free(error);
        if (reply) g_object_unref(reply);
        (*done)(reply != nullptr);
      },
      held);
}

bool WebView::is_app_page() const {
  // The address is null until something has been loaded.
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && starts_with(uri, app_prefix());
}

void WebView::on_app_scheme(WebKitURISchemeRequest* request, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // The scheme alone does not make an address the app's: another host under it is refused before
  // the server sees the request.
  if (!uri || !starts_with(uri, app_prefix())) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown app host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  ServedFile file = self->server_.serve(webkit_uri_scheme_request_get_path(request));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The policy header goes out only with files for which the server set one.
  if (file.policy) soup_message_headers_append(headers, "Content-Security-Policy", file.policy->c_str());
  // The bytes are copied, because WebKit may read the stream after file is gone.
  GBytes* body = g_bytes_new(file.body.data(), file.body.size());
  finish_with(request, file.status, file.content_type.c_str(), body, headers);
  g_bytes_unref(body);
}

void WebView::on_asset_scheme(WebKitURISchemeRequest* request, gpointer p) {
  serve_local_file(request, static_cast<WebView*>(p)->scope_);
}

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* posted, WebKitScriptMessageReply* reply, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  // The answer can come long after this handler returns, so the reply and the script context are
  // each held by a reference until it is sent.
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(posted);
  g_object_ref(js);

  // Takes one answer per call: sending drops both references, so a second answer would use objects
  // already released.
  AnswerSink sink = [reply, js](Answer answer) {
    // Mutable, because the answer's value is moved out when it is encoded.
    Task send = [reply, js, answer = std::move(answer)]() mutable {
      SHELL_ASSERT_MAIN_THREAD();
      if (answer.ok) {
        JSCValue* value = reply_value(js, encode_reply(std::move(answer.value)));
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    // Script values belong to the main thread. An answer given there goes out at once; one from a
    // worker waits its turn in the main loop.
    if (on_main_thread())
      send();
    else
      post_to_main(std::move(send));
  };

  // This refusal still goes through the sink, so the page gets an error, and the references taken
  // above are released.
  if (!self->is_app_page()) {
    Invocation("", nullptr, self->options_.app, std::move(sink)).reject("calls are accepted only from the app");
    return TRUE;
  }

  CommandMessage message;
  // The bridge sends the message as its JSON text; anything else is converted here.
  if (jsc_value_is_string(posted)) {
    char* text = jsc_value_to_string(posted);
    message = decode_command_message(text ? text : "");
    // The conversion gives null for values with no JSON form, such as undefined, and those end in
    // the error below.
    g_free(text);
  } else if (char* text = jsc_value_to_json(posted, 0)) {
    message = decode_command_message(text);
    g_free(text);
  } else {
    message.error = "a command message is an object {cmd, args}";
  }
  // The call is built even for a message that did not decode, since rejecting it is how the error
  // reaches the page.
  Invocation call(std::move(message.command), std::move(message.args), self->options_.app, std::move(sink));
  if (!message.error.empty()) {
    call.reject(std::move(message.error));
    return TRUE;
  }
  self->options_.on_call(call);
  return TRUE;
}

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer p) {
  auto* self = static_cast<WebView*>(p);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // one window only
    return TRUE;
  }
  // Other decisions, such as those about responses, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Fragments are ignored, so a reload at "index.html#notes" still counts as one of "index.html".
  // The mark has to be set here, before the load starts, because on_load_changed no longer knows
  // the kind of navigation.
  if (uri && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD &&
      without_fragment(uri) == without_fragment(self->loaded_page_)) {
    self->reload_pending_ = true;
  }
  if (uri && navigation_allowed(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Frames navigate too, and their decisions cannot be told from the main frame's; so the main
// frame's leaving is caught when its load starts, which only it reports: stopped while still
// provisional, the loaded page and its state stay. Only a reload of the page goes ahead.
void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const char* uri = webkit_web_view_get_uri(view);
  // The first app page to commit becomes the page to protect. Until then loaded_page_ is empty and
  // no load is stopped, which is what lets the start page in.
  if (event == WEBKIT_LOAD_COMMITTED && self->loaded_page_.empty() && uri && starts_with(uri, app_prefix())) {
    self->loaded_page_ = uri;
  } else if (event == WEBKIT_LOAD_STARTED && !self->loaded_page_.empty()) {
    if (!self->reload_pending_) webkit_web_view_stop_loading(view);
    // Cleared whether or not the load was stopped, so one reload lets exactly one load through.
    self->reload_pending_ = false;
  }
}

// The page is loaded afresh (the front end brings back its tabs and their unsaved text);
// lost again within a short time, the window shows why instead of trying once more.
void WebView::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  // The process was ended on request through WebKit's own call, which is no crash and brings no
  // new load.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto now = std::chrono::steady_clock::now();
  // last_crash_ means nothing before the first crash, hence the flag. The window runs from the
  // latest crash: the first one reloads, a second inside the window does not, and one after it
  // reloads again.
  const bool looping = self->crashed_before_ && now - self->last_crash_ < kPageCrashLoopWindow;
  self->crashed_before_ = true;
  self->last_crash_ = now;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit" : "it crashed";
  if (self->options_.on_page_crash) {
    // The second argument tells the listener whether the page is about to be opened again.
    self->options_.on_page_crash(why, !looping);
  }
  // A fresh load, not a reload of the stopped page: the guard against leaving the page starts over.
  self->loaded_page_.clear();
  self->reload_pending_ = false;
  if (!looping) {
    self->load_start_page();
    return;
  }
  static constexpr const char* kStopPage =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>The page stopped</title>"
      "<style>body{font:16px system-ui,sans-serif;margin:15vh auto;max-width:34em;padding:0 1em;"
      "color:#222;background:#fafafa}@media(prefers-color-scheme:dark){body{color:#ddd;background:#1e1e1e}}"
      "</style></head><body><h1>The page stopped twice</h1>"
      "<p id=\"kova-page-stopped\">The window's page stopped working twice within a minute, so it was not "
      "opened again.</p><p>Your unsaved text is kept: close this window and start the program again to get "
      "it back.</p></body></html>";
  // At about:blank the view is no app page, so run_script does nothing and messages are rejected.
  // loaded_page_ stays empty too, since only an app address is recorded.
  webkit_web_view_load_alternate_html(view, kStopPage, "about:blank", nullptr);
}

void WebView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer p) {
  auto* self = static_cast<WebView*>(p);
  const PackageInfo& package = self->options_.context->package;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, package.package_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // An automation session that asks for a web view is given the existing one, so tests drive the
  // window's own page. The plus sign turns the lambda into the plain function pointer the signal
  // needs.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                     return static_cast<WebView*>(view)->view_;
                   }),
                   self);
}

}  // namespace shell
