/*
 * Holds the editor's rules that need no drawing: property lookup, the texts written into
 * attributes, colour arithmetic, path checks and the palette of new elements. Property lookups,
 * with or without a state prefix, end in style_property, so attributes and style text are read one
 * way throughout. add_palette_element is the one function here that changes a document: it extends
 * the tree, selects the new element and commits, in that order.
 */
#include "zub/editor/interface_editor/rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "zub/editor/panel_helpers.hpp"

namespace zub::editor::interface_editor {

// Returns a view, not a copy; changing the element's attributes may invalidate it.
std::optional<std::string_view> style_property(const xui::Element& element, std::string_view name) {
  return element_property_view(element.attributes, name);
}

// The first match wins: hover, focus, live classes, the element's own classes, then the plain
// name. For "background" with the live class "pressed" the key tried is "pressed-background".
std::optional<std::string_view> resolve_style_property(const xui::Element& element, std::string_view name,
                                                       bool hovered, bool focused,
                                                       std::span<const std::string> live_classes) {
  thread_local std::string key;  // kept between calls: the canvas looks up several values per element per frame
  auto look = [&](std::string_view prefix, std::string_view separator) {
    key.assign(prefix);
    key += separator;
    key += name;
    return style_property(element, key);
  };
  if (hovered)
    if (auto v = look("hover", "-")) return v;
  if (focused)
    if (auto v = look("focus", "-")) return v;
  for (const std::string& c : live_classes)
    if (auto v = look(c, "-")) return v;
  for (std::string_view c : xui::element_classes(element))
    if (auto v = look(c, "-")) return v;
  return style_property(element, name);
}

// An element refused here takes no share of a row's width and does not move its siblings in the
// layout.
bool takes_part_in_flow(const xui::Element& element) {
  if (element.name == "add-class" || element.name == "logic") return false;
  if (style_property(element, "visible") == "false") return false;
  // An absent position also compares unequal to "absolute" and so counts as part of the flow.
  return style_property(element, "position") != "absolute";
}

std::string one_decimal(float value) { return fmt::format("{:.1f}", value); }
std::string opacity_text(float opacity) { return fmt::format("{:.3f}", opacity); }
std::string rounding_text(float radius) { return fmt::format("{:.1f}px", radius); }

void set_number_attributes(xui::Element& element, std::string_view name1, float value1, std::string_view name2,
                           float value2) {
  xui::set_attribute(element, name1, one_decimal(value1));
  xui::set_attribute(element, name2, one_decimal(value2));
}

// Alpha is written even when opaque: 255, 0, 0, 128 gives #ff000080.
std::string colour_attribute_text(const std::array<std::uint8_t, 4>& c) {
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c[0], c[1], c[2], c[3]);
}

// Undoes the scaling by alpha, rounded to nearest: red 64 at alpha 128 gives (64 * 255 + 64) / 128
// = 128. Alpha 0 returns early because it would divide by zero. A channel larger than its alpha is
// capped at 255.
std::array<std::uint8_t, 4> colour_picker_seed(ui::Rgba8 p) {
  if (p.a == 0) return {0, 0, 0, 0};
  auto straight = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::min(255u, (unsigned{c} * 255u + p.a / 2u) / p.a));
  };
  return {straight(p.r), straight(p.g), straight(p.b), p.a};
}

std::string alpha_note(std::uint8_t alpha) { return fmt::format("α {}%", static_cast<float>(alpha) / 2.55f); }

std::optional<ui::Rgba8> default_element_fill(std::string_view name) {
  if (name == "button") return ui::Rgba8{114, 85, 190, 255};
  if (name == "panel") return ui::Rgba8{43, 38, 72, 255};
  return std::nullopt;
}

// Scales alpha together with the colour channels, which keeps a premultiplied colour
// premultiplied. The added half turns the truncating cast into rounding: 255 at 0.5 gives 128.
ui::Rgba8 times_opacity(ui::Rgba8 c, float opacity) {
  auto f = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * opacity + 0.5f, 0.0f, 255.0f));
  };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

// Text that is not one complete finite number, such as "50%" or "nan", counts as fully opaque; a
// number outside 0 to 1 is clamped.
float element_opacity(const xui::Element& element) {
  auto text = style_property(element, "opacity");
  if (!text) return 1.0f;
  std::string_view t = *text;
  float value = 1.0f;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(value)) return 1.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

// Looks at the spelling alone and does not touch the file system, so a passed path may still be
// missing or be a link.
Result<void> check_document_path(std::string_view path) {
  // "{path}: {why}", with the path a link of its own, so a caller naming the file leaves it out.
  auto refuse = [&](std::string_view why) { return std::unexpected(Error(std::string(why)).context(std::string(path))); };
  if (path.empty()) return refuse("the path is empty");
  if (path.find('\\') != std::string_view::npos) return refuse("backslashes are not allowed in project paths");
  if (path.starts_with('/')) return refuse("absolute paths are not allowed; name a file inside the project");
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
    return refuse("drive paths are not allowed; name a file inside the project");
  std::string_view rest = path;
  while (true) {
    auto slash = rest.find('/');
    // Compares whole segments: "a/../b" is refused, "a..b" is not. For the last segment slash is
    // npos and substr takes the rest.
    if (rest.substr(0, slash) == "..") return refuse("\"..\" would leave the project folder");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {};
}

// A name with a slash counts from the project root, a bare one from the document's folder:
// "menu.xui" in "ui/main.xui" gives "ui/menu.xui".
std::string resolve_include_path(std::string_view document_path, std::string_view include) {
  if (include.find('/') != std::string_view::npos) return std::string(include);
  auto slash = document_path.rfind('/');
  if (slash == std::string_view::npos) return std::string(include);
  std::string out(document_path.substr(0, slash + 1));
  out += include;
  return out;
}

// "menu" and "menu.x" both give "scripts/menu.x". Two dots in a row are refused even inside a
// name.
Result<std::string> button_script_path(std::string_view script) {
  if (script.empty() || script.find('/') != std::string_view::npos || script.find('\\') != std::string_view::npos ||
      script.find("..") != std::string_view::npos)
    return fail("button script \"{}\": name a script in scripts/, without \"/\" or \"..\"", script);
  std::string path = "scripts/";
  path += script;
  if (!script.ends_with(".x")) path += ".x";
  return path;
}

namespace {

constexpr std::pair<std::string_view, std::string_view> panel_attributes[] = {{"height", "8em"}};
constexpr std::pair<std::string_view, std::string_view> label_attributes[] = {{"text", "Label"}};
constexpr std::pair<std::string_view, std::string_view> button_attributes[] = {{"text", "Button"}};
constexpr std::pair<std::string_view, std::string_view> sprite_attributes[] = {{"width", "8em"}, {"height", "8em"}};
// The order matters to callers: add_palette_element takes an index into this table, as handed out
// by palette_entries().
constexpr PaletteEntry palette[] = {
    {"Panel", "panel", panel_attributes},
    {"Row", "row", {}},
    {"Label", "label", label_attributes},
    {"Button", "button", button_attributes},
    {"Sprite", "image", sprite_attributes},
};

bool is_container(std::string_view name) {
  return name == "row" || name == "grid" || name == "panel" || name == "interface";
}

}  // namespace

std::span<const PaletteEntry> palette_entries() { return palette; }

// Takes the lowest free number, so gaps are filled: with label-1 and label-3 present the next id
// is label-2.
std::string unique_element_id(const xui::Element& root, std::string_view element) {
  for (std::size_t n = 1;; ++n) {
    std::string id = fmt::format("{}-{}", element, n);
    if (!xui::find_element_by_id(root, id)) return id;
  }
}

bool document_editable(const InterfaceDocument& doc) { return !doc.parse_error && !doc.live_preview && doc.tree; }

void add_palette_element(InterfaceDocument& doc, std::set<std::string, std::less<>>& collapsed, std::size_t entry) {
  if (!document_editable(doc) || entry >= std::size(palette)) return;
  const PaletteEntry& e = palette[entry];
  xui::Element added;
  added.name = std::string(e.element);
  added.attributes.emplace_back("id", unique_element_id(*doc.tree, e.element));
  for (auto [name, value] : e.attributes) added.attributes.emplace_back(std::string(name), std::string(value));

  std::string parent_path = doc.selected_path.value_or("root");
  const xui::Element* selected = element_at_path(*doc.tree, parent_path);
  // A selected leaf, or a path that no longer names an element, gives way to its parent: with a
  // label at root.0.1 selected, the new element goes to the end of root.0. "root" has no dot and
  // stays as it is.
  if (!selected || !is_container(selected->name)) {
    auto dot = parent_path.rfind('.');
    if (dot != std::string::npos) parent_path.resize(dot);
  }
  xui::Element* parent = element_at_path(*doc.tree, parent_path);
  if (!parent) return;
  // Read before push_back, this is the index the new child gets and thus the last step of its
  // path.
  std::size_t index = parent->children.size();
  parent->children.push_back(std::move(added));
  doc.selected_path = fmt::format("{}.{}", parent_path, index);
  commit_interface_tree(doc);
  // Unfolds the parent, as the newly selected row would otherwise stay hidden in the list.
  if (auto it = collapsed.find(parent_path); it != collapsed.end()) collapsed.erase(it);
}

}  // namespace zub::editor::interface_editor
