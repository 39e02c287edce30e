// Writes the command table as JSON: name, kind and parameters of every command, in table order.
// The front end's tests compare it with the command types they call through.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/command_table.h"

namespace {

std::string_view kind_name(kova::Kind kind) {
  switch (kind) {
    case kova::Kind::sync: return "sync";
    case kova::Kind::async: return "async";
    case kova::Kind::blocking: return "blocking";
  }
  return "";
}

std::string_view type_name(kova::ArgType type) {
  using T = kova::ArgType;
  switch (type) {
    case T::text: return "text";
    case T::path: return "path";
    case T::boolean: return "boolean";
    case T::u64: return "u64";
    case T::u16: return "u16";
    case T::number: return "number";
    case T::text_list: return "text_list";
    case T::path_list: return "path_list";
    case T::u16_list: return "u16_list";
    case T::text_map: return "text_map";
    case T::any: return "any";
  }
  return "";
}

nlohmann::ordered_json contract() {
  nlohmann::ordered_json commands = nlohmann::ordered_json::array();
  for (const kova::CommandSpec& spec : kova::command_table()) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const kova::Param& param : spec.params) {
      args.push_back({{"key", param.key}, {"type", type_name(param.type)}, {"optional", param.optional}});
    }
    commands.push_back({{"name", spec.name}, {"kind", kind_name(spec.kind)}, {"args", std::move(args)}});
  }
  return commands;
}

}  // namespace

// With a path, writes the file there; without, prints to standard output.
int main(int argc, char** argv) {
  const std::string text = contract().dump(2) + "\n";
  if (argc < 2) {
    std::cout << text;
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "kova_command_contract: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
