/*
 * Holds the command line in a function-local static; until it is set, readers get an empty list.
 */
#include "lib/process_args.h"

namespace kova {
namespace {
std::vector<std::string>& storage() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void set_process_args(int argc, char** argv) { storage().assign(argv, argv + argc); }
const std::vector<std::string>& process_args() { return storage(); }
}  // namespace kova
