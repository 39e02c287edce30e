/*
 * Reads optional request members without raising errors: a missing key or a request that is not an
 * object counts as absent, and the typed readers also treat a value of another type as absent.
 */
#include "ops/operations.h"

namespace zeph {

// The result points into request, so it must not outlive it.
const Json* member(const Json& request, const char* key) {
  if (!request.is_object()) return nullptr;
  const auto it = request.find(key);
  return it == request.end() ? nullptr : &*it;
}

std::string text_member(const Json& request, const char* key) {
  const Json* value = member(request, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

bool true_member(const Json& request, const char* key) {
  const Json* value = member(request, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

}  // namespace zeph
