#pragma once
// Runs a program with an argument vector (never through a shell), feeding its standard
// input while reading its standard output and error, so a child that answers before it
// has read everything never deadlocks with us.

#include <optional>
#include <string>
#include <vector>

namespace kova::library {

struct ChildRun {
  enum class Failure { none, spawn, write_input, wait };
  Failure failure = Failure::none;
  std::string error;   // the operating system's text, when failed
  int exit_code = -1;  // -1 when the child did not exit normally
  std::string out, err;
};

// `program` is looked up on PATH. With no input, standard input is closed at once.
// A child that closes its input early is not a failure: what it printed counts.
ChildRun run_child(const std::vector<std::string>& argv, const std::optional<std::string>& input);

}  // namespace kova::library
