#include "crash/source_path.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(ShortenSourcePath, KeepsTheFoldersThatNameTheSource) {
  const struct {
    std::string_view path, shortened;
  } cases[] = {
      // the program's own sources keep their top folder and below
      {"/work/main/src/lib/dispatch.cpp", "src/lib/dispatch.cpp"},
      {"/home/jane/kova/shell/src/app.cpp", "shell/src/app.cpp"},
      {"/x/y/zeph-core/src/ops/a.cpp", "zeph-core/src/ops/a.cpp"},
      {"/build/kova-md-1.4.11/src/main.cpp", "src/main.cpp"},
      {"C:\\Users\\jane\\kova\\src\\lib\\x.cpp", "src/lib/x.cpp"},
      // already short: unchanged
      {"src/lib/dispatch.cpp", "src/lib/dispatch.cpp"},
      {"zeph-core/src/ops/a.cpp", "zeph-core/src/ops/a.cpp"},
      {"shell/src/app.cpp", "shell/src/app.cpp"},
      {"src/shell/x.cpp", "src/shell/x.cpp"},
      // a checkout under a folder named src
      {"/home/jane/src/kova/src/lib/x.cpp", "src/lib/x.cpp"},
      {"/home/jane/src/kova/zeph-core/src/a.cpp", "zeph-core/src/a.cpp"},
      {"notes/src/x.cpp", "src/x.cpp"},
      // installed headers keep their path below the include folder
      {"/usr/include/c++/12/bits/stl_vector.h", "c++/12/bits/stl_vector.h"},
      {"/usr/include/fmt/core.h", "fmt/core.h"},
      {"/usr/include/nlohmann/detail/input/lexer.hpp", "nlohmann/detail/input/lexer.hpp"},
      // other absolute paths keep their last two components
      {"/home/user/work/app/main.x", "app/main.x"},
      {"/usr/lib/gcc/x86_64-linux-gnu/12/include/stddef.h", "include/stddef.h"},
      {"C:\\Users\\jane\\proj\\main.cpp", "proj/main.cpp"},
      {"C:/x", "C:/x"},
      {"/tmp", "/tmp"},
      {"/a/b/", "b/"},
      {"/", "/"},
      // relative paths without a known folder only change their separators
      {"lib\\x.cpp", "lib/x.cpp"},
      {"main.cpp", "main.cpp"},
      {"C:", "C:"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_source_path(c.path), c.shortened) << c.path;
}

}  // namespace
}  // namespace kova
