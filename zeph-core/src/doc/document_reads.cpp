/*
 * Reads and analyses stored paths in parallel, each index filling its own preallocated slot, so
 * the threads need no lock and results keep the order of the paths.
 */
#include "doc/document_reads.h"

#include "base/file_io.h"
#include "portable/parallel_work.h"
#include "portable/portable_path.h"

namespace zeph {

std::vector<DocumentRead> read_documents(const std::vector<const std::string*>& stored_paths) {
  std::vector<DocumentRead> reads(stored_paths.size());
  parallel_for(stored_paths.size(), [&](std::size_t i) {
    // The pointers must be non-null and outlive the call.
    const std::string& stored_path = *stored_paths[i];
    reads[i].metadata = file_status(resolve_stored_path(stored_path));
    reads[i].facts = analyse_document(stored_path);
    // Needs the facts from the line before.
    reads[i].statements = document_statements(stored_path, reads[i].facts, std::nullopt);
  });
  return reads;
}

}  // namespace zeph
