// "http": the page's HTTP client. fetch checks the address against the http scope and keeps
// the request; fetch_send runs it and answers with the head; the body is read in chunks.

#include <map>
#include <mutex>

#include "app_native.h"
#include "plugins/http_transfer.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// Accepts one or more of the characters HTTP allows in a token. "X-Id" passes; "X Id", "X:Id" and
// an empty name do not, so a name cannot run into the rest of its line.
bool valid_token(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!(g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos)) return false;
  }
  return true;
}

// Takes both shapes the page may send. The list form can carry the same name twice, and both
// entries are kept in order.
Headers headers_of(const Args& config) {
  Headers out;
  const json* given = config.find("headers");
  if (!given) return out;
  auto add = [&](const json& name, const json& value) {
    if (!name.is_string() || !value.is_string()) config.fail("headers", "expected text names and values");
    std::string n = name, v = value;
    // A line break in a value would end the header and begin another, and a zero byte would cut it
    // short, since run hands the line to libcurl as a C string.
    if (!valid_token(n) || v.find_first_of("\r\n") != std::string::npos || v.find('\0') != std::string::npos) {
      config.fail("headers", "header \"" + n + "\" is not a valid header");
    }
    out.emplace_back(n, v);
  };
  if (given->is_array()) {
    for (const auto& pair : *given) {
      if (!pair.is_array() || pair.size() != 2) config.fail("headers", "expected [name, value] pairs");
      add(pair[0], pair[1]);
    }
  } else if (given->is_object()) {
    for (const auto& [name, value] : given->items()) add(name, value);
  } else {
    config.fail("headers", "expected [name, value] pairs");
  }
  return out;
}

// No data gives nullopt, while an empty text or list gives an empty body; run treats the two
// differently. [72, 105] becomes the two bytes "Hi".
std::optional<std::string> body_of(const Args& config) {
  const json* data = config.find("data");
  if (!data) return std::nullopt;
  if (data->is_string()) return data->get<std::string>();
  if (!data->is_array()) config.fail("data", "expected a list of byte values or a text");
  std::string out;
  for (const auto& b : *data) {
    if (!b.is_number_integer() || b.get<int>() < 0 || b.get<int>() > 255)
      config.fail("data", "expected byte values 0 to 255");
    out += static_cast<char>(b.get<int>());
  }
  return out;
}

json headers_json(const Headers& headers) {
  json out = json::array();
  for (const auto& [name, value] : headers) out.push_back(json::array({name, value}));
  return out;
}

// The transfer is shared because a background task may still be using it when the entry leaves the
// map. sent lets fetch_send start it once.
struct Exchange {
  std::shared_ptr<HttpTransfer> transfer;
  bool sent = false;
};

// Tracks each request by rid: fetch creates it, fetch_send runs it, and fetch_read_body is
// repeated until done. The entry goes at the end of the body, on failure, on cancel or when a new
// page loads; after that, sending or reading with its rid is refused. mutex_ guards the map and
// next_rid_ and is not held while a task waits for the network or for body bytes.
class HttpPlugin final : public TablePlugin {
 public:
  HttpPlugin() : TablePlugin("http") {
    // {clientConfig: {url, method?, headers?: [[name, value]] | {name: value},
    //  data?: [byte] | text, connectTimeout?: ms, maxRedirections?: n}} -> rid
    on("fetch", [this](Invocation& call, const Args& args) {
      Args config = args.object("clientConfig");
      HttpRequest request;
      request.url = config.string("url");
      request.method = config.opt_string("method").value_or("GET");
      // run and method_after_redirect compare with upper-case names, so "post" has to become
      // "POST" here.
      for (auto& c : request.method) c = static_cast<char>(g_ascii_toupper(c));
      if (!valid_token(request.method)) config.fail("method", "not an HTTP method");
      request.headers = headers_of(config);
      request.body = body_of(config);
      // 0 leaves libcurl's own connect timeout in place, as run sets one only above 0.
      request.connect_timeout_ms = static_cast<long>(config.opt_integer("connectTimeout").value_or(0));
      request.max_redirects = static_cast<int>(config.opt_integer("maxRedirections").value_or(20));
      // The address is read by the client library, which the main thread never waits to load.
      answer_from_blocking(call, [this, request = std::move(request)]() mutable {
        // Refuses a bad address before a rid exists. run repeats the check for this address and
        // for each redirect.
        if (auto refused = scope_refusal(*scope_, request.url)) throw std::runtime_error(*refused);
        std::lock_guard lock(mutex_);
        int rid = next_rid_++;
        exchanges_[rid] = Exchange{std::make_shared<HttpTransfer>(std::move(request), scope_)};
        return json(rid);
      });
    });
    // {rid} -> {status, statusText, url, headers: [[name, value]], rid} once the head is in
    on("fetch_send", [this](Invocation& call, const Args& args) {
      int rid = static_cast<int>(args.integer("rid"));
      std::shared_ptr<HttpTransfer> transfer;
      {
        std::lock_guard lock(mutex_);
        auto it = exchanges_.find(rid);
        if (it == exchanges_.end()) args.fail("rid", "no request has this id");
        if (it->second.sent) throw std::runtime_error("the request was sent already");
        // Set under the same lock as the lookup, so two calls with one rid cannot both start the
        // transfer.
        it->second.sent = true;
        transfer = it->second.transfer;
      }
      // The task runs on after this handler has returned, so it needs its own copy of the call.
      Invocation answer = call;
      call.app().runtime().spawn_blocking([this, answer, transfer, rid] {
        // run returns only when the body is over, so the answer is given from its callback as soon
        // as the head is in. This task then stays busy while the page reads.
        transfer->run(
            [&](const ResponseHead& head) {
              answer.resolve({{"status", head.status},
                              {"statusText", head.status_text},
                              {"url", head.url},
                              {"headers", headers_json(head.headers)},
                              {"rid", rid}});
            },
            [&](const std::string& why) {
              // The entry goes first, so the rid is already gone when the page hears of the
              // failure.
              forget(rid);
              answer.reject(why);
            });
      });
    });
    // {rid} -> {data: base64 text, done: bool}; done with empty data at the end of the body
    on("fetch_read_body", [this](Invocation& call, const Args& args) {
      int rid = static_cast<int>(args.integer("rid"));
      std::shared_ptr<HttpTransfer> transfer = find(rid, args);
      answer_from_blocking(call, [this, transfer, rid] {
        try {
          auto chunk = transfer->next_chunk();
          // A chunk is never marked done, even the last: a 300-byte body that came in one piece
          // takes two reads, one with the bytes and one empty with done true.
          if (chunk) return json{{"data", base64_encode(*chunk)}, {"done", false}};
        } catch (...) {
          // A failed body ends the exchange too; the rethrow passes the reason on to the page.
          forget(rid);
          throw;
        }
        forget(rid);
        return json{{"data", ""}, {"done", true}};
      });
    });
    // {rid} -> null: the request ends wherever it is; a pending fetch_send fails
    on_sync("fetch_cancel", [this](const Args& args) {
      cancel(static_cast<int>(args.integer("rid")));
      return json(nullptr);
    });
    // {rid} -> null: the rest of the body is not wanted
    on_sync("fetch_cancel_body", [this](const Args& args) {
      cancel(static_cast<int>(args.integer("rid")));
      return json(nullptr);
    });
  }

  ~HttpPlugin() override { cancel_all(); }

  void start(App& app) override {
    const Scope* scope = app.context().permissions.scope_of("http");
    scope_ = std::make_shared<UrlScope>(scope ? UrlScope::from_entries(scope->allow, scope->deny) : UrlScope({}, {}));
    // Requests belong to the page that made them.
    g_signal_connect(app.native().view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<HttpPlugin*>(self)->cancel_all();
                     }),
                     this);  // The background pool waits for its tasks at exit: no transfer may outlive the window.
    g_signal_connect(app.native().window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<HttpPlugin*>(self)->cancel_all(); }),
                     this);
  }

 private:
  // Hands out a share of the transfer, so the caller can wait on it after mutex_ is released.
  std::shared_ptr<HttpTransfer> find(int rid, const Args& args) {
    std::lock_guard lock(mutex_);
    auto it = exchanges_.find(rid);
    if (it == exchanges_.end()) args.fail("rid", "no request has this id");
    return it->second.transfer;
  }
  // Erasing a rid that cancel has already removed does nothing, so either may come first.
  void forget(int rid) {
    std::lock_guard lock(mutex_);
    exchanges_.erase(rid);
  }
  // An unknown rid is ignored, as the request may have ended by itself. The lock order is mutex_,
  // then the transfer's own mutex; run calls its failure callback without holding the latter, so
  // forget cannot deadlock with this.
  void cancel(int rid) {
    std::lock_guard lock(mutex_);
    auto it = exchanges_.find(rid);
    if (it == exchanges_.end()) return;
    it->second.transfer->cancel();
    exchanges_.erase(it);
  }
  void cancel_all() {
    std::lock_guard lock(mutex_);
    for (auto& [rid, exchange] : exchanges_) exchange.transfer->cancel();
    exchanges_.clear();
  }

  // Empty lists until start sets the real scope, so the pointer is never null. Each transfer
  // shares ownership of the scope it was made with.
  std::shared_ptr<const UrlScope> scope_ =
      std::make_shared<UrlScope>(std::vector<std::string>{}, std::vector<std::string>{});
  std::mutex mutex_;
  // Not reset when a page goes, so a late call with an old rid does not reach a newer request.
  int next_rid_ = 1;
  std::map<int, Exchange> exchanges_;
};

}  // namespace

std::unique_ptr<Plugin> http() { return std::make_unique<HttpPlugin>(); }

}  // namespace shell::plugins
