#pragma once
// Drawing pieces the panels are made of: labels at an explicit size and colour,
// buttons and selectable labels that report their rectangle, frames with per-corner
// radii, outline, margin and shadow, and pills. ImGui 1.86 has one rounding for all
// corners and no shadows, so frames are ImDrawList paths of our own.
//
//   label("Zub", {.points = 21, .colour = role_colour(Role::primary_text)});
//   FrameStyle bubble{.fill = ..., .radii = {18, 18, 18, 6}, .margin = {16, 16, 10, 10}};
//   begin_frame_box(bubble); ... end_frame_box();
//
// Every label and button also goes to the drawn-text log while one is recording, so
// tests can read what a panel showed without reading pixels.

#include <imgui.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/ui/rect.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

struct TextSpec {
  float points = 13;
  ImU32 colour = 0;  // 0: the style's text colour
  FontFamily family = FontFamily::proportional;
  float wrap_width = -1;  // < 0: no wrapping; 0: wrap at the available width
};

enum class DrawnKind : std::uint8_t { label, button, selectable, checkbox, field, tooltip, frame };

struct DrawnText {
  std::string text;
  DrawnKind kind = DrawnKind::label;
  float points = 13;
  ImU32 colour = 0;
  UiRect rect;
  bool enabled = true;
  bool selected = false;
};

// Records every piece of text drawn through these helpers until destroyed.
class DrawnTextLog {
 public:
  DrawnTextLog();
  ~DrawnTextLog();
  DrawnTextLog(const DrawnTextLog&) = delete;
  DrawnTextLog& operator=(const DrawnTextLog&) = delete;
  void clear() { entries.clear(); }
  const DrawnText* find(std::string_view text) const;
  bool contains(std::string_view text) const { return find(text) != nullptr; }
  std::vector<DrawnText> entries;

 private:
  DrawnTextLog* previous_;
};
void log_drawn_text(DrawnText entry);
// Whether a log is listening; a caller can skip building an entry nobody reads.
bool drawn_text_logged();

// The font of a family nearest to a size, and the size of a text drawn with it.
ImFont* font_for(const TextSpec& spec);
ImVec2 text_size(std::string_view text, const TextSpec& spec);
// The text as drawn on one line at the font and size `spec` gives, cut at a character and
// ended with "…" so it fits `width`; the text itself when it fits ("…" alone when
// nothing else does). One pass that stops where the width runs out, so a very long
// text costs what its visible part costs.
std::string fit_text(std::string_view text, const TextSpec& spec, float width);

// What one label draws of a text at most, in bytes. Texts from files and services
// (release notes, descriptions, ids, messages) can be any length, and a draw list holds
// 65,536 vertices per command: four a glyph.
inline constexpr std::size_t shown_text_limit = 2000;
// The text up to the limit, cut at a character boundary; the whole text when it fits.
std::string_view shown_part(std::string_view text);
// The text cut into display lines for the full view: at line breaks and, inside a long
// line, every `width` bytes at a character boundary.
std::vector<std::string_view> text_lines(std::string_view text, std::size_t width);

// A label as one item of the current layout; its rectangle is the last item's. A text
// past shown_text_limit shows its first part and "Show all", which opens the whole
// text in a scrolling view that draws only its visible lines.
void label(std::string_view text, const TextSpec& spec = {});
// A label placed in a cell of a fixed size (the text at the top left, clipped).
void label_in_cell(std::string_view text, const TextSpec& spec, ImVec2 cell);
void tooltip_on_hover(std::string_view text);
// Keeps every hover text of this frame off the screen (call after the last one).
void hide_tooltips();

struct ButtonSpec {
  TextSpec text;
  bool enabled = true;
  bool frameless = false;  // a plain clickable text without a frame
  bool frame_on_hover = false;  // the frame shows only while hovered or pressed
  ImU32 fill = 0;          // 0: the style's button colours
  ImU32 outline = 0;       // 0: no outline
  float rounding = 6;
  ImVec2 padding{-1, -1};  // < 0: the style's frame padding
  ImVec2 min_size{0, 0};
  // Set: the button's id, and the text is shown whole, "##" and all. For names of
  // files and objects, which must never be read as ids.
  std::string_view id;
};
// A button; the id is the text (or "text##id"), or `spec.id`. True on a click of this frame.
// A text that can change while the button is held (a count) takes "text###id": only
// "###id" is the id then, so a press and its release meet the same item.
bool button(std::string_view text, const ButtonSpec& spec = {});
ImVec2 button_size(std::string_view text, const ButtonSpec& spec = {});
// A row of a list, menu or drop-down: the whole width left on its line takes the click.
bool selectable(std::string_view text, bool selected, bool enabled = true, const TextSpec& spec = {});
// One of several choices side by side on a line (tabs, modes): only its text takes the click.
bool choice_chip(std::string_view text, bool selected, bool enabled = true, const TextSpec& spec = {});
// A row as selectable, with `text` shown whole ("##" included) and `id` as the id: for
// names of files and objects.
bool selectable_text(std::string_view id, std::string_view text, bool selected, bool enabled = true,
                     const TextSpec& spec = {});
// The toolkit's drop-down of that id, its closed face showing `face` whole ("##"
// included) and logged as a field. True while the list is open; then the entries
// follow and ImGui::EndCombo() closes it.
bool begin_combo(std::string_view id, std::string_view face);
bool checkbox(std::string_view text, bool& value, bool enabled = true);

// Pushes an id made from every byte of `name`, where the toolkit's own would start
// afresh at a "###" inside it: for the names of files and objects. Popped with ImGui::PopID.
void push_name_id(std::string_view name);

// The last item's rectangle in screen points.
UiRect last_item_rect();
// Writes the last item's rectangle under the mark name of the bound UiContext.
void mark_last_item(std::string_view name);

// Corner radii in the order top left, top right, bottom left, bottom right.
using CornerRadii = std::array<float, 4>;
void path_rounded_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, const CornerRadii& radii);
void fill_rounded_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, const CornerRadii& radii, ImU32 colour);
void stroke_rounded_rect(ImDrawList& dl, ImVec2 min, ImVec2 max, const CornerRadii& radii, ImU32 colour,
                         float thickness);
struct Shadow {
  ImVec2 offset{0, 0};
  float blur = 0;
  float spread = 0;
  ImU32 colour = 0;
};
// A soft shadow: layered rounded rectangles fading outwards over the blur width.
void draw_shadow(ImDrawList& dl, ImVec2 min, ImVec2 max, const CornerRadii& radii, const Shadow& shadow);

struct FrameStyle {
  ImU32 fill = 0;     // 0: no fill
  ImU32 outline = 0;  // 0: no outline
  float outline_width = 1;
  CornerRadii radii{0, 0, 0, 0};
  std::array<float, 4> margin{0, 0, 0, 0};  // left, right, top, bottom
  std::optional<Shadow> shadow;
};
// A frame around what is drawn until end_frame_box: the content is laid out inside
// the margin, then fill, shadow and outline go behind it. Returns the content's origin.
void begin_frame_box(const FrameStyle& style);
// The frame's outer rectangle.
UiRect end_frame_box();

// Vertical space of that many points before the next item.
void vspace(float points);
// Keeps the next item on this line, exactly `points` after the last one.
void hgap(float points);
// Keeps the next item on this line with the style's spacing.
void same_line();

}  // namespace zub::editor::ui
