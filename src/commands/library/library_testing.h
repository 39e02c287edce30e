#pragma once
// For tests: a temporary home with the library variables cleared, and an engine stand-in
// that records what it receives.

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/library/zeph_bridge.h"
#include "test_support/temp_folder.h"

namespace kova::library::testing {

// Sets (or, with nothing, unsets) variables for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// HOME is a fresh folder; every other variable the library reads is unset, the trash lies
// inside the home.
class LibraryHome {
 public:
  LibraryHome() {
    env.set("HOME", home.path());
    env.set("XDG_DATA_HOME", home / ".local/share");
    for (const char* name : {"USERPROFILE", "KOVA_ZEPH_ORRERY_LIB", "KOVA_AI_MEMORY_ORRERY_LIB", "KOVA_ZEPH_PYTHON",
                             "KOVA_ZEPH_ENGINE_DIR"}) {
      env.set(name, std::nullopt);
    }
  }
  std::string library_file() const { return home / ".orrery/kova-md-zeph/memory.orrery"; }
  std::string memory_file() const { return home / ".orrery/kova-md-ai/memory.orrery"; }
  std::string operator/(const std::string& relative) const { return home / relative; }

  test_support::TempFolder home;
  ScopedEnv env;
};

struct EngineCall {
  std::string op;
  std::string library_file;
  nlohmann::json request;
};

// Answers every call with `reply` (or the per-operation reply) and keeps the calls.
class RecordingEngine {
 public:
  std::vector<EngineCall> calls;
  std::map<std::string, zeph::OpResult> replies;
  zeph::OpResult default_reply = zeph::OpResult::success(nlohmann::json::object());

  Engine engine() {
    return [this](std::string_view op, const std::string& file, const nlohmann::json& request) {
      calls.push_back({std::string(op), file, request});
      const auto found = replies.find(std::string(op));
      return found != replies.end() ? found->second : default_reply;
    };
  }
  std::vector<std::string> ops() const {
    std::vector<std::string> names;
    for (const EngineCall& call : calls) names.push_back(call.op);
    return names;
  }
};

}  // namespace kova::library::testing
