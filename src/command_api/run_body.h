#pragma once
// For tests: runs a command body as the dispatcher would, with already decoded arguments and
// no window behind the call.

#include <nlohmann/json.hpp>

#include "command_api/command_api.h"

namespace kova::testing {

inline shell::Answer run_body(const Body& body, nlohmann::json args) {
  shell::Invocation call("test", args, nullptr, [](shell::Answer) {});
  return body(Args(std::move(args)), call);
}

}  // namespace kova::testing
