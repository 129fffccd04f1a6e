// GLSL text a project carries, bounded before the compiler sees it and compiled on a
// thread of its own. The compiler's memory, and its stack on a long expression, grow
// with the text after macro expansion, which a few lines of macros can make as large as
// they like; so the expanded length is counted first, without running the preprocessor.
#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "zub/core/thread.hpp"
#include "zub/graphics/pipeline.hpp"

namespace zub::graphics {

namespace {

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Token {
  std::string_view text;
  bool ident = false;
};

// Tokens with, for each '(', the distance to its ')' (0 when it has none).
struct Tokens {
  std::vector<Token> list;
  std::vector<size_t> to_close;

  void match() {
    to_close.assign(list.size(), 0);
    std::vector<size_t> open;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].text == "(") open.push_back(i);
      else if (list[i].text == ")" && !open.empty()) {
        to_close[open.back()] = i - open.back();
        open.pop_back();
      }
    }
  }
};

struct Macro {
  bool function_like = false;
  std::vector<std::string_view> params;
  Tokens body;
};

// The tokens outside preprocessor lines and in the conditions the preprocessor expands
// (#if, #elif, #line), and every #define; comments and other directives are left out. A
// line continuation joins lines, as in the compiler. A token is an identifier, a number,
// or any other single character (so a longer operator counts more than once).
struct Scanned {
  Tokens source;
  std::map<std::string_view, std::vector<Macro>> macros;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Scanned scan() {
    Scanned out;
    bool line_start = true;
    while (true) {
      line_start = skip_space(false) || line_start;
      if (at_ >= text_.size()) break;
      if (line_start && text_[at_] == '#') {
        ++at_;
        directive(out);
        continue;
      }
      line_start = false;
      out.source.list.push_back(next());
    }
    out.source.match();
    return out;
  }

 private:
  // Skips white space, continuations and comments; true when it passed a line end. In a
  // directive it stops before the line end.
  bool skip_space(bool in_directive) {
    bool newline = false;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
      if (c == '\\' && (after == '\n' || after == '\r')) {
        at_ += 2;
        if (after == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
      } else if (c == '\n' || c == '\r') {
        if (in_directive) return true;
        newline = true;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && after == '/') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else if (c == '/' && after == '*') {
        const size_t end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else {
        break;
      }
    }
    return newline;
  }

  Token next() {
    const size_t start = at_;
    const char c = text_[at_];
    if (ident_start(c)) {
      while (at_ < text_.size() && ident_char(text_[at_])) ++at_;
      return {text_.substr(start, at_ - start), true};
    }
    if (digit(c) || (c == '.' && at_ + 1 < text_.size() && digit(text_[at_ + 1]))) {
      ++at_;
      while (at_ < text_.size()) {
        const char d = text_[at_];
        const bool exponent_sign = (d == '+' || d == '-') && (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E');
        if (!ident_char(d) && d != '.' && !exponent_sign) break;
        ++at_;
      }
      return {text_.substr(start, at_ - start), false};
    }
    ++at_;
    return {text_.substr(start, 1), false};
  }

  void directive(Scanned& out) {
    std::vector<Token> line;
    bool name_then_paren = false;
    while (!skip_space(true) && at_ < text_.size()) {
      line.push_back(next());
      if (line.size() == 2) name_then_paren = at_ < text_.size() && text_[at_] == '(';
    }
    if (line.empty()) return;
    const std::string_view kind = line[0].text;
    if (kind == "if" || kind == "elif" || kind == "line") {
      out.source.list.insert(out.source.list.end(), line.begin() + 1, line.end());
      return;
    }
    if (kind != "define" || line.size() < 2 || !line[1].ident) return;
    Macro m;
    size_t body = 2;
    if (name_then_paren) {
      m.function_like = true;
      for (body = 3; body < line.size() && line[body].text != ")"; ++body) {
        if (line[body].ident) m.params.push_back(line[body].text);
        else if (line[body].text == ".") m.params.push_back("__VA_ARGS__");
      }
      ++body;
    }
    for (size_t i = body; i < line.size(); ++i) m.body.list.push_back(line[i]);
    m.body.match();
    out.macros[line[1].text].push_back(std::move(m));
  }

  std::string_view text_;
  size_t at_ = 0;
};

// Counts saturate just past the limit, so that no product overflows.
constexpr uint64_t saturated = glsl_token_limit + 1;
uint64_t add(uint64_t a, uint64_t b) { return std::min(a + b, saturated); }
uint64_t mul(uint64_t a, uint64_t b) { return b != 0 && a > saturated / b ? saturated : std::min(a * b, saturated); }

// An upper bound of the tokens a stretch of text becomes. A function-like macro's weight
// counts each use of a parameter as one token; with arguments of A tokens in all, its
// expansion has at most weight x A. An expansion that ends in the name of a function-like
// macro may take the parenthesised tokens after it as that macro's arguments: that name
// is the stretch's tail. Macros that expand to one another in a loop, and token pasting,
// whose result no count of the parts bounds, are refused.
class Counter {
 public:
  explicit Counter(const Scanned& s) : scanned_(s) {}

  Result<uint64_t> source() {
    auto w = region(scanned_.source.list, scanned_.source.to_close, {}, std::nullopt);
    if (!w) return std::unexpected(w.error());
    return w->tokens;
  }

 private:
  struct Weight {
    uint64_t tokens = 0;
    std::optional<std::string_view> tail;
  };

  bool is_macro(std::string_view name) const { return scanned_.macros.contains(name); }
  bool is_function_like(std::string_view name) const {
    for (const Macro& m : scanned_.macros.at(name))
      if (m.function_like) return true;
    return false;
  }

  Result<Weight> macro(std::string_view name) {
    if (auto found = weights_.find(name); found != weights_.end()) return found->second;
    if (!active_.insert(name).second) return fail("macros expand to one another in a loop (`{}`)", name);
    Weight most;
    for (const Macro& m : scanned_.macros.at(name)) {
      int open = 0;
      for (size_t i = 0; i < m.body.list.size(); ++i) {
        const std::string_view t = m.body.list[i].text;
        if (t == "#" && i + 1 < m.body.list.size() && m.body.list[i + 1].text == "#")
          return fail("macro `{}` pastes tokens together (##)", name);
        open += t == "(" ? 1 : t == ")" ? -1 : 0;
        if (open < 0) break;
      }
      // A call begun or ended in an expansion takes arguments from beyond it.
      if (open != 0) return fail("macro `{}` has unbalanced parentheses", name);
      auto w = region(m.body.list, m.body.to_close, m.params, name);
      if (!w) return w;
      most.tokens = std::max(most.tokens, w->tokens);
      if (!most.tail) most.tail = w->tail;
    }
    active_.erase(name);
    weights_[name] = most;
    return most;
  }

  Result<Weight> region(std::span<const Token> tokens, std::span<const size_t> to_close,
                        const std::vector<std::string_view>& params, std::optional<std::string_view> self) {
    Weight sum;
    for (size_t i = 0; i < tokens.size() && sum.tokens < saturated; ++i) {
      const Token& t = tokens[i];
      sum.tail.reset();
      const bool param = std::find(params.begin(), params.end(), t.text) != params.end();
      if (!t.ident || param || t.text == self || !is_macro(t.text)) {
        sum.tokens = add(sum.tokens, 1);
        continue;
      }
      std::optional<std::string_view> pending;  // a function-like macro that may take arguments next
      if (is_function_like(t.text)) {
        pending = t.text;
      } else {
        auto w = macro(t.text);
        if (!w) return w;
        sum.tokens = add(sum.tokens, w->tokens);
        pending = w->tail;
      }
      while (pending) {
        const bool call = i + 1 < tokens.size() && tokens[i + 1].text == "(" && to_close[i + 1] != 0;
        if (!call) {
          if (pending == t.text) {  // a name alone, or a second definition of it as an object-like macro
            auto w = macro(t.text);
            if (!w) return w;
            sum.tokens = add(sum.tokens, std::max<uint64_t>(w->tokens, 1));
          }
          if (i + 1 >= tokens.size()) sum.tail = pending;
          break;
        }
        const size_t end = i + 1 + to_close[i + 1];
        auto args = region(tokens.subspan(i + 2, end - i - 2), to_close.subspan(i + 2, end - i - 2), params, self);
        if (!args) return args;
        auto w = macro(*pending);
        if (!w) return w;
        sum.tokens = add(sum.tokens, mul(std::max<uint64_t>(w->tokens, 1), std::max<uint64_t>(args->tokens, 1)));
        i = end;
        pending = w->tail;
        if (pending && i + 1 >= tokens.size()) {
          sum.tail = pending;
          break;
        }
      }
    }
    return sum;
  }

  const Scanned& scanned_;
  std::map<std::string_view, Weight> weights_;
  std::set<std::string_view> active_;
};

Result<void> check_size(std::string_view text) {
  if (text.size() > glsl_text_limit)
    return fail("the GLSL text is over the limit of {} bytes", glsl_text_limit);
  auto tokens = Counter(Scanner(text).scan()).source();
  if (!tokens) return std::unexpected(tokens.error());
  if (*tokens > glsl_token_limit)
    return fail("the GLSL text is over the limit of {} tokens with its macros expanded", glsl_token_limit);
  return {};
}

}  // namespace

Result<std::vector<uint32_t>> compile_project_glsl(std::string_view source, std::string_view label) {
  Result<std::vector<uint32_t>> words = std::vector<uint32_t>{};
  auto ran = core::run_on_own_stack("shader compile", glsl_compile_stack, [&] {
    try {
      if (auto fits = check_size(source); !fits) words = std::unexpected(fits.error());
      else words = compile_glsl(source, label, false);
    } catch (const std::bad_alloc&) {
      words = fail("the memory ran out while compiling the shader");
    }
  });
  if (!ran) return std::unexpected(ran.error());
  return words;
}

}  // namespace zub::graphics
