/*
 * Turns interface markup into a tree of elements, searches and edits that tree, and writes it back
 * as text. The parser jumps from one opening bracket to the next, holds unclosed elements on a
 * stack and moves each into its parent once it is closed. Text between tags is stored as the
 * reserved attribute _text, which the writer takes out of the attribute list and puts back between
 * the tags. Attributes and their source spans are parallel lists, so code that adds to one must
 * add to the other.
 */
#include "zub/xui/doc.hpp"

#include <fmt/format.h>

#include "text.hpp"

namespace zub::xui {
namespace {

using text::find_space;
using text::skip_space;

// How a refused name character reads in a message.
std::string describe_char(std::string_view name, std::size_t at) {
  // A visible ASCII character is shown as itself and anything else by its code, so a no-break
  // space, invisible in a log, reads as U+00A0.
  std::size_t n = 0;
  std::uint32_t c = text::decode_at(name, at, &n);
  if (c > 0x20 && c < 0x7F) return fmt::format("`{}`", char(c));
  return fmt::format("U+{:04X}", c);
}

// An element sits on the open stack until it is closed, then moves into its parent's children or
// into root. One parser serves one run, since run moves the root out.
struct Parser {
  std::string_view src;
  std::vector<Element> open;  // innermost last
  std::optional<Element> root;

  // Offsets are bytes into the whole source; line and column are worked out only here, when
  // something has failed.
  std::unexpected<ParseError> error(std::string message, std::uint64_t offset) const {
    auto [line, column] = line_and_column(src, offset);
    return std::unexpected(ParseError{std::move(message), offset, line, column});
  }

  // Hands over a finished element; an empty result means success. Elements arrive here when they
  // close, so a second root in open form is reported at its closing tag, not at its start.
  std::optional<std::unexpected<ParseError>> attach(Element e, std::uint64_t at) {
    if (!open.empty()) {
      open.back().children.push_back(std::move(e));
      return std::nullopt;
    }
    if (root) return error("an interface can only have one root element", at);
    root = std::move(e);
    return std::nullopt;
  }

  // Needs an open element, which run checks first. An element holds one _text however many pieces
  // its text comes in: "a", a comment and then "b" give "a b".
  void add_text(std::string_view piece) {
    Element& e = open.back();
    std::string decoded = decode_entities(piece);
    for (auto& [key, value] : e.attributes) {
      if (key == "_text") {
        value += ' ';
        value += decoded;
        return;
      }
    }
    e.attributes.emplace_back("_text", std::move(decoded));
    // Text has no attribute span; the empty entry keeps both lists the same length.
    e.attribute_spans.emplace_back();
  }

  // One attribute starting at `a`; returns where scanning resumes.
  std::expected<std::size_t, ParseError> attribute(Element& e, std::size_t a, std::size_t cend) {
    std::size_t key_end = a;
    // Steps by whole characters, so a space of several bytes ends the name and the inner bytes of
    // a character are not tested on their own.
    while (key_end < cend && src[key_end] != '=' && !text::space_len(src, key_end)) {
      std::size_t n = 0;
      text::decode_at(src, key_end, &n);
      key_end += n;
    }
    if (key_end > cend) key_end = cend;
    if (key_end == a) return error("invalid attribute", a);
    std::string key(src.substr(a, key_end - a));
    if (auto bad = name_fault(key))
      return error(fmt::format("invalid character {} in attribute name", describe_char(key, *bad)), a + *bad);
    // The writer puts the `_text` pair between the tags, never inside one.
    if (key == "_text") return error("attribute name `_text` is reserved for element text", a);
    std::size_t j = skip_space(src, key_end, cend);
    if (j >= cend || src[j] != '=') {
      // A name without an equals sign is kept with an empty value, and its value span is the empty
      // range at the end of the name.
      e.attributes.emplace_back(std::move(key), std::string());
      e.attribute_spans.push_back(AttributeSpan{a, key_end, key_end, key_end});
      return key_end;
    }
    std::size_t v = skip_space(src, j + 1, cend);
    if (v >= cend) {
      e.attributes.emplace_back(std::move(key), std::string());
      e.attribute_spans.push_back(AttributeSpan{a, cend, cend, cend});
      return cend;
    }
    if (src[v] == '"' || src[v] == '\'') {
      // The source is cut only at its end, so the position found is still an offset into the whole
      // source. Entities are decoded after the quote is found, so an escaped quote cannot end the
      // value.
      std::size_t close = src.substr(0, cend).find(src[v], v + 1);
      if (close == std::string_view::npos) return error(fmt::format("attribute `{}` is missing its closing quote", key), a);
      e.attributes.emplace_back(std::move(key), decode_entities(src.substr(v + 1, close - v - 1)));
      e.attribute_spans.push_back(AttributeSpan{a, close + 1, v + 1, close});
      return close + 1;
    }
    std::size_t vend = find_space(src, v, cend);
    e.attributes.emplace_back(std::move(key), decode_entities(src.substr(v, vend - v)));
    e.attribute_spans.push_back(AttributeSpan{a, vend, v, vend});
    return vend;
  }

  // Each pass deals with the text before the next opening bracket and then with the comment,
  // declaration or tag that starts there. pos is always left just behind what was consumed.
  std::expected<Element, ParseError> run() {
    std::size_t pos = 0;
    for (;;) {
      std::size_t p = src.find('<', pos);
      if (p == std::string_view::npos) {
        if (!text::is_blank(src.substr(pos))) return error("text outside an element", pos);
        if (!open.empty()) return error(fmt::format("unclosed tag <{}>", open.back().name), open.back().start);
        if (!root) return error("interface is empty", 0);
        return std::move(*root);
      }
      std::string_view run_text = src.substr(pos, p - pos);
      std::size_t lead = skip_space(run_text, 0, run_text.size());
      if (lead < run_text.size()) {
        if (open.empty()) return error("text outside an element", pos + lead);
        add_text(text::trim(run_text));
      }
      // Comments are recognised before the scan for the closing bracket, so quotes and brackets
      // inside them have no effect.
      if (src.substr(p, 4) == "<!--") {
        std::size_t close = src.find("-->", p + 4);
        if (close == std::string_view::npos) return error("unterminated comment", p);
        pos = close + 3;
        continue;
      }
      // The tag's closing '>', outside quotes.
      char quote = 0;
      // A closing bracket inside quotes belongs to the value. An opening bracket outside quotes
      // means the tag was never finished, and the error points at the tag's start rather than at a
      // later place.
      std::size_t g = p + 1;
      for (; g < src.size(); ++g) {
        char c = src[g];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '<') {
          return error("unterminated tag (missing `>`)", p);
        } else if (c == '>') {
          break;
        }
      }
      if (g >= src.size()) return error("unterminated tag (missing `>`)", p);
      std::string_view content = src.substr(p + 1, g - p - 1);
      // Declarations and processing instructions are skipped without entering the tree, also
      // before the root.
      if (!content.empty() && (content[0] == '?' || content[0] == '!')) {
        pos = g + 1;
        continue;
      }
      if (!content.empty() && content[0] == '/') {
        std::string name(text::trim(content.substr(1)));
        if (open.empty()) return error(fmt::format("unexpected closing tag </{}>", name), p);
        // The innermost open element is the only one a closing tag may close. It leaves the stack
        // before attach, which would otherwise make it its own child.
        Element e = std::move(open.back());
        open.pop_back();
        if (e.name != name) return error(fmt::format("closing tag </{}> does not match <{}>", name, e.name), p);
        e.close_start = p;
        e.end = e.close_end = g + 1;
        if (auto bad = attach(std::move(e), p)) return *bad;
        pos = g + 1;
        continue;
      }
      // Start tag.
      std::string_view body = text::trim_end(content);
      // Trailing space is trimmed first, so a slash followed by a space still closes the element.
      // cend then stops at the slash, which keeps it out of an unquoted last value.
      bool self_closing = !body.empty() && body.back() == '/';
      std::size_t cend = self_closing ? p + 1 + body.size() - 1 : g;
      // Space between the bracket and the name is accepted, so a name can still begin with an
      // exclamation mark here although the declaration check above looked at the first character.
      std::size_t name_start = skip_space(src, p + 1, cend);
      std::size_t name_end = find_space(src, name_start, cend);
      if (name_end > cend) name_end = cend;
      if (name_end == name_start) return error("empty tag", p + 1);
      // The stack size is the number of ancestors. The limit also bounds the recursive functions
      // below when they walk a parsed tree.
      if (open.size() >= max_element_depth)
        return error(fmt::format("elements are nested more than {} deep", max_element_depth), p);
      std::string_view name = src.substr(name_start, name_end - name_start);
      if (auto bad = name_fault(name))
        return error(fmt::format("invalid character {} in element name", describe_char(name, *bad)), name_start + *bad);
      // Written back as "<!" or "<?", it would read as a declaration.
      if (name[0] == '!' || name[0] == '?')
        return error(fmt::format("element name may not begin with `{}`", name[0]), name_start);
      Element e;
      e.name = std::string(name);
      e.start = p;
      e.attributes_end = name_end;
      std::size_t at = name_end;
      for (;;) {
        at = skip_space(src, at, cend);
        if (at >= cend) break;
        auto next = attribute(e, at, cend);
        if (!next) return std::unexpected(next.error());
        at = *next;
        // Ends up behind the last attribute, or behind the name when there is none, without the
        // space that follows.
        e.attributes_end = e.attribute_spans.back()->end;
      }
      e.end = g + 1;
      e.self_closing = self_closing;
      if (self_closing) {
        e.close_start = cend;
        e.close_end = g + 1;
        if (auto bad = attach(std::move(e), p)) return *bad;
      } else {
        open.push_back(std::move(e));
      }
      pos = g + 1;
    }
  }
};

// Continues behind each replacement, so inserted text is not searched again.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// Depth first with parents before children, so of several elements sharing an id the first in
// document order wins. An element without an id compares as empty and cannot match.
const Element* find_by_id(const Element& e, std::string_view id) {
  if (element_id(e) == id) return &e;
  for (const Element& c : e.children)
    if (const Element* f = find_by_id(c, id)) return f;
  return nullptr;
}

}  // namespace

// Returns the byte offset of the first character a name may not hold, or nothing when the name is
// acceptable. An empty name passes, so callers check for that themselves. The refused markup
// characters are those that would end or split a name when the document is read again.
std::optional<std::size_t> name_fault(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    std::size_t n = 0;
    std::uint32_t c = text::decode_at(name, at, &n);
    bool control = c < 0x20 || c == 0x7F || (n > 1 && c >= 0x80 && c <= 0x9F);
    bool markup = c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '/';
    if (control || markup || text::is_space_code(c)) return at;
    at += n;
  }
  return std::nullopt;
}

// Compares names, attributes in order and children, and leaves out source offsets and spans, so
// the same tree with different spacing between tags counts as equal.
bool same_content(const Element& a, const Element& b) {
  if (a.name != b.name || a.attributes != b.attributes || a.children.size() != b.children.size()) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (!same_content(a.children[i], b.children[i])) return false;
  return true;
}

std::string ParseError::text() const { return fmt::format("line {}, column {}: {}", line, column, message); }

// Both numbers start at 1 and an offset past the end counts as the end. Continuation bytes of
// UTF-8 are not counted: behind a two-byte letter at the start of a line, offset 2 is column 2.
std::pair<std::uint64_t, std::uint64_t> line_and_column(std::string_view text, std::uint64_t offset) {
  if (offset > text.size()) offset = text.size();
  std::uint64_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

std::expected<Element, ParseError> parse_document(std::string_view text) { return Parser{text, {}, {}}.run(); }

// The tree serves only to check the text; the result keeps the source itself, unchanged.
Result<Interface> parse_interface(std::string_view text) {
  auto root = parse_document(text);
  if (!root) return fail(root.error().text());
  if (root->name != "interface") return fail("the root element must be <interface>");
  return Interface{std::string(text)};
}

// The ampersand must come last. &amp;lt; then becomes &lt; and stays so, whereas decoding it first
// would turn it into a bare bracket. Other entities, numeric ones included, are left as written.
std::string decode_entities(std::string_view text) {
  std::string out(text);
  if (out.find('&') == std::string::npos) return out;
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&amp;", "&");
  return out;
}

// Apostrophes stay as they are because write_element puts values in double quotes.
std::string escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Text is written ahead of the children, wherever it stood in the source, on a line of its own;
// the parser trims that added space away again. Only the first _text is written.
void write_element(const Element& element, std::uint64_t depth, std::string& out) {
  std::string indent(depth * 2, ' ');
  out += indent;
  out += '<';
  out += element.name;
  const std::string* text = nullptr;
  for (const auto& [key, value] : element.attributes) {
    if (key == "_text") {
      if (!text) text = &value;
      continue;
    }
    out += ' ';
    out += key;
    out += "=\"";
    out += escape_attribute(value);
    out += '"';
  }
  if (element.children.empty() && !text) {
    out += " />\n";
    return;
  }
  out += ">\n";
  if (text) {
    out += indent;
    out += "  ";
    out += escape_text(*text);
    out += '\n';
  }
  for (const Element& child : element.children) write_element(child, depth + 1, out);
  out += indent;
  out += "</";
  out += element.name;
  out += ">\n";
}

std::string write_document(const Element& root) {
  std::string out;
  write_element(root, 0, out);
  return out;
}

std::optional<std::string_view> element_attr(const Element& element, std::string_view key) {
  for (const auto& [k, v] : element.attributes)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// An empty id counts as no id, so elements with a blank one are not found or overridden by it.
std::optional<std::string_view> element_id(const Element& element) {
  auto id = element_attr(element, "id");
  if (!id || id->empty()) return std::nullopt;
  return id;
}

// name is read only when class is absent; an empty class gives no classes and does not fall back.
// The views point into the element and last only while that attribute is unchanged.
std::vector<std::string_view> element_classes(const Element& element) {
  auto value = element_attr(element, "class");
  if (!value) value = element_attr(element, "name");
  if (!value) return {};
  return text::split_space(*value);
}

const Element* find_element_by_id(const Element& root, std::string_view id) {
  if (id.empty()) return nullptr;
  return find_by_id(root, id);
}

Element* find_element_by_id(Element& root, std::string_view id) {
  return const_cast<Element*>(find_element_by_id(static_cast<const Element&>(root), id));
}

// The root itself is not removed, even if its id matches. Direct children are tried before deeper
// levels, so with duplicate ids this may pick another element than find_element_by_id. Erasing
// moves later siblings, which makes pointers to them stale.
bool remove_element_by_id(Element& root, std::string_view id) {
  if (id.empty()) return false;
  for (auto it = root.children.begin(); it != root.children.end(); ++it) {
    if (element_id(*it) == id) {
      root.children.erase(it);
      return true;
    }
  }
  for (Element& child : root.children)
    if (remove_element_by_id(child, id)) return true;
  return false;
}

// An existing attribute keeps its place and its span, which still describes the source text and
// not the new value. A new one gets an empty span.
void set_attribute(Element& element, std::string_view key, std::string value) {
  for (auto& [k, v] : element.attributes) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  element.attributes.emplace_back(std::string(key), std::move(value));
  element.attribute_spans.emplace_back();
}

}  // namespace zub::xui
