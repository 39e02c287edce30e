/*
 * Renders a list of type declarations as one shared-mime-info document. Each declaration becomes a
 * mime-type element holding its comment, an optional parent type and its globs, in the order
 * given. The strings pass through xml_attribute on the way in.
 */
#include "commands/default_apps/mime_package.h"

#include <string_view>

#include <fmt/format.h>

namespace kova::default_apps {
namespace {

// Serves attributes and element text alike. Apostrophes can stay because the attributes are
// written in double quotes. Working character by character keeps the "&" of a replacement from
// being escaped again.
std::string xml_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string mime_package_xml(const std::vector<MimeTypeDeclaration>& types) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto& t : types) {
    xml += fmt::format("  <mime-type type=\"{}\">\n", xml_attribute(t.type));
    xml += fmt::format("    <comment>{}</comment>\n", xml_attribute(t.comment));
    if (!t.sub_class_of.empty()) xml += fmt::format("    <sub-class-of type=\"{}\"/>\n", xml_attribute(t.sub_class_of));
    for (const auto& glob : t.globs) {
      // A weight of 50 is what a reader assumes when the attribute is absent, so it is left out;
      // 60 is written as weight="60".
      if (t.glob_weight == 50) {
        xml += fmt::format("    <glob pattern=\"{}\"/>\n", xml_attribute(glob));
      } else {
        xml += fmt::format("    <glob pattern=\"{}\" weight=\"{}\"/>\n", xml_attribute(glob), t.glob_weight);
      }
    }
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  return xml;
}

}  // namespace kova::default_apps
