/*
 * Derives paths and Markdown text from the document number and the total alone, so every run
 * produces the same files and links.
 */
#include "generated_root.h"

#include <fmt/format.h>

namespace zeph {

// Document 250 becomes "area50/note 250.md". The full number stays in the name, so documents
// sharing a folder do not collide.
std::string relative_path(int doc) { return fmt::format("area{}/note {}.md", doc % kFolders, doc); }

// Front matter, headings, wiki and Markdown links, prose, a code block.
std::string document_text(int doc, int total) {
  std::string text = fmt::format("---\ntitle: Note {}\ntags: [tag{}, tag{}, tag{}]\ncategory: cat{}\n---\n", doc,
                                 doc % kTags, (doc * 7) % kTags, (doc * 13) % kTags, doc % 10);
  for (int section = 0; section < 6; ++section) {
    text += fmt::format("\n## Section {} of note {}\n\n", section, doc);
    text += "Some words about the topic at hand, with a little more detail to make the paragraph longer. ";
    text += "Another sentence follows here so that the section reads like ordinary notes.\n";
    if (section < kLinksPerDoc) {
      // The remainder keeps each target among the generated documents, provided `total` is their
      // count and not zero. Document 3 of 1,000 links to 94, 111, 128, 145 and 162.
      const int target = (doc * 31 + section * 17 + 1) % total;
      text += section % 2 == 0 ? fmt::format("See [[note {}]] for more.\n", target)
                               : fmt::format("Also [the other](note%20{}.md).\n", target);
    }
  }
  text += "\n```\n# not a heading [[not a link]]\n```\n";
  return text;
}

}  // namespace zeph
