// The Hook protocol: exporter output lines to events, and the masking of secrets in
// what the editor shows and keeps of them.

#include "zub/hook/protocol.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/hook/records.hpp"
#include "zub/json/reader.hpp"

// `lhs = *expr` when expr succeeded, else its error returned.
#define ZUB_HOOK_CAT2(a, b) a##b
// The extra level makes __LINE__ expand to its number before `##` pastes it; pasted directly, the
// name would end in the literal text __LINE__.
#define ZUB_HOOK_CAT(a, b) ZUB_HOOK_CAT2(a, b)
// Expands to several statements, so it can't be the unbraced body of an `if`. That also lets `lhs`
// be a declaration that stays in scope afterwards. The temporary is named by line, so use it at
// most once per source line in a scope.
#define ZUB_TRY_ASSIGN(lhs, expr)                                                      \
  auto ZUB_HOOK_CAT(zub_try_value_, __LINE__) = (expr);                                \
  if (!ZUB_HOOK_CAT(zub_try_value_, __LINE__))                                         \
    return std::unexpected(std::move(ZUB_HOOK_CAT(zub_try_value_, __LINE__).error())); \
  lhs = std::move(*ZUB_HOOK_CAT(zub_try_value_, __LINE__))

namespace zub::hook {
namespace {

// The index of a name here is the `type` that read_alternative switches on, so the order of this
// list and the case numbers there must change together.
constexpr std::array<std::string_view, 6> event_types = {"progress", "log", "check", "artifact", "need", "result"};

// A member of the event object other than "type", kept as text until the
// alternative is known.
struct Held {
  // An owned copy, so it doesn't depend on how long the reader keeps the key it handed out.
  std::string key;
  // Offsets into the whole event text: the value is the bytes from `begin` up to, not including,
  // `end`.
  std::size_t begin = 0;
  std::size_t end = 0;
  // The nesting depth at which the value stands, handed on to the reader that get() makes for it.
  int depth = 0;
};

// The held members, matched by name once the alternative is known.
class Members {
 public:
  // Keeps references only, so the reader and the vector must outlive this object. parse_hook_event
  // builds it as a temporary while both are still alive.
  Members(json::Reader& whole, const std::vector<Held>& held) : whole_(whole), held_(held) {}

  // A reader over the member's value; none when it is absent. A second one is refused.
  Result<std::optional<json::Reader>> get(std::string_view name) const {
    // The search goes on after a match in order to notice a repeat. Only names that an event asks
    // for are tested: a key no alternative reads may occur any number of times and is ignored.
    const Held* found = nullptr;
    for (const Held& h : held_) {
      if (h.key != name) continue;
      if (found) return fail("duplicate field `{}`", name);
      found = &h;
    }
    if (!found) return std::optional<json::Reader>();
    return std::optional<json::Reader>(whole_.sub(found->begin, found->end, found->depth));
  }

  // For a required string: an absent member is an error, and so is null, because read_text accepts
  // nothing but a string.
  Result<void> text(std::string_view name, std::string& out) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    if (!value) return fail("missing field `{}`", name);
    return read_text(*value, out);
  }
  // Absence leaves `out` as the event struct initialised it. An explicit null is still an error
  // here, unlike in optional_text.
  Result<void> text_or_empty(std::string_view name, std::string& out) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    if (!value) return {};
    return read_text(*value, out);
  }
  Result<void> optional_text(std::string_view name, std::optional<std::string>& out) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    // A null counts as absent, so `"url": null` and no `url` at all give the same event.
    if (!value || value->peek() == json::Peek::Null) return {};
    std::string text;
    // Read into a local first, so `out` is set only once the whole string has been read.
    ZUB_TRY(read_text(*value, text));
    out = std::move(text);
    return {};
  }
  Result<void> optional_number(std::string_view name, std::optional<float>& out) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    if (!value || value->peek() == json::Peek::Null) return {};
    // Tested before reading so that the error names the member.
    if (value->peek() != json::Peek::Number) return fail("`{}` is not a number", name);
    ZUB_TRY_ASSIGN(json::Number n, value->read_number("a number"));
    out = n.as_float();
    return {};
  }
  Result<void> boolean(std::string_view name, bool& out) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    if (!value) return fail("missing field `{}`", name);
    ZUB_TRY_ASSIGN(out, value->read_bool());
    return {};
  }
  // An enumeration: its name as a string, or an object with that one member whose
  // value is null or an empty object.
  template <class E>
  Result<void> enumeration(std::string_view name, E& out, bool required) const {
    ZUB_TRY_ASSIGN(auto value, get(name));
    // An absent optional enumeration keeps the value `out` already has, which is the event
    // struct's default.
    if (!value) return required ? Result<void>(fail("missing field `{}`", name)) : Result<void>();
    ZUB_TRY_ASSIGN(std::string text, read_enum_text(*value));
    // The position in `names` is cast straight to the enumerator, so the names must be listed in
    // enumerator order, starting from zero, with no gaps.
    constexpr auto& names = json::Enum<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == text) {
        out = static_cast<E>(i);
        return {};
      }
    return fail("unknown `{}` value `{}`", name, text);
  }

 private:
  static Result<void> read_text(json::Reader& r, std::string& out) {
    if (r.peek() != json::Peek::String) return fail("expected a string");
    ZUB_TRY_ASSIGN(out, r.read_string());
    return {};
  }
  // Accepts three spellings of a value X: "X", {"X": null} and {"X": {}}. The text is only
  // extracted here; whether it is a known name is decided by enumeration().
  static Result<std::string> read_enum_text(json::Reader& r) {
    if (r.peek() == json::Peek::String) return r.read_string();
    if (r.peek() != json::Peek::Object) return fail("expected a string or an object");
    ZUB_TRY(r.enter_object());
    bool first = true;
    ZUB_TRY_ASSIGN(auto key, r.next_key(first));
    if (!key) return fail("an empty object names no value");
    // Copied before the reader moves on, since the name is needed after the value and the closing
    // brace have been read.
    std::string text(*key);
    ZUB_TRY(r.colon());
    if (r.peek() == json::Peek::Null) {
      ZUB_TRY(r.read_null());
    } else if (r.peek() == json::Peek::Object) {
      ZUB_TRY(r.enter_object());
      bool inner_first = true;
      ZUB_TRY_ASSIGN(auto inner, r.next_key(inner_first));
      if (inner) return fail("the value of `{}` is not empty", text);
      ZUB_TRY(r.leave_object());
    } else {
      return fail("the value of `{}` is neither null nor an empty object", text);
    }
    // `first` is the same flag that the outer object's first next_key call used, while the inner
    // object has its own. This call has to find the end of the outer object, so {"X": null, "Y":
    // null} is refused.
    ZUB_TRY_ASSIGN(auto second, r.next_key(first));
    if (second) return fail("more than one member names a value");
    ZUB_TRY(r.leave_object());
    return text;
  }

  // Borrowed from the caller, see the constructor.
  json::Reader& whole_;
  const std::vector<Held>& held_;
};

// Builds the event for an index into event_types. Members are read in the order written here, so
// when several are bad the first one in this order gives the error, whatever their order in the
// text.
Result<Event> read_alternative(std::size_t type, const Members& m) {
  switch (type) {
    case 0: {
      ProgressEvent e;
      ZUB_TRY(m.text("message", e.message));
      ZUB_TRY(m.optional_number("fraction", e.fraction));
      return e;
    }
    case 1: {
      LogEvent e;
      ZUB_TRY(m.text("line", e.line));
      return e;
    }
    case 2: {
      CheckEvent e;
      ZUB_TRY(m.text("id", e.id));
      ZUB_TRY(m.text("section", e.section));
      ZUB_TRY(m.text("label", e.label));
      ZUB_TRY(m.enumeration("status", e.status, true));
      ZUB_TRY(m.text_or_empty("detail", e.detail));
      // Not required, so events that leave `fulfilment` out are accepted with the struct's
      // default, while a missing `status` above is an error.
      ZUB_TRY(m.enumeration("fulfilment", e.fulfilment, false));
      ZUB_TRY(m.optional_text("field", e.field));
      ZUB_TRY(m.optional_text("url", e.url));
      return e;
    }
    case 3: {
      ArtifactEvent e;
      std::string path;
      ZUB_TRY(m.text("label", e.label));
      ZUB_TRY(m.text("path", path));
      e.path = std::filesystem::path(path);
      return e;
    }
    case 4: {
      NeedEvent e;
      ZUB_TRY(m.enumeration("need", e.need, true));
      ZUB_TRY(m.text("message", e.message));
      ZUB_TRY(m.optional_text("url", e.url));
      return e;
    }
    // Stands for index 5, "result". A seventh entry in event_types would land here too unless it
    // gets its own case.
    default: {
      ResultEvent e;
      ZUB_TRY(m.boolean("ok", e.ok));
      ZUB_TRY(m.text("message", e.message));
      ZUB_TRY(m.text_or_empty("details", e.details));
      ZUB_TRY(m.optional_text("platform_build", e.platform_build));
      ZUB_TRY(m.optional_text("url", e.url));
      return e;
    }
  }
}

// Entries must be lower case, because word_at lowers only the text. A new word also needs its
// first letter in the test in first_key_word_end, and one longer than "guard code" needs a larger
// key_word_tail_bytes.
constexpr std::array<std::string_view, 7> key_words = {"password", "passwd",    "token",     "secret",
                                                       "authcode", "auth_code", "guard code"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) stands at `at`, ASCII letters compared without case.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
  // `at` must not exceed text.size(), as the unsigned subtraction would wrap around.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[at + i]) != word[i]) return false;
  return true;
}

// The end of the first-starting key word, or npos.
std::size_t first_key_word_end(std::string_view text) {
  // The earliest start wins, whatever the order of key_words: "My secret token" gives 9, the end
  // of "secret". The word may be part of a longer one, so "tokens" matches as well.
  for (std::size_t at = 0; at < text.size(); ++at) {
    char c = ascii_lower(text[at]);
    // A quick filter by first letter before the words are compared; it has to cover the first
    // letter of each entry in key_words.
    if (c != 'p' && c != 't' && c != 's' && c != 'a' && c != 'g') continue;
    for (std::string_view word : key_words)
      if (word_at(text, at, word)) return at + word.size();
  }
  return std::string_view::npos;
}

}  // namespace

std::string_view check_status_name(CheckStatus status) { return json::enum_name(status); }
std::string_view fulfilment_name(Fulfilment fulfilment) { return json::enum_name(fulfilment); }
std::string_view need_kind_name(NeedKind need) { return json::enum_name(need); }

// Works in two passes, because "type" may stand anywhere in the object. The first pass finds the
// type and notes where the other values lie; the second reads those values as the type demands. So
// {"message":"x","type":"progress"} parses just like the reverse order.
Result<Event> parse_hook_event(std::string_view text) {
  json::Reader r(text);
  if (r.peek() != json::Peek::Object) return fail("an event is a JSON object");
  ZUB_TRY(r.enter_object());
  std::optional<std::size_t> type;
  std::vector<Held> held;
  bool first = true;
  std::string_view key;
  while (true) {
    ZUB_TRY_ASSIGN(bool more, r.next_key(first, key));
    if (!more) break;
    if (key == "type") {
      if (type) return fail("duplicate field `type`");
      ZUB_TRY(r.colon());
      if (r.peek() != json::Peek::String) return fail("`type` is not a string");
      ZUB_TRY_ASSIGN(std::string_view name, r.read_string_view());
      for (std::size_t i = 0; i < event_types.size(); ++i)
        if (event_types[i] == name) type = i;
      // `type` was empty before the loop over the names, so it is still empty only when none of
      // them matched.
      if (!type) return fail("unknown event type `{}`", name);
      continue;
    }
    Held h;
    h.key.assign(key);
    ZUB_TRY(r.colon());
    h.depth = r.depth();
    // skip_value gives the offset where the value starts and leaves the reader behind it, so the
    // offset taken next is the value's end.
    ZUB_TRY_ASSIGN(h.begin, r.skip_value());
    h.end = r.offset();
    held.push_back(std::move(h));
  }
  ZUB_TRY(r.leave_object());
  ZUB_TRY(r.finish());
  // Reported only after the whole object has been read, so malformed JSON is named as such first.
  if (!type) return fail("missing field `type`");
  return read_alternative(*type, Members(r, held));
}

// Never reports a failure: a line that isn't a valid event becomes a log event, including one that
// starts with '{' but doesn't parse. The log text keeps its leading white space and loses the
// trailing, so "  hi  " is logged as "  hi".
Event parse_hook_output_line(std::string_view line) {
  std::string_view trimmed = trim_white_space(line);
  // Ordinary output is told apart by its first character, so the JSON reader runs only on lines
  // that could be an object.
  if (!trimmed.empty() && trimmed.front() == '{')
    if (auto event = parse_hook_event(trimmed)) return std::move(*event);
  // The trim's end is the end of the last character that is not white space.
  std::size_t end = trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() + trimmed.size() - line.data());
  if (trimmed.empty() && !line.empty()) {
    // All white space, unless a bad byte stopped the trim at the start.
    end = 0;
  }
  return LogEvent{std::string(line.substr(0, end))};
}

namespace {

// The known values replaced in place; the text is rebuilt only when one occurs.
void replace_known_values(std::string& text, std::span<const std::string> secrets) {
  // Each secret is searched for in the result of the ones before it. An empty secret would match
  // without moving `from` forward, so min_masked_secret_bytes must stay above zero.
  for (const std::string& secret : secrets) {
    if (secret.size() < min_masked_secret_bytes) continue;
    std::size_t at = text.find(secret);
    if (at == std::string::npos) continue;
    std::string next;
    next.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(secret, from)) {
      next.append(text, from, at - from);
      next += "***";
      // Resuming behind the match keeps the inserted "***" out of the search and lets the loop
      // end.
      from = at + secret.size();
    }
    next.append(text, from);
    text = std::move(next);
  }
}

// Cuts the text after the first separator at or after `from`; false without one.
bool cut_after_separator(std::string& text, std::size_t from) {
  std::size_t separator = text.find_first_of(":=", from);
  if (separator == std::string::npos) return false;
  // The separator itself stays and everything behind it goes: "password: abc" with `from` 8
  // becomes "password: ***".
  text.resize(separator + 1);
  text += " ***";
  return true;
}

// Known values go first, while the line is whole. A secret that itself contains ':' or '=' could
// otherwise be split by the cut, and its remaining start would no longer match.
void mask_line_in_place(std::string& line, std::span<const std::string> secrets) {
  replace_known_values(line, secrets);
  std::size_t after_word = first_key_word_end(line);
  if (after_word == std::string::npos) return;
  cut_after_separator(line, after_word);
}

// The longest key word ("guard code") less one byte: no key word fits wholly in it.
constexpr std::size_t key_word_tail_bytes = 9;

}  // namespace

// Masks a line that arrives in pieces, carrying the state of the cut from call to call; the pieces
// must come in order. Once a cut is made, later pieces of that line return nothing, and the piece
// that ends the line resets the state for the next.
std::optional<std::string> LinePieceMasker::mask(std::string_view piece, bool continues,
                                                 std::span<const std::string> secrets) {
  std::optional<std::string> out;
  if (cut_ != Cut::done) {
    std::string text(piece);
    replace_known_values(text, secrets);
    if (cut_ == Cut::after_key_word) {
      // The key word ended in an earlier piece, so the separator may be anywhere in this one, from
      // its first byte on.
      if (cut_after_separator(text, 0)) cut_ = Cut::done;
    } else {
      // A key word may begin in the piece before: its end is looked for in that
      // piece's last bytes and this one together.
      const std::string joined = tail_ + text;
      std::size_t after_word = first_key_word_end(joined);
      if (after_word != std::string::npos) {
        // Turns an offset in `joined` into one in `text`. With tail "pass" and piece "word: abc"
        // the word ends at 8 in `joined`, so the search starts at 8 - 4 = 4 and the piece becomes
        // "word: ***".
        const std::size_t from = after_word > tail_.size() ? after_word - tail_.size() : 0;
        // Without a separator in this piece, the following pieces are searched for one.
        cut_ = cut_after_separator(text, from) ? Cut::done : Cut::after_key_word;
      } else {
        // Taken from `joined` rather than `text`, so a key word spread over several very short
        // pieces is still put together.
        tail_ = joined.substr(joined.size() - std::min(joined.size(), key_word_tail_bytes));
      }
    }
    out = std::move(text);
  }
  inside_ = continues;
  // Clearing the tail keeps the end of one line from forming a key word with the start of the
  // next.
  if (!continues) {
    cut_ = Cut::none;
    tail_.clear();
  }
  return out;
}

std::string mask_known_values(std::string_view text, std::span<const std::string> secrets) {
  std::string out(text);
  replace_known_values(out, secrets);
  return out;
}

// Unlike mask_known_values, this also cuts the line after a key word and its separator, as
// mask_event does for log lines.
std::string mask_protocol_line(std::string_view line, std::span<const std::string> secrets) {
  std::string out(line);
  mask_line_in_place(out, secrets);
  return out;
}

// Log lines are free text, so they get the key word cut as well. The other events have only the
// known values replaced, which leaves a message such as "token: expired" readable.
void mask_event(Event& event, std::span<const std::string> secrets) {
  auto mask = [&](std::string& text) { replace_known_values(text, secrets); };
  auto mask_optional = [&](std::optional<std::string>& text) {
    if (text) mask(*text);
  };
  std::visit(
      [&](auto& e) {
        using E = std::remove_cvref_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ProgressEvent>) {
          mask(e.message);
        } else if constexpr (std::is_same_v<E, LogEvent>) {
          mask_line_in_place(e.line, secrets);
        } else if constexpr (std::is_same_v<E, CheckEvent>) {
          mask(e.id);
          mask(e.section);
          mask(e.label);
          mask(e.detail);
          mask_optional(e.field);
          mask_optional(e.url);
        } else if constexpr (std::is_same_v<E, ArtifactEvent>) {
          mask(e.label);
          std::string path = e.path.string();
          std::string masked = mask_known_values(path, secrets);
          // The path is rebuilt only when something was masked; otherwise it doesn't go through
          // the string conversion and back.
          if (masked != path) e.path = std::filesystem::path(masked);
        } else if constexpr (std::is_same_v<E, NeedEvent>) {
          mask(e.message);
          mask_optional(e.url);
        } else {
          // The remaining alternative is ResultEvent. A newly added event type would fall in here,
          // so give it its own branch.
          mask(e.message);
          mask(e.details);
          mask_optional(e.platform_build);
          mask_optional(e.url);
        }
      },
      event);
}

}  // namespace zub::hook
