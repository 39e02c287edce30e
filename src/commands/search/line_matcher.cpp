// Compiles a pattern with PCRE2 in up to two forms and runs them: one for a single line, and a
// multiline one for a whole block, built only when block_search_is_exact allows it. Both forms
// share one match context and JIT stack, and each reuses its own match data, so a matcher must not
// run two searches at once even though its methods are const. The width macro has to precede
// pcre2.h, which uses it to choose the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "commands/search/line_matcher.h"

#include <pcre2.h>

#include <fmt/format.h>

namespace kova::commands {
namespace {

// Bounds for patterns that come from the user: a catastrophic one fails its call
// quickly instead of holding a worker.
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
// A match that needs more JIT stack than this ends with an error, which run reports like an
// exceeded limit.
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

std::string error_message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return fmt::format("error {}", code);
  return reinterpret_cast<const char*>(buffer);
}

// Owns both handles, so a copy would free them twice; build fills it in place by reference.
struct Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  ~Compiled() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }
};

}  // namespace

struct LineMatcher::Impl {
  Compiled line;
  std::optional<Compiled> block;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;

  ~Impl() {
    if (context) pcre2_match_context_free(context);
    if (jit_stack) pcre2_jit_stack_free(jit_stack);
  }

  // The whole subject is passed along with the offset, not a cut-off tail, so "^" can still see
  // whether a newline precedes `from`. The start returned counts from the beginning of the
  // subject.
  Result run(const Compiled& c, std::string_view subject, std::size_t from) const {
    Result r;
    const int rc =
        pcre2_match(c.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0, c.data, context);
    if (rc == PCRE2_ERROR_NOMATCH) return r;
    if (rc < 0) {
      r.error = fmt::format("the search pattern is too costly to match ({})", error_message(rc));
      return r;
    }
    r.matched = true;
    r.start = pcre2_get_ovector_pointer(c.data)[0];
    return r;
  }
};

// Reads the pattern as text and errs towards false: "[(*]" is refused although it holds no verb,
// which costs only the faster search. Skipping the character after a backslash keeps "\\A" from
// being taken for an anchor.
bool block_search_is_exact(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char next = pattern[++i];
      // Subject anchors, the start-of-match anchor and the match reset see past the line.
      if (next == 'A' || next == 'z' || next == 'Z' || next == 'G' || next == 'K') return false;
      continue;
    }
    if (c == '(' && i + 2 < pattern.size() && pattern[i + 1] == '?' && pattern[i + 2] == '<' &&
        i + 3 < pattern.size() && (pattern[i + 3] == '=' || pattern[i + 3] == '!')) {
      return false;  // a look-behind may look into the line before
    }
    if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '*') return false;  // verbs and start options
  }
  return true;
}

std::variant<std::unique_ptr<LineMatcher>, std::string> LineMatcher::compile(const std::string& pattern,
                                                                             bool ignore_case) {
  auto impl = std::make_unique<Impl>();
  // Without PCRE2_MATCH_INVALID_UTF, a line with broken UTF-8 would make the match fail with an
  // error instead of being searched around the bad bytes.
  const std::uint32_t base = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | (ignore_case ? PCRE2_CASELESS : 0);

  auto build = [&](std::uint32_t options, Compiled& out) -> std::optional<std::string> {
    int code = 0;
    PCRE2_SIZE offset = 0;
    out.code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &code, &offset, nullptr);
    if (!out.code) return fmt::format("regex parse error at offset {}: {}", offset, error_message(code));
    pcre2_jit_compile(out.code, PCRE2_JIT_COMPLETE);  // the interpreter runs when the JIT cannot
    out.data = pcre2_match_data_create_from_pattern(out.code, nullptr);
    return std::nullopt;
  };
  if (auto error = build(base, impl->line)) return *error;
  if (block_search_is_exact(pattern)) {
    impl->block.emplace();
    // A failure here is not reported, since the line form has already compiled and can do the work
    // alone.
    if (build(base | PCRE2_MULTILINE, *impl->block)) impl->block.reset();
  }

  impl->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl->context, kMatchLimit);
  pcre2_set_depth_limit(impl->context, kDepthLimit);
  impl->jit_stack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
  if (impl->jit_stack) pcre2_jit_stack_assign(impl->context, nullptr, impl->jit_stack);
  return std::unique_ptr<LineMatcher>(new LineMatcher(std::move(impl)));
}

LineMatcher::LineMatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
LineMatcher::~LineMatcher() = default;

bool LineMatcher::has_block_search() const { return impl_->block.has_value(); }

LineMatcher::Result LineMatcher::match_line(std::string_view line) const { return impl_->run(impl_->line, line, 0); }

// Needs has_block_search() to be true, as the optional is read unchecked. A hit may span lines, as
// "b\s+b" does in "b\nb", so it does not prove that one line matches alone.
LineMatcher::Result LineMatcher::find_in_block(std::string_view block, std::size_t from) const {
  return impl_->run(*impl_->block, block, from);
}

}  // namespace kova::commands
