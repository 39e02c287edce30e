#pragma once
// A file written piece by piece beside its target and renamed over it only when complete:
// until commit() the target keeps its old content (or stays missing).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kova::cloud {

class StagedFile {
 public:
  // Creates the target's missing folders (failures left to the file's own creation), then
  // the temporary file. Fails with the operating system's text.
  static std::variant<StagedFile, std::string> begin(const std::string& target);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();  // abandons an uncommitted file

  std::optional<std::string> append(std::string_view bytes);
  // Flushes, takes the old file's permissions, renames over the target.
  std::optional<std::string> commit();

  const std::string& temp_path() const { return temp_path_; }

 private:
  StagedFile(int fd, std::string target, std::string temp_path)
      : fd_(fd), target_(std::move(target)), temp_path_(std::move(temp_path)) {}
  void abandon();

  int fd_;
  std::string target_;  // links resolved, so a link keeps pointing at the new content
  std::string temp_path_;
};

}  // namespace kova::cloud
