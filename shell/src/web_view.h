#pragma once
// The one web view: its web context, the two custom schemes, the command channel,
// the navigation rules, WebDriver automation and the recovery from a lost web process.
// Main thread only, as are the WebKit and JavaScriptCore objects it holds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "asset_scope.h"
#include "embedded_server.h"
#include "shell/context.h"
#include "shell/invocation.h"

namespace shell {

class App;

inline constexpr const char* kAppScheme = "kova-app";
inline constexpr const char* kAppOrigin = "kova-app://localhost";
inline constexpr const char* kAssetScheme = "asset";

struct WebViewOptions {
  const AppContext* context = nullptr;
  App* app = nullptr;
  std::string data_dir;
  std::string cache_dir;
  bool automation = false;
  bool composite = true;  // false turns the web view's hardware acceleration off
  std::function<void(Invocation&)> on_call;
  std::function<void(std::string_view reason, bool reloading)> on_page_crash;
};

// A page lost again this soon after the last loss is not loaded once more.
inline constexpr std::chrono::seconds kPageCrashLoopWindow{60};

class WebView {
 public:
  explicit WebView(WebViewOptions options);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_; }
  void load_start_page();
  void run_script(const std::string& script);
  // Without a GPU the view paints straight into the window; a page that gets too long for that
  // (the web view's own repaints of it grow with its length) asks for the compositor while it
  // needs it. A view made with compositing (GPU painting) keeps it: then this does nothing.
  void set_compositing(bool on);
  // Asks the page's process to collect its script heap and give free memory back to the system
  // (what closed pages left); `done` learns on the main thread whether the process did.
  void release_memory(std::function<void(bool)> done);

 private:
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

  bool is_app_page() const;

  WebViewOptions options_;
  EmbeddedServer server_;
  AssetScope scope_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string loaded_page_;      // the app page's address once it has loaded; main thread
  bool reload_pending_ = false;  // a reload of that page was let through; main thread
  std::chrono::steady_clock::time_point last_crash_{};
  bool crashed_before_ = false;
};

}  // namespace shell
