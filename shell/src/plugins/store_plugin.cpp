// "store": JSON key-value files under $APPLOCALDATA. A store is loaded once per path and
// known by its id; with automatic saving a change is written after a short quiet spell.

#include <map>
#include <memory>
#include <mutex>

#include "app_native.h"
#include "permissions/path_scope.h"
#include "plugins/path_rules.h"
#include "plugins/store_file.h"
#include "plugins/support.h"
#include "shell/plugins.h"

namespace shell::plugins {
namespace {

using ordered = nlohmann::ordered_json;

constexpr int kDefaultAutoSaveMs = 100;

class StorePlugin;

struct OpenStore {
  explicit OpenStore(StoreFile f) : file(std::move(f)) {}
  StorePlugin* owner = nullptr;
  StoreFile file;
  std::optional<int> auto_save_ms;
  guint timer = 0;
  bool dirty = false;
  // Saves run on the blocking pool; the generation keeps an older text from landing last.
  std::shared_ptr<std::mutex> write_lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::uint64_t> written = std::make_shared<std::uint64_t>(0);
  std::uint64_t generation = 0;
};

class StorePlugin final : public TablePlugin {
 public:
  StorePlugin() : TablePlugin("store") {
    // {path, options?: {autoSave?: bool | ms, defaults?: object, overrideDefaults?: bool}} -> rid.
    // A relative path lies in $APPLOCALDATA; the same path gives the same store.
    on("load", [this](Invocation& call, const Args& args) {
      std::string path = resolve(call, args);
      for (auto& [rid, store] : stores_) {
        if (store->file.path() == path) return call.resolve(rid);
      }
      Args options = args.object("options");
      const json* defaults = options.find("defaults");
      if (defaults && !defaults->is_object()) options.fail("defaults", "expected an object");
      auto store = std::make_unique<OpenStore>(StoreFile(path, defaults ? ordered(*defaults) : ordered::object(),
                                                         options.boolean("overrideDefaults", false)));
      store->file.load();
      store->owner = this;
      store->auto_save_ms = kDefaultAutoSaveMs;
      if (const json* auto_save = options.find("autoSave")) {
        if (auto_save->is_boolean()) {
          store->auto_save_ms = auto_save->get<bool>() ? std::optional<int>(kDefaultAutoSaveMs) : std::nullopt;
        } else if (auto_save->is_number_integer() && auto_save->get<int>() >= 0) {
          store->auto_save_ms = auto_save->get<int>();
        } else {
          options.fail("autoSave", "expected a boolean or a number of milliseconds");
        }
      }
      int rid = next_rid_++;
      stores_[rid] = std::move(store);
      call.resolve(rid);
    });
    // {path} -> rid | null
    on("get_store", [this](Invocation& call, const Args& args) {
      std::string path = resolve(call, args);
      for (auto& [rid, store] : stores_) {
        if (store->file.path() == path) return call.resolve(rid);
      }
      call.resolve(nullptr);
    });
    // {rid, key} -> [value, exists]
    on_sync("get", [this](const Args& args) {
      ordered& data = find(args).file.data();
      std::string key = args.string("key");
      auto it = data.find(key);
      return it == data.end() ? json::array({nullptr, false}) : json::array({json(*it), true});
    });
    // {rid, key, value} -> null
    on_sync("set", [this](const Args& args) {
      OpenStore& store = find(args);
      const json* value = args.find("value");
      store.file.data()[args.string("key")] = value ? ordered(*value) : ordered(nullptr);
      changed(store);
      return json(nullptr);
    });
    // {rid, key} -> bool
    on_sync("has", [this](const Args& args) { return json(find(args).file.data().contains(args.string("key"))); });
    // {rid, key} -> bool: whether the key was there
    on_sync("delete", [this](const Args& args) {
      OpenStore& store = find(args);
      bool had = store.file.data().erase(args.string("key")) > 0;
      if (had) changed(store);
      return json(had);
    });
    // {rid} -> null
    on_sync("clear", [this](const Args& args) {
      OpenStore& store = find(args);
      store.file.data() = ordered::object();
      changed(store);
      return json(nullptr);
    });
    // {rid} -> null: back to the defaults given to load
    on_sync("reset", [this](const Args& args) {
      OpenStore& store = find(args);
      store.file.reset();
      changed(store);
      return json(nullptr);
    });
    // {rid} -> [key]
    on_sync("keys", [this](const Args& args) {
      json keys = json::array();
      for (auto& [key, value] : find(args).file.data().items()) keys.push_back(key);
      return keys;
    });
    // {rid} -> [value]
    on_sync("values", [this](const Args& args) {
      json values = json::array();
      for (auto& [key, value] : find(args).file.data().items()) values.push_back(json(value));
      return values;
    });
    // {rid} -> [[key, value]]
    on_sync("entries", [this](const Args& args) {
      json entries = json::array();
      for (auto& [key, value] : find(args).file.data().items()) entries.push_back(json::array({key, json(value)}));
      return entries;
    });
    // {rid} -> number of keys
    on_sync("length", [this](const Args& args) { return json(find(args).file.data().size()); });
    // {rid} -> null: the file read again; unsaved changes are dropped
    on_sync("reload", [this](const Args& args) {
      OpenStore& store = find(args);
      store.file.load();
      store.dirty = false;
      return json(nullptr);
    });
    // {rid} -> null once the file is written
    on("save", [this](Invocation& call, const Args& args) {
      OpenStore& store = find(args);
      cancel_timer(store);
      auto write = save_task(store);
      answer_from_blocking(call, [write] {
        write();
        return json(nullptr);
      });
    });
  }

  ~StorePlugin() override { flush_all(); }

  void start(App& app) override {
    app_ = &app;
    // Nothing set is lost when the window goes: pending saves are written at once.
    g_signal_connect(app.native().window, "destroy",
                     G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<StorePlugin*>(self)->flush_all(); }),
                     this);
  }

 private:
  std::string resolve(Invocation& call, const Args& args) {
    const std::string& root = call.app().app_local_data_dir();
    std::string path = args.string("path");
    if (path.empty()) args.fail("path", "expected a file name");
    std::string full = path[0] == '/' ? path : root + "/" + path;
    PathScope inside({root + "/**"}, {}, "", "");
    auto checked = inside.check(full);
    if (!checked || *checked == resolve_for_check(root).value_or(root)) {
      throw std::runtime_error("a store lives in the application data folder: " + path);
    }
    return *checked;
  }

  OpenStore& find(const Args& args) {
    auto it = stores_.find(static_cast<int>(args.integer("rid")));
    if (it == stores_.end()) args.fail("rid", "no store has this id");
    return *it->second;
  }

  void changed(OpenStore& store) {
    store.dirty = true;
    if (!store.auto_save_ms) return;
    cancel_timer(store);
    store.timer = g_timeout_add(static_cast<guint>(*store.auto_save_ms), &StorePlugin::on_timer, &store);
  }

  static gboolean on_timer(gpointer p) {
    auto* store = static_cast<OpenStore*>(p);
    store->timer = 0;
    StorePlugin* self = store->owner;
    auto write = self->save_task(*store);
    self->app_->runtime().spawn_blocking([write] {
      try {
        write();
      } catch (const std::exception& e) {
        g_warning("automatic save failed: %s", e.what());
      }
    });
    return G_SOURCE_REMOVE;
  }

  static void cancel_timer(OpenStore& store) {
    if (store.timer) g_source_remove(store.timer);
    store.timer = 0;
  }

  // The store's text now, and a task that writes it unless a newer text was written first.
  std::function<void()> save_task(OpenStore& store) {
    store.dirty = false;
    std::uint64_t generation = ++store.generation;
    return [path = store.file.path(), text = store.file.snapshot(), lock = store.write_lock, written = store.written,
            generation] {
      std::lock_guard guard(*lock);
      if (*written >= generation) return;
      StoreFile::write(path, text);
      *written = generation;
    };
  }

  void flush_all() {
    for (auto& [rid, store] : stores_) {
      if (!store->dirty) continue;
      cancel_timer(*store);
      try {
        save_task (*store)();
      } catch (const std::exception& e) {
        g_warning("saving %s failed: %s", store->file.path().c_str(), e.what());
      }
    }
  }

  App* app_ = nullptr;
  int next_rid_ = 1;
  std::map<int, std::unique_ptr<OpenStore>> stores_;
};

}  // namespace

std::unique_ptr<Plugin> store() { return std::make_unique<StorePlugin>(); }

}  // namespace shell::plugins
