#include "commands/library/json_text.h"

#include <algorithm>
#include <future>
#include <vector>

#include "json/limited_json.h"

namespace kova::library {
namespace {

using nlohmann::json;

// Texts from file names may carry stray bytes; they become U+FFFD rather than fail.
constexpr auto kStrayBytes = json::error_handler_t::replace;
// Replies to the page are ASCII: the web view carries a text holding any other character as
// 16-bit text, two to three times slower (a 3 MB library list with one accent: 60-80 ms, not 20-25).
constexpr bool kAsciiReplies = true;

// A member name that needs no escaping: printable ASCII without quote or backslash.
bool writes_as_is(const std::string& name) {
  for (const unsigned char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

class RewritingWriter {
 public:
  RewritingWriter(std::string& out, const TextRewrite& rewrite, bool shared = true)
      : out_(out),
        rewrite_(rewrite),
        shared_(shared),
        scalars_(nlohmann::detail::output_adapter<char, std::string>(out), ' ', kStrayBytes) {}

  void write_object_with(const json& others, std::string_view key, std::string_view key_text) {
    out_.reserve(out_.size() + key_text.size() + key.size() + 4);
    out_.push_back('{');
    bool first = true;
    bool placed = false;
    const auto separate = [&] {
      if (!first) out_.push_back(',');
      first = false;
    };
    const auto place = [&] {
      separate();
      write_name(std::string(key));
      out_.push_back(':');
      out_.append(key_text);
      placed = true;
    };
    for (auto member = others.begin(); member != others.end(); ++member) {
      if (member.key() == key) continue;
      if (!placed && key < std::string_view(member.key())) place();
      separate();
      write_name(member.key());
      out_.push_back(':');
      write(member.value());
    }
    if (!placed) place();
    out_.push_back('}');
  }

  void write_list(const json& list) {
    out_.push_back('[');
    if (list.size() >= kSharedItems && shared_) {
      write_shared(list.get_ref<const json::array_t&>());
    } else {
      write_items(list.begin(), list.end());
    }
    out_.push_back(']');
  }

  void write(const json& value) {
    switch (value.type()) {
      case json::value_t::object: write_members(value); return;
      case json::value_t::array: write_list(value); return;
      case json::value_t::string:
        if (auto replaced = rewrite_(value.get_ref<const std::string&>())) {
          scalars_.dump(json(std::move(*replaced)), false, kAsciiReplies, 0);
          return;
        }
        [[fallthrough]];
      default: scalars_.dump(value, false, kAsciiReplies, 0);
    }
  }

 private:
  template <class Items>
  void write_items(Items begin, Items end) {
    for (auto item = begin; item != end; ++item) {
      if (item != begin) out_.push_back(',');
      write(*item);
    }
  }

  void write_members(const json& object) {
    out_.push_back('{');
    bool first = true;
    for (auto member = object.begin(); member != object.end(); ++member) {
      if (!first) out_.push_back(',');
      first = false;
      write_name(member.key());
      out_.push_back(':');
      write(member.value());
    }
    out_.push_back('}');
  }

  // A long list (the documents of a library) in a few parts written side by side, then joined:
  // the same text as written in one go. Lists inside the parts are written in one go.
  void write_shared(const json::array_t& items) {
    const std::size_t count = std::min<std::size_t>(kMostParts, items.size() / (kSharedItems / kMostParts));
    std::vector<std::string> parts(count);
    std::vector<std::future<void>> writing;
    const auto bounds = [&](std::size_t part) {
      return items.begin() + static_cast<std::ptrdiff_t>(items.size() * part / count);
    };
    for (std::size_t part = 1; part < count; ++part) {
      writing.push_back(std::async(std::launch::async, [&, part] {
        RewritingWriter(parts[part], rewrite_, false).write_items(bounds(part), bounds(part + 1));
      }));
    }
    RewritingWriter(parts[0], rewrite_, false).write_items(bounds(0), bounds(1));
    for (std::future<void>& part : writing) part.get();
    std::size_t length = out_.size() + count;
    for (const std::string& part : parts) length += part.size();
    out_.reserve(length + 1);
    for (std::size_t part = 0; part < count; ++part) {
      if (part != 0 && !parts[part].empty()) out_.push_back(',');
      out_.append(parts[part]);
    }
  }

  void write_name(const std::string& name) {
    if (!writes_as_is(name)) {
      scalars_.dump(json(name), false, kAsciiReplies, 0);
      return;
    }
    out_.push_back('"');
    out_.append(name);
    out_.push_back('"');
  }

  static constexpr std::size_t kSharedItems = 2048;
  static constexpr std::size_t kMostParts = 4;

  std::string& out_;
  const TextRewrite& rewrite_;
  bool shared_;
  // The library's own writer for texts and numbers; it appends to `out_` as it goes.
  nlohmann::detail::serializer<json> scalars_;
};

const TextRewrite& unchanged_texts() {
  static const TextRewrite kUnchanged = [](const std::string&) { return std::optional<std::string>(); };
  return kUnchanged;
}

}  // namespace

std::string compact_text(const nlohmann::json& value) { return value.dump(-1, ' ', false, kStrayBytes); }

std::string compact_text(const nlohmann::json& value, const TextRewrite& rewrite) {
  std::string out;
  RewritingWriter(out, rewrite).write(value);
  return out;
}

std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text,
                                     const TextRewrite& rewrite) {
  std::string out;
  RewritingWriter(out, rewrite).write_object_with(others, key, key_text);
  return out;
}

std::string ascii_compact_text(const nlohmann::json& value) { return compact_text(value, unchanged_texts()); }

std::string compact_text_with_member(const nlohmann::json& others, std::string_view key, std::string_view key_text) {
  return compact_text_with_member(others, key, key_text, unchanged_texts());
}

Fallible<nlohmann::json> parse_json_text(std::string_view text) {
  std::string fault;
  if (auto value = parse_json_limited(text, kJsonMaxDepth, &fault)) return Fallible<nlohmann::json>::good(*value);
  return Fallible<nlohmann::json>::bad(fault);
}

}  // namespace kova::library
