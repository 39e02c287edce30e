// Documents read and analysed ahead of their ingest, several at a time.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "doc/analysis.h"
#include "doc/doc_statements.h"

namespace zeph {

struct DocumentRead {
  // Taken before the read, so that a change during the read shows as a changed fingerprint.
  std::optional<struct stat> metadata;
  DocFacts facts;
  // Its statements for a document without user overrides.
  DocumentStatements statements;
};

// analyse_document of each stored path, with its file's metadata and plain statements, in the order given. The work is
// shared among a few threads that see the calling thread's portable environment.
std::vector<DocumentRead> read_documents(const std::vector<const std::string*>& stored_paths);

}  // namespace zeph
