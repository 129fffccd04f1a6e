#pragma once
// The interface editor's rules apart from drawing: style look-up with the hover,
// focus and class variants, the flow test, number and colour attribute texts, the
// colour picker's seed, the palette's new elements, and the checks on paths taken
// from a document (includes, sprites, button scripts).
//
//   auto fill = resolve_style_property(button, "background", hovered, false, live);
//   set_number_attributes(element, "x", 32.25f, "y", 8.0f);   // x="32.2" y="8.0"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/xui/doc.hpp"

namespace zub::editor::interface_editor {

// The first value of, in order: "hover-" + name (hovered), "focus-" + name (focused),
// class + "-" + name for each live class and then each of the element's classes,
// and name itself; each looked up as an attribute, else a "style" declaration.
// Views into the element's attributes.
std::optional<std::string_view> resolve_style_property(const xui::Element& element, std::string_view name,
                                                       bool hovered, bool focused,
                                                       std::span<const std::string> live_classes);
// An attribute, else a declaration of the element's "style".
std::optional<std::string_view> style_property(const xui::Element& element, std::string_view name);

// False for "add-class" and "logic", for visible "false" and for position "absolute".
bool takes_part_in_flow(const xui::Element& element);

// Both attributes with exactly one decimal ("12.5", "40.0"), replaced in place or appended.
void set_number_attributes(xui::Element& element, std::string_view name1, float value1, std::string_view name2,
                           float value2);
std::string one_decimal(float value);
std::string opacity_text(float opacity);   // "0.500"
std::string rounding_text(float radius);   // "12.0px"

// "#" and the four bytes as lower-case hex digits: "#ff8000ff".
std::string colour_attribute_text(const std::array<std::uint8_t, 4>& rgba);
// The picker edits straight colour: the premultiplied bytes divided by their alpha.
std::array<std::uint8_t, 4> colour_picker_seed(ui::Rgba8 premultiplied);
// "α 50.19608%": the alpha byte / 2.55 in its shortest form.
std::string alpha_note(std::uint8_t alpha);

// The fill of an element whose style sets no background: button and panel.
std::optional<ui::Rgba8> default_element_fill(std::string_view name);
// Colours times the opacity, all four premultiplied channels, + 0.5, clamped, truncated.
ui::Rgba8 times_opacity(ui::Rgba8 colour, float opacity);
// "opacity" as a number, 1 when missing, unparsed or infinite, clamped to 0..1.
float element_opacity(const xui::Element& element);

// A path taken from a document may name only a file inside the project: no "..",
// no absolute, drive or backslash form. The error names the path and the reason.
Result<void> check_document_path(std::string_view path);
// The include's project path: used as written when it holds "/", else beside the document.
std::string resolve_include_path(std::string_view document_path, std::string_view include);
// A button's "script" is a plain name ("menu" or "menu.x") in scripts/; names with
// "/", "\\" or ".." are refused.
Result<std::string> button_script_path(std::string_view script);


// The palette's five entries, in display order.
struct PaletteEntry {
  std::string_view label;
  std::string_view element;
  std::span<const std::pair<std::string_view, std::string_view>> attributes;
};
std::span<const PaletteEntry> palette_entries();
// The first free id element-1, element-2, ... of the document.
std::string unique_element_id(const xui::Element& root, std::string_view element);
// Adds a new element of the entry into the selected container (or beside the selected
// element), selects it, unfolds its parent and records one undo step. Nothing while
// the document is not editable.
void add_palette_element(InterfaceDocument& doc, std::set<std::string, std::less<>>& collapsed, std::size_t entry);

// Editable: parsed without error, Canvas view (for the list) and Live Preview off.
bool document_editable(const InterfaceDocument& doc);

}  // namespace zub::editor::interface_editor
