// The engine operations behind native_dispatch, one per operation name.
#pragma once

#include <string>

#include "base/json_text.h"
#include "zeph/engine.h"

namespace zeph {

// Read-only: `load` (docs_list.h) and `roots` (roots.h) live beside their helpers.
OpResult op_concepts(const std::string& library_file, const Json& request);
OpResult op_protected(const std::string& library_file, const Json& request);
OpResult op_doc_by_id(const std::string& library_file, const Json& request);
OpResult op_aliases(const std::string& library_file, const Json& request);
OpResult op_resolve(const std::string& library_file, const Json& request);
OpResult op_locate_root(const std::string& library_file, const Json& request);

// Mutating.
OpResult op_meta(const std::string& library_file, const Json& request);
OpResult op_ingest(const std::string& library_file, const Json& request);
OpResult op_remove(const std::string& library_file, const Json& request);
OpResult op_unchart(const std::string& library_file, const Json& request);
OpResult op_reindex(const std::string& library_file);
OpResult op_tension(const std::string& library_file, const Json& request);
OpResult op_migrate(const std::string& library_file, const Json& request);
OpResult op_merge(const std::string& library_file, const Json& request);
OpResult op_library(const std::string& library_file, const Json& request);
OpResult op_library_touch(const std::string& library_file, const Json& request);
OpResult op_reset(const std::string& library_file, const Json& request);

// The request's member when it is a text; otherwise the empty text.
std::string text_member(const Json& request, const char* key);
// True only for the JSON value true.
bool true_member(const Json& request, const char* key);
// The member, or nullptr when the request lacks it.
const Json* member(const Json& request, const char* key);

}  // namespace zeph
