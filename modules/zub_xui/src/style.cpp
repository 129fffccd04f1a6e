/*
 * Reads styling from element attributes and turns the text into colours, lengths, borders and
 * shadows. state_style_value builds prefixed property names and asks style_value for each, and the
 * parse functions then interpret the text found. Parsers that return an optional leave it empty
 * for input they cannot read, so callers can choose their own default. Colours leave here
 * premultiplied, and resolved lengths are already multiplied by the interface scale `s`, except
 * percentages, which follow the given base.
 */
#include "zub/xui/style.hpp"

#include <algorithm>
#include <cmath>

#include "text.hpp"

namespace zub::xui {
namespace {

// Rounds to nearest: 200 at alpha 128 becomes 100.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>(std::lround(c * a / 255.0));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Color> parse_hash(std::string_view hex) {
  for (char c : hex)
    if (hex_digit(c) < 0) return std::nullopt;  // also refuses any non-ASCII byte
  std::uint8_t ch[4] = {0, 0, 0, 255};
  if (hex.size() == 3 || hex.size() == 4) {
    // Multiplying by 17 doubles the digit, so f becomes 255 and 8 becomes 136, the same as writing
    // ff and 88. Without an alpha digit the colour stays opaque.
    for (std::size_t i = 0; i < hex.size(); ++i) ch[i] = static_cast<std::uint8_t>(hex_digit(hex[i]) * 17);
  } else if (hex.size() == 6 || hex.size() == 8) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i)
      ch[i] = static_cast<std::uint8_t>(hex_digit(hex[2 * i]) * 16 + hex_digit(hex[2 * i + 1]));
  } else {
    return std::nullopt;
  }
  return Color::from_straight(ch[0], ch[1], ch[2], ch[3]);
}

struct NamedColor {
  std::string_view name;
  std::uint8_t r, g, b, a;
};

// Names must be lower case, since parse_color compares them with lowered text. `none` and
// `transparent` are real results with zero alpha, so they replace a caller's fallback colour
// instead of falling back to it.
constexpr NamedColor kNamedColors[] = {
    {"white", 255, 255, 255, 255}, {"black", 0, 0, 0, 255},        {"red", 235, 64, 52, 255},
    {"green", 52, 199, 89, 255},   {"blue", 10, 132, 255, 255},    {"yellow", 255, 214, 10, 255},
    {"orange", 255, 149, 0, 255},  {"purple", 175, 82, 222, 255},  {"gray", 142, 142, 147, 255},
    {"grey", 142, 142, 147, 255},  {"none", 0, 0, 0, 0},           {"transparent", 0, 0, 0, 0},
};

// Expects text already lowered by parse_color. Both spellings take three or more parts, a fourth
// being alpha, and parts beyond that are ignored.
std::optional<Color> parse_functional(std::string_view s) {
  std::string_view inner;
  if (s.starts_with("rgba(") && s.ends_with(")")) inner = s.substr(5, s.size() - 6);
  else if (s.starts_with("rgb(") && s.ends_with(")")) inner = s.substr(4, s.size() - 5);
  else return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    std::size_t comma = inner.find(',', at);
    parts.push_back(text::trim(inner.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (parts.size() < 3) return std::nullopt;
  std::uint8_t rgb[3];
  for (int i = 0; i < 3; ++i) {
    auto v = text::parse_number(parts[i]);
    // NaN is refused here because clamp would let it through to the integer cast.
    if (!v || std::isnan(*v)) return std::nullopt;
    rgb[i] = static_cast<std::uint8_t>(std::trunc(std::clamp(*v, 0.0f, 255.0f)));
  }
  std::uint8_t alpha = 255;
  if (parts.size() >= 4) {
    // Alpha runs from 0 to 1, so 0.5 becomes 128. An unreadable alpha leaves the colour opaque.
    if (auto v = text::parse_number(parts[3]); v && !std::isnan(*v))
      alpha = static_cast<std::uint8_t>(std::lround(std::clamp(*v, 0.0f, 1.0f) * 255.0f));
  }
  return Color::from_straight(rgb[0], rgb[1], rgb[2], alpha);
}

bool is_alphabetic_word(std::string_view s) {
  // Unicode letters beyond ASCII never name a colour, so ASCII letters decide.
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80)) return false;
  return true;
}

}  // namespace

// An em is a fixed 16 units and not the parent's font size: 2em at scale 1.5 gives 48. Kinds
// without a size of their own give 0, so callers that must tell them from a real zero check
// sized() first.
float Length::resolve(float base, float s) const {
  switch (kind) {
    case Kind::Px: return value * s;
    case Kind::Em: return value * 16.0f * s;
    case Kind::Percent: return value * base / 100.0f;
    default: return 0;
  }
}

Color Color::from_straight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 0) return {};
  return {premultiply(r, a), premultiply(g, a), premultiply(b, a), a};
}

// An attribute named after the property beats the `style` list, and within the list the first
// match wins, unlike in CSS. The result is a view into the element's own text, so it must not
// outlive the element.
std::optional<std::string_view> style_value(const Element& element, std::string_view property) {
  if (auto v = element_attr(element, property)) return v;
  auto style = element_attr(element, "style");
  if (!style) return std::nullopt;
  std::string_view rest = *style;
  for (;;) {
    std::size_t semi = rest.find(';');
    // Without a semicolon this takes the whole rest. Pieces that lack a colon are skipped.
    std::string_view piece = rest.substr(0, semi);
    std::size_t colon = piece.find(':');
    if (colon != std::string_view::npos && text::iequals(text::trim(piece.substr(0, colon)), property))
      return text::trim(piece.substr(colon + 1));
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

// Tries the most specific name first: pressed, hover, focus, classes added at run time, the
// element's own classes, then the plain property. A hovered element asked for `tint` looks up
// `hover-tint` first. Within a class list the earlier class wins.
std::optional<std::string_view> state_style_value(const Element& element, std::string_view property, const StyleState& state) {
  // One buffer serves all the lookups. That works because style_value returns views into the
  // element, never into the name it was given.
  std::string name;
  auto prefixed = [&](std::string_view prefix) {
    name.assign(prefix);
    name += '-';
    name += property;
    return style_value(element, name);
  };
  if (state.pressed)
    if (auto v = prefixed("pressed")) return v;
  if (state.hover)
    if (auto v = prefixed("hover")) return v;
  if (state.focus)
    if (auto v = prefixed("focus")) return v;
  for (const std::string& c : state.added_classes)
    if (auto v = prefixed(c)) return v;
  for (std::string_view c : element_classes(element))
    if (auto v = prefixed(c)) return v;
  return style_value(element, property);
}

std::optional<Length> parse_length(std::string_view input) {
  std::string_view t = text::trim(input);
  if (t.empty()) return std::nullopt;
  if (t.size() == 4 && text::iequals(t, "fill")) return Length::fill(1.0f);
  if (t.size() == 4 && text::iequals(t, "auto")) return Length::autos();
  auto number = [](std::string_view n) { return text::parse_finite(text::trim(n)); };
  // A share of the free space; negative shares count as zero.
  if (t.ends_with("fr")) {
    auto v = number(t.substr(0, t.size() - 2));
    if (!v) return std::nullopt;
    return Length::fill(std::max(*v, 0.0f));
  }
  if (t.ends_with("%")) {
    auto v = number(t.substr(0, t.size() - 1));
    return v ? std::optional(Length::percent(*v)) : std::nullopt;
  }
  // `rem` also ends in `em`, so the longer suffix decides how much to cut. Both become the same em
  // length.
  if (t.ends_with("rem") || t.ends_with("em")) {
    auto v = number(t.substr(0, t.size() - (t.ends_with("rem") ? 3 : 2)));
    return v ? std::optional(Length::em(*v)) : std::nullopt;
  }
  // The suffix is optional, so `12` and `12px` mean the same.
  if (t.ends_with("px")) t.remove_suffix(2);
  auto v = number(t);
  return v ? std::optional(Length::px(*v)) : std::nullopt;
}

std::optional<Color> parse_color(std::string_view input) {
  std::string_view t = text::trim(input);
  if (t.empty()) return std::nullopt;
  if (t.front() == '#') return parse_hash(t.substr(1));
  std::string lower = text::to_lower(t);
  if (auto c = parse_functional(lower)) return c;
  for (const NamedColor& n : kNamedColors)
    if (n.name == lower) return Color::from_straight(n.r, n.g, n.b, n.a);
  return std::nullopt;
}

// Expands one to four lengths in the manner of CSS: at scale 1, `0.5em 1em` gives 8, 16, 8, 16. No
// usable length gives default sides.
BoxSides parse_box_sides(std::string_view input, float base, float s) {
  float v[4];
  int n = 0;
  for (std::string_view piece : text::split_space(input)) {
    auto len = parse_length(piece);
    // Unreadable, fill and auto pieces are passed over without taking a slot, so the lengths after
    // them move up.
    if (!len || !len->sized()) continue;
    // n keeps counting past four, but the guard keeps the write inside the array.
    if (n < 4) v[n] = len->resolve(base, s);
    ++n;
  }
  switch (std::min(n, 4)) {
    case 0: return {};
    case 1: return {v[0], v[0], v[0], v[0]};
    case 2: return {v[0], v[1], v[0], v[1]};
    case 3: return {v[0], v[1], v[2], v[1]};
    default: return {v[0], v[1], v[2], v[3]};
  }
}

// Pieces may come in any order and later ones override earlier ones. A colour is required: `2px
// solid #fff` at scale 2 gives a white border 4 wide, while `2px` alone gives none.
std::optional<Border> parse_border(std::string_view input, float base, float s) {
  // Checked first, because `none` is also a colour name and would otherwise produce an invisible
  // border instead of no border.
  if (text::iequals(text::trim(input), "none")) return std::nullopt;
  Border border;
  bool has_color = false;
  for (std::string_view piece : text::split_space(input)) {
    auto color = parse_color(piece);
    if (color && (piece.starts_with("#") || piece.starts_with("rgb"))) {
      border.color = *color;
      has_color = true;
    } else if (color && is_alphabetic_word(piece) && piece != "solid") {
      border.color = *color;
      has_color = true;
    } else if (auto len = parse_length(piece)) {
      if (len->kind == Length::Kind::Px) border.width = len->value * s;
      else if (len->kind == Length::Kind::Em) border.width = len->value * 16.0f * s;
      else if (len->kind == Length::Kind::Percent) border.width = len->value * base / 100.0f;
    }
  }
  if (!has_color) return std::nullopt;
  return border;
}

// Lengths fill offset x, offset y, blur and spread in that order, and missing ones stay 0: `0 4px
// 12px #000` at scale 2 gives 0, 8, 24, 0. The colour is required and must be written with # or
// rgb; colour names are not taken.
std::optional<BoxShadow> parse_box_shadow(std::string_view input, float base, float s) {
  std::optional<Color> color;
  float numbers[4] = {0, 0, 0, 0};
  int n = 0;
  for (std::string_view piece : text::split_space(input)) {
    if (piece.starts_with("#") || piece.starts_with("rgb")) {
      if (auto c = parse_color(piece)) {
        color = c;
        continue;
      }
    }
    auto len = parse_length(piece);
    if (len && len->sized()) {
      if (n < 4) numbers[n] = len->resolve(base, s);
      ++n;
    }
  }
  if (!color) return std::nullopt;
  return BoxShadow{numbers[0], numbers[1], numbers[2], numbers[3], *color};
}

BoxSides element_padding(const Element& element, float base, float s) {
  if (auto v = style_value(element, "padding")) return parse_box_sides(*v, base, s);
  if (element.name == "panel") return parse_box_sides("1em", base, s);
  if (element.name == "button") return parse_box_sides("0.5em 1em", base, s);
  return {};
}

// Starts from 18 units and keeps that when the value is unreadable or has no fixed size.
// Percentages refer to 16 units.
float element_font_size(const Element& element, float s) {
  float size = 18.0f * s;
  if (auto v = style_value(element, "font-size")) {
    if (auto len = parse_length(*v)) {
      if (len->kind == Length::Kind::Px) size = len->value * s;
      else if (len->kind == Length::Kind::Em) size = len->value * 16.0f * s;
      else if (len->kind == Length::Kind::Percent) size = len->value * 16.0f / 100.0f;
    }
  }
  // Must come before the clamp, which would return NaN unchanged.
  if (std::isnan(size)) size = 1;  // zero times an infinite scale
  return std::clamp(size, 1.0f, 512.0f);
}

// Presence decides: an empty `text` attribute still hides `_text`.
std::optional<std::string_view> element_text(const Element& element) {
  if (auto t = element_attr(element, "text")) return t;
  return element_attr(element, "_text");
}

}  // namespace zub::xui
