/*
 * Parses TOML text and reads typed values out of its tables, keeping the first failure with its
 * place in the text. The typed readers look a key up through find and then check the node's kind.
 * Once error is set, find and the node readers return empty results, so a caller can read a whole
 * record straight through and test error once at the end. Until that test a returned value may be
 * just a placeholder.
 */
#include "toml_reading.hpp"

#include <fmt/format.h>

#include <limits>

namespace zub::torvel {
namespace {

// Builds the dotted name used in messages: where "hook" and key "id" give "hook.id", and an empty
// where, for the top level, gives "id".
std::string joined(std::string_view where, std::string_view key) {
  return where.empty() ? std::string(key) : fmt::format("{}.{}", where, key);
}

}  // namespace

// The TOML library throws or returns a result depending on how it is built. Both branches give the
// same message form, so callers don't depend on that setting.
Result<toml::table> parse_toml(std::string_view text) {
#if TOML_EXCEPTIONS
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return fail("{} at line {} column {}", e.description(), e.source().begin.line, e.source().begin.column);
  }
#else
  toml::parse_result parsed = toml::parse(text);
  if (!parsed) {
    const auto& e = parsed.error();
    return fail("{} at line {} column {}", e.description(), e.source().begin.line, e.source().begin.column);
  }
  return std::move(parsed).table();
#endif
}

// The first failure stays; later ones are dropped, since they may merely follow from it.
void TomlReader::fail_at(const toml::node* node, std::string what) {
  if (error) return;
  // Lines count from 1, so 0 marks a node that was not parsed from text, and the message then goes
  // without a position.
  if (node && node->source().begin.line)
    what += fmt::format(" at line {} column {}", node->source().begin.line, node->source().begin.column);
  error = Error(std::move(what));
}

// Null means an earlier failure, an absent optional key or a missing required one; just the last
// sets error here.
const toml::node* TomlReader::find(const toml::table& t, std::string_view key, std::string_view where, bool required) {
  if (error) return nullptr;
  const toml::node* n = t.get(key);
  // A missing key has no node of its own, so the position reported is that of the table that
  // should hold it.
  if (!n && required) fail_at(&t, fmt::format("missing field {}", joined(where, key)));
  return n;
}

std::string TomlReader::text_of(const toml::node& node, std::string_view where) {
  if (error) return {};
  if (const auto* s = node.as_string()) return s->get();
  fail_at(&node, fmt::format("{}: expected a string", where));
  return {};
}

const toml::table* TomlReader::table_of(const toml::node& node, std::string_view where) {
  if (error) return nullptr;
  if (const toml::table* t = node.as_table()) return t;
  fail_at(&node, fmt::format("{}: expected a table", where));
  return nullptr;
}

std::string TomlReader::text(const toml::table& t, std::string_view key, std::string_view where, bool required) {
  const toml::node* n = find(t, key, where, required);
  return n ? text_of(*n, joined(where, key)) : std::string();
}

std::optional<std::string> TomlReader::optional_text(const toml::table& t, std::string_view key,
                                                     std::string_view where) {
  const toml::node* n = find(t, key, where, false);
  if (!n) return std::nullopt;
  std::string s = text_of(*n, joined(where, key));
  // Without this a value of the wrong kind would come back as an empty string that looks like it
  // was set.
  if (error) return std::nullopt;
  return s;
}

std::vector<std::string> TomlReader::texts(const toml::table& t, std::string_view key, std::string_view where,
                                           bool required) {
  std::vector<std::string> out;
  const toml::node* n = find(t, key, where, required);
  if (!n) return out;
  const toml::array* a = n->as_array();
  if (!a) {
    fail_at(n, fmt::format("{}: expected an array of strings", joined(where, key)));
    return out;
  }
  // Reading goes on after a bad element but yields empty strings: ["a", 3, "b"] gives "a", "", ""
  // with error set. Every element shares the same name in messages, so the position tells which
  // one was wrong.
  for (const toml::node& e : *a) out.push_back(text_of(e, joined(where, key)));
  return out;
}

std::uint32_t TomlReader::unsigned_number(const toml::table& t, std::string_view key, std::string_view where,
                                          bool required) {
  const toml::node* n = find(t, key, where, required);
  if (!n) return 0;
  const auto* i = n->as_integer();
  // A float is refused even when whole, so 3.0 fails as -1 does.
  if (!i || i->get() < 0) {
    fail_at(n, fmt::format("{}: expected a non-negative integer", joined(where, key)));
    return 0;
  }
  // 4294967295 is the largest value accepted; 4294967296 would become 0 in the cast below.
  if (i->get() > std::numeric_limits<std::uint32_t>::max()) {
    fail_at(n, fmt::format("{}: number too large", joined(where, key)));
    return 0;
  }
  return static_cast<std::uint32_t>(i->get());
}

// Integers are taken too, so a user may write 2 for 2.0.
std::optional<double> TomlReader::optional_number(const toml::table& t, std::string_view key,
                                                  std::string_view where) {
  const toml::node* n = find(t, key, where, false);
  if (!n) return std::nullopt;
  if (const auto* i = n->as_integer()) return static_cast<double>(i->get());
  if (const auto* f = n->as_floating_point()) return f->get();
  fail_at(n, fmt::format("{}: expected a number", joined(where, key)));
  return std::nullopt;
}

// The fallback also comes back for a value of the wrong kind, but then with error set.
bool TomlReader::flag(const toml::table& t, std::string_view key, std::string_view where, bool fallback) {
  const toml::node* n = find(t, key, where, false);
  if (!n) return fallback;
  if (const auto* b = n->as_boolean()) return b->get();
  fail_at(n, fmt::format("{}: expected a boolean", joined(where, key)));
  return fallback;
}

// The pointer leads into the caller's document and is good as long as that document lives
// unchanged. The same holds for the pointers that tables returns.
const toml::table* TomlReader::table(const toml::table& t, std::string_view key, std::string_view where,
                                     bool required) {
  const toml::node* n = find(t, key, where, required);
  return n ? table_of(*n, joined(where, key)) : nullptr;
}

std::vector<const toml::table*> TomlReader::tables(const toml::table& t, std::string_view key,
                                                   std::string_view where) {
  std::vector<const toml::table*> out;
  const toml::node* n = find(t, key, where, false);
  if (!n) return out;
  const toml::array* a = n->as_array();
  if (!a) {
    fail_at(n, fmt::format("{}: expected an array of tables", joined(where, key)));
    return out;
  }
  // The first element that is not a table sets error, after which table_of gives null for the
  // rest. The list then holds the tables before it.
  for (const toml::node& e : *a)
    if (const toml::table* tt = table_of(e, joined(where, key))) out.push_back(tt);
  return out;
}

}  // namespace zub::torvel
