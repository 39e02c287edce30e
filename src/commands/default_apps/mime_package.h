#pragma once
// A shared-mime-info package: the XML that declares types the system's database lacks.

#include <string>
#include <vector>

namespace kova::default_apps {

struct MimeTypeDeclaration {
  std::string type;
  std::string comment;
  std::string sub_class_of;  // empty for none
  std::vector<std::string> globs;
  int glob_weight = 50;  // the database's default weight
};

std::string mime_package_xml(const std::vector<MimeTypeDeclaration>& types);

}  // namespace kova::default_apps
