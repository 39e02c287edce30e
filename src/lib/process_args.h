#pragma once
#include <string>
#include <vector>

namespace kova {
// The command line as the process received it, program path first.
void set_process_args(int argc, char** argv);
const std::vector<std::string>& process_args();
}  // namespace kova
