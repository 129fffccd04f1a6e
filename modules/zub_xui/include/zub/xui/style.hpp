#pragma once
// Inline styles: every property of an element is read from that element alone,
// from an attribute of the same name or a declaration in its `style` attribute.
// Classes and interaction states only pick among the element's own prefixed
// properties ("primary-background", "hover-background").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/xui/doc.hpp"

namespace zub::xui {

struct StyleState {
  std::vector<std::string> added_classes;  // by presses, in order
  bool hover = false;
  bool pressed = false;
  bool focus = false;
};

struct Length {
  enum class Kind : std::uint8_t { Px, Percent, Em, Fill, Auto };
  Kind kind = Kind::Px;
  float value = 0;  // the number; the weight for Fill; unused for Auto

  static Length px(float v) { return {Kind::Px, v}; }
  static Length percent(float v) { return {Kind::Percent, v}; }
  static Length em(float v) { return {Kind::Em, v}; }
  static Length fill(float w) { return {Kind::Fill, w}; }
  static Length autos() { return {Kind::Auto, 0}; }
  // Px, Percent or Em: a length that resolves to points.
  bool sized() const { return kind == Kind::Px || kind == Kind::Percent || kind == Kind::Em; }
  // Points at interface scale s; percentages of `base`. Fill and Auto give 0.
  float resolve(float base, float s) const;
  friend bool operator==(const Length&, const Length&) = default;
};

// Premultiplied RGBA8, the painter's colour form.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  // Straight channels in, premultiplied out.
  static Color from_straight(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  friend bool operator==(const Color&, const Color&) = default;
};

struct BoxSides {
  float top = 0, right = 0, bottom = 0, left = 0;
  friend bool operator==(const BoxSides&, const BoxSides&) = default;
};

struct Border {
  float width = 1;
  Color color;
  friend bool operator==(const Border&, const Border&) = default;
};

struct BoxShadow {
  float offset_x = 0, offset_y = 0, blur = 0, spread = 0;
  Color color;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

std::optional<std::string_view> style_value(const Element& element, std::string_view property);
std::optional<std::string_view> state_style_value(const Element& element, std::string_view property, const StyleState& state);

std::optional<Length> parse_length(std::string_view text);
std::optional<Color> parse_color(std::string_view text);
BoxSides parse_box_sides(std::string_view text, float base, float s);
std::optional<Border> parse_border(std::string_view text, float base, float s);
std::optional<BoxShadow> parse_box_shadow(std::string_view text, float base, float s);

// The shared readers of several Parts of the module.

// Padding of an element: its `padding`, else "1em" for a panel, "0.5em 1em" for a
// button, nothing for the rest.
BoxSides element_padding(const Element& element, float base, float s);
// `font-size` in points, clamped to 1..512 (18 × s by default).
float element_font_size(const Element& element, float s);
// `text`, else `_text`; none when neither exists.
std::optional<std::string_view> element_text(const Element& element);

}  // namespace zub::xui
