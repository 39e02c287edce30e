// Generated Markdown roots for the benchmarks: about 2 KB a document, linked to each other.
#pragma once

#include <string>

namespace zeph {

inline constexpr int kFolders = 100;
inline constexpr int kTags = 60;
inline constexpr int kLinksPerDoc = 5;

std::string relative_path(int doc);

std::string document_text(int doc, int total);

}  // namespace zeph
