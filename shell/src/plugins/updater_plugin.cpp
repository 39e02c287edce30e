// "updater": looks for a newer release at the configured endpoint, downloads its package,
// verifies the package's minisign signature against the configured public key, and only then
// installs it. Only an AppImage copy can replace itself: its image file is swapped atomically.

#include <cstdlib>
#include <map>
#include <mutex>

#include <glib.h>

#include "plugins/bundle_kind.h"
#include "plugins/http_transfer.h"
#include "plugins/minisign.h"
#include "plugins/support.h"
#include "plugins/update_release.h"
#include "shell/app.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

// The key looked up in a reply's "platforms" object.
constexpr const char* kPlatform = "linux-x86_64";
constexpr const char* kProgressEvent = "updater:download";

// One release found by check, kept under its rid. verified_package stays empty until download has
// accepted the signature, and install refuses an entry without it.
struct Update {
  Release release;
  std::optional<std::string> verified_package;
};

struct Fetched {
  ResponseHead head;
  std::string body;
};

// A GET over HTTPS only, redirects included; `on_started` hears the announced length (0 when
// unknown) and `on_chunk` each piece.
Fetched fetch(const std::string& url, long timeout_ms, const std::function<void(std::size_t)>& on_started = {},
              const std::function<void(std::size_t)>& on_chunk = {}) {
  static const auto https_only =
      std::make_shared<const UrlScope>(std::vector<std::string>{"https://**"}, std::vector<std::string>{});
  HttpRequest request;
  request.url = url;
  request.connect_timeout_ms = timeout_ms;
  HttpTransfer transfer(request, https_only);
  Fetched out;
  // The body is gathered whole in memory, because the signature check takes the package in one
  // piece.
  transfer.set_body_sink([&](std::string_view piece) {
    out.body.append(piece);
    if (on_chunk) on_chunk(piece.size());
    return true;
  });
  std::optional<std::string> failure;
  transfer.run(
      [&](const ResponseHead& head) {
        out.head = head;
        // Stays 0 without a length header, or when its value does not begin with a number, as
        // strtoull then converts nothing.
        std::size_t length = 0;
        for (const auto& [name, value] : head.headers) {
          if (g_ascii_strcasecmp(name.c_str(), "content-length") == 0)
            length = std::strtoull(value.c_str(), nullptr, 10);
        }
        // An error page is not announced as a started download.
        if (on_started && head.status == 200) on_started(length);
      },
      [&](const std::string& why) { failure = why; });
  // The callback only records the failure; it is thrown here, after run has returned.
  if (failure) throw std::runtime_error("the update server could not be reached: " + *failure);
  transfer.next_chunk();  // rethrows an error that ended the body
  return out;
}

// The commands form a chain joined by the rid: check stores an Update, download fills in its
// verified package, install writes that package over the running image. The work is done in
// blocking jobs, so mutex_ guards updates_ and next_rid_. endpoints_ and key_ are set in start and
// only read afterwards, without the lock. The jobs capture this, so the plugin must outlive them.
class UpdaterPlugin final : public TablePlugin {
 public:
  UpdaterPlugin() : TablePlugin("updater") {
    // {timeout?: ms} -> null (no update) | {rid, currentVersion, version, date, body, rawJson}
    on("check", [this](Invocation& call, const Args& args) {
      long timeout = static_cast<long>(args.opt_integer("timeout").value_or(30000));
      std::string current = call.app().context().package.version;
      answer_from_blocking(call, [this, timeout, current] { return check(timeout, current); });
    });
    // {rid} -> null once the package is downloaded and its signature verified; progress goes
    // to the event "updater:download" as {rid, event: "Started", data: {contentLength}},
    // {rid, event: "Progress", data: {chunkLength}} and {rid, event: "Finished"}
    on("download", [this](Invocation& call, const Args& args) {
      // The id is checked before the job is queued. Entries are not removed from updates_, so the
      // at() calls inside the job still find it.
      int rid = rid_of(args);
      App* app = &call.app();
      answer_from_blocking(call, [this, rid, app] {
        download(rid, *app);
        return json(nullptr);
      });
    });
    // {rid} -> null once installed; the new version runs after a restart
    on("install", [this](Invocation& call, const Args& args) {
      int rid = rid_of(args);
      answer_from_blocking(call, [this, rid] {
        install(rid);
        return json(nullptr);
      });
    });
    // {rid} -> null: download, verify and install
    on("download_and_install", [this](Invocation& call, const Args& args) {
      int rid = rid_of(args);
      App* app = &call.app();
      answer_from_blocking(call, [this, rid, app] {
        // If download throws, install is not reached and the image stays as it was.
        download(rid, *app);
        install(rid);
        return json(nullptr);
      });
    });
  }

  // Without an "updater" section both fields stay empty: check then reports that no endpoint is
  // configured, and download refuses for want of a key.
  void start(App& app) override {
    const auto& settings = app.context().plugin_settings;
    if (!settings.contains("updater")) return;
    const auto& updater = settings["updater"];
    if (updater.contains("endpoints")) endpoints_ = updater["endpoints"].get<std::vector<std::string>>();
    if (updater.contains("pubkey")) key_ = parse_minisign_key(updater["pubkey"].get<std::string>());
  }

 private:
  int rid_of(const Args& args) {
    int rid = static_cast<int>(args.integer("rid"));
    std::lock_guard lock(mutex_);
    if (!updates_.count(rid)) args.fail("rid", "no update has this id");
    return rid;
  }

  // Tries the endpoints in order and stops at the first usable answer. A 204, or a release that is
  // not newer, is such an answer and ends the search with null. A failed connection, another
  // status or an invalid reply moves on to the next endpoint.
  json check(long timeout, const std::string& current) {
    if (endpoints_.empty()) throw std::runtime_error("no update endpoint is configured");
    EndpointValues values;
    values.current_version = current;
    values.bundle_type = bundle_kind().value_or("unknown");
    std::string last_error;
    for (const auto& endpoint : endpoints_) {
      try {
        Fetched reply = fetch(fill_endpoint(endpoint, values), timeout);
        if (reply.head.status == 204) return nullptr;
        if (reply.head.status != 200)
          throw std::runtime_error("the update server answered " + std::to_string(reply.head.status));
        Release release = parse_release(reply.body, kPlatform);
        if (!is_newer_version(release.version, current)) return nullptr;
        // The answer is built before the release is moved into updates_ below, since its fields
        // would be unspecified afterwards.
        json answer = {{"currentVersion", current},
                       {"version", release.version},
                       {"date", release.date},
                       {"body", release.notes},
                       {"rawJson", release.raw}};
        // Taken only now, so that no other command waits for the lock during the network request.
        std::lock_guard lock(mutex_);
        int rid = next_rid_++;
        answer["rid"] = rid;
        updates_[rid] = Update{std::move(release), std::nullopt};
        return answer;
      } catch (const std::exception& e) {
        last_error = e.what();  // the next endpoint may answer
      }
    }
    // Reached only when every endpoint threw, so the message is the last endpoint's.
    throw std::runtime_error(last_error);
  }

  void download(int rid, App& app) {
    // Checked before any traffic, because a package could not be verified without the key.
    if (!key_) throw std::runtime_error("no valid update public key is configured; nothing is downloaded");
    Release release;
    {
      std::lock_guard lock(mutex_);
      // The release is copied so the lock can be let go before the long download.
      release = updates_.at(rid).release;
    }
    Fetched package = fetch(
        release.url, 30000,
        [&](std::size_t length) {
          app.emit(kProgressEvent, {{"rid", rid}, {"event", "Started"}, {"data", {{"contentLength", length}}}});
        },
        [&](std::size_t length) {
          app.emit(kProgressEvent, {{"rid", rid}, {"event", "Progress"}, {"data", {{"chunkLength", length}}}});
        });
    if (package.head.status != 200)
      throw std::runtime_error("the package download answered " + std::to_string(package.head.status));
    // A returned value is the reason for refusal; an empty result means the signature matched.
    // This must stay ahead of storing the package, as install relies on that order.
    if (auto refusal = minisign_refusal(*key_, release.signature, package.body)) {
      throw std::runtime_error("the update package was refused: " + *refusal);
    }
    app.emit(kProgressEvent, {{"rid", rid}, {"event", "Finished"}});
    std::lock_guard lock(mutex_);
    updates_.at(rid).verified_package = std::move(package.body);
  }

  void install(int rid) {
    std::string package;
    {
      std::lock_guard lock(mutex_);
      auto& update = updates_.at(rid);
      // An empty field means that download has not succeeded for this rid.
      if (!update.verified_package) throw std::runtime_error("the update has not been downloaded and verified");
      package = *update.verified_package;
    }
    // The AppImage runtime sets this variable to the path of the image file. A relative path is
    // refused, as it would depend on the working directory.
    const char* image = std::getenv("APPIMAGE");
    // An unknown bundle kind is an empty optional, which compares unequal to "appimage" and is
    // refused as well.
    if (bundle_kind() != "appimage" || !image || image[0] != '/') {
      throw std::runtime_error("this copy cannot replace itself; update it the way it was installed");
    }
    // Mode 0755 keeps the new image executable, so that it can be started again.
    write_file_atomically(image, package, 0755);
  }

  std::vector<std::string> endpoints_;
  std::optional<MinisignKey> key_;
  std::mutex mutex_;
  int next_rid_ = 1;
  std::map<int, Update> updates_;
};

}  // namespace

std::unique_ptr<Plugin> updater() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace shell::plugins
