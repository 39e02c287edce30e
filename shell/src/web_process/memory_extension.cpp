// Loaded into the web view's own process: on the shell's "release-memory" message it has the
// process give back what closed pages left, then answers. Without it that memory waits for the
// engine's next full collection, which an idle page may not reach for minutes, and the C heap
// keeps the pages the drawing driver freed.

#include <dlfcn.h>
#include <malloc.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include "web_process/release_memory.h"

namespace {

using Collect = void (*)(JSContextRef);
using Call = void (*)();
using Member = void (*)(void*);
using Singleton = void* (*)();

// The engine exports these but declares them in no public header, so they are looked up when
// first used; whatever a library lacks is skipped and the public calls below still run.
template <class F>
F exported(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

struct Releasers {
  // The web process's own low-memory response (its caches, a full collection, compiled code,
  // the drawing library's caches), run as its memory-pressure simulation runs it.
  Singleton pressure_handler = exported<Singleton>("_ZN3WTF21MemoryPressureHandler9singletonEv");
  Member begin_pressure = exported<Member>("_ZN3WTF21MemoryPressureHandler28beginSimulatedMemoryPressureEv");
  Member end_pressure = exported<Member>("_ZN3WTF21MemoryPressureHandler26endSimulatedMemoryPressureEv");
  // A synchronous full collection, sweep included; else the public call, which only asks for one soon.
  Collect collect = exported<Collect>("JSSynchronousGarbageCollectForDebugging");
  // The engine's allocator keeps freed pages until its scavenger runs.
  Call free_pages = exported<Call>("_ZN3WTF27releaseFastMallocFreeMemoryEv");
};

const Releasers& releasers() {
  static const Releasers found;
  return found;
}

void release(WebKitWebPage* page) {
  const Releasers& r = releasers();
  if (r.pressure_handler && r.begin_pressure && r.end_pressure) {
    void* handler = r.pressure_handler();
    r.begin_pressure(handler);
    r.end_pressure(handler);
  }
  // The frame calls are deprecated but are what reaches the page's script context from here.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef js = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (js) (r.collect ? r.collect : &JSGarbageCollect)(js);
  if (r.free_pages) r.free_pages();
  malloc_trim(0);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), shell::kReleaseMemoryMessage) != 0) return FALSE;
  release(page);
  webkit_user_message_send_reply(message, webkit_user_message_new(shell::kReleaseMemoryMessage, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
