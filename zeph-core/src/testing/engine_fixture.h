// A library in a temporary folder with one portable root, and calls through native_dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_text.h"
#include "test_support/temp_folder.h"
#include "zeph/engine.h"

namespace zeph::testing {

using ProgressCall = std::tuple<std::string, std::uint64_t, std::uint64_t>;

// The process has one sink; tests share this recorder, which they clear before use.
std::vector<ProgressCall>& progress_calls();

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The request with `env` {"r": <root folder>} added.
  Json with_env(Json request) const;
  // Fails the test when the operation fails.
  Json call(std::string_view op, Json request = Json::object());
  OpResult attempt(std::string_view op, Json request = Json::object());

  // Writes root/<relative> and returns its stored path "zeph://r/<relative>".
  std::string doc(std::string_view relative, std::string_view content);
  Json ingest(const std::vector<std::string>& paths, bool force = false);
  // The library file's nodes and edges as JSON, every edge without its time of making.
  Json library_rows() const;
  // The raw bytes of a file, or "<missing>".
  std::string bytes_of(const std::string& path) const;

  kova::test_support::TempFolder dir;
  std::string root_folder = dir.file("root");
  std::string library = dir.file("lib.orrery");
};

}  // namespace zeph::testing
