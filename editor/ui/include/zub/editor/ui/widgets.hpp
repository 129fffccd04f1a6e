#pragma once
// Shared panel widgets: captions and the slider and colour rows of forms, form rows
// of the settings windows, the delayed scroll bars of the docks, the rename fields,
// badges, result and help lines, the template choice list, and the small pure rules
// under them (hex colours, colour bytes, the kept-text table, the "Pro" tag).
//
//   hint_label("Speed");  slider_row("Size", size, {0.1f, 8.0f});
//   if (colour_row("Tint", model.color)) changed = true;

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

// --- pure rules ---

// "#rrggbb" or "#rrggbbaa" (either case), as premultiplied bytes; none otherwise.
std::optional<Rgba8> parse_hex_color(std::string_view text);
// Components clamped to 0..1, times 255, rounded: the bytes the colour button edits.
std::array<std::uint8_t, 4> colour_bytes(const std::array<float, 4>& colour);
// "#" and the red, green and blue bytes as lower-case hex digits.
std::string colour_hex_text(const std::array<std::uint8_t, 4>& bytes);
// A stored copy of the text that stays valid until the program ends; one per text.
// Safe from any thread.
std::string_view intern_text(std::string text);
// A tag that is "pro" in any ASCII case, exactly three characters.
bool has_pro_tag(std::span<const std::string> tags);

// What the delayed scroll bars remember of one area.
struct ScrollBarMemory {
  std::optional<double> hover_since;
  double last_scroll = -1e300;  // never
};
struct ScrollBarStep {
  bool visible = false;
  std::optional<double> repaint_after;  // seconds
};
// One frame of the rule: shown after 3 s of hover, and for 1.2 s after a scroll step.
ScrollBarStep scroll_bar_step(ScrollBarMemory& memory, double now, bool hovered, bool scrolled);

// --- captions and form rows ---

// --- value fields ---

// A drag field or slider over one f32. ImGui clamps only edits, so a stored value outside
// the range is pulled in before the widget draws, and that counts as a change.
struct ValueSpec {
  float speed = 1.0f;                        // per point of pointer movement (drag fields)
  std::optional<std::array<float, 2>> range;  // none: any value
  int decimals = -1;                         // -1: ImGui's default format
  std::string_view prefix, suffix;
  bool logarithmic = false;
};
// Call right after a number widget (it is the last item) with the value it held before it
// drew. A value that is not finite (1e39 typed into a float, "nan") is refused at once:
// the field gets back the value its edit started from and the status line says why.
// True when it refused.
bool refuse_non_finite(float& value, float before);
bool refuse_non_finite(double& value, double before);
// A field of 64-bit whole numbers: digits typed past what it holds are refused the same
// way, with a notice that names the range, rather than stored as the nearest end.
bool drag_int64(const char* id, std::int64_t& value, float speed);
// The same rule for a whole number edited as a double (call as refuse_non_finite).
bool refuse_past_int64(double& value, double before);

// The printf format of the shown number: prefix, "%.<decimals>f" (or "%.3f"), suffix;
// a "%" of the texts is doubled.
std::string value_format(const ValueSpec& spec);
// The value pulled into the range; a NaN stays as it is.
float clamped_value(float value, const ValueSpec& spec);
// A whole number edited as a float: rounded to the nearest, limited to the range and 0 .. 2^32 - 1.
std::uint32_t whole_from_float(float edited, const ValueSpec& spec);
// True on an edit or a clamp of this frame. The id is the ImGui label ("##...").
bool drag_value(std::string_view id, float& value, const ValueSpec& spec);
bool slider_value(std::string_view id, float& value, const ValueSpec& spec);
bool drag_whole(std::string_view id, std::uint32_t& value, const ValueSpec& spec);
bool slider_whole(std::string_view id, std::uint32_t& value, const ValueSpec& spec);
// A caption with a hover text in a cell `caption_width` x 20, then a drag field filling the row.
bool hinted_drag_row(std::string_view caption, std::string_view tooltip, float& value, const ValueSpec& spec,
                     float caption_width = 62);

// The 12-point caption in a 62 x 20 cell.
void hint_label(std::string_view text);
// True on an edit or a clamp of a stored value outside the range.
bool slider_row(std::string_view caption, float& value, std::array<float, 2> range);
// True when the colour button changed the colour this frame.
bool colour_row(std::string_view caption, std::array<float, 4>& colour);

// Whether the scroll bars of the named area (its screen rectangle) show this frame.
bool scroll_bars_visible(UiContext& ui, std::string_view area_name, UiRect area);

// The in-place name editor of a hierarchy row, on state.rename_text.
void hierarchy_rename_field(EditorState& state, std::uint32_t depth, std::string_view field_id, bool focus_given);
// The rename dialog's row: the folder chip and the name field; acts on `focus_request` once.
void rename_name_row(std::string_view prefix, std::string& name, std::string_view field_id, bool& focus_request);

void settings_text_row(std::string_view caption, std::string& value);
// True when an entry different from the current text was chosen.
bool settings_choice_row(std::string_view caption, std::string& current, std::span<const std::string> choices);
bool number_field_row(std::string_view caption, std::string_view tooltip, float& value, float speed,
                      std::string_view suffix, std::array<float, 2> range);
void save_cancel_buttons(bool& save, bool& cancel);

// A save found the document's file written (or removed) by someone else since Zub read
// it. Every kind of document asks in these words: a title naming the file, what the
// choices do, and Overwrite / Reload / Keep editing, marked "{marks}_overwrite",
// "{marks}_reload" and "{marks}_keep".
enum class ChangedOnDiskAnswer : std::uint8_t { none, overwrite, reload, keep };
struct ChangedOnDiskQuestion {
  std::string_view path;   // the project path of the file
  std::string_view what;   // "scene", "file", ... as the text names it
  std::string_view marks;
  float title_points = 18;
  bool escape_keeps = false;  // a card of its own: Escape answers Keep editing
};
ChangedOnDiskAnswer changed_on_disk_question(const EditorState& state, const ChangedOnDiskQuestion& q);

// A close found the document's unsaved edits: "{path} has unsaved edits", what the
// choices do, and Save / Close without saving / Keep editing, marked "{marks}_save",
// "{marks}_drop" and "{marks}_keep". Escape answers Keep editing. `closes`: what the
// close ends ("the tab", "the window").
enum class UnsavedEditsAnswer : std::uint8_t { none, save, drop, keep };
UnsavedEditsAnswer unsaved_edits_question(std::string_view path, std::string_view closes, std::string_view marks,
                                          float title_points = 18);
void width_limited_label(float reserved_width, std::string_view text);
// The inspector's empty-state accent text.
void accent_note(std::string_view text);

// One option of a checkbox row: the id stored in the chosen list and the label shown.
struct CheckboxOption {
  std::string id;
  std::string label;
};
// A checkbox (11.5-point label) per option, checked while its id is in `chosen`. A change
// removes every entry equal to the id and, when now checked, appends it once at the end;
// `changed` is set. Several changes in one frame land in the order of the options.
void checkbox_row(std::span<const CheckboxOption> options, std::vector<std::string>& chosen, float row_width,
                  bool& changed);
// The same row, continued on further lines when the next box would pass the row width.
void checkbox_row_wrapped(std::span<const CheckboxOption> options, std::vector<std::string>& chosen,
                          float row_width, bool& changed);

// A small arc turning with the clock, as one item (the toolkit has no spinner).
void spinner();

// The themed secondary button of the panels.
bool soft_button(std::string_view text, bool enabled = true);
ButtonSpec soft_button_spec(bool enabled = true);
// The toolkit's menu-button look: a button that toggles the popup of that id below it.
bool menu_button(std::string_view text, const char* popup_id);

// --- badges and lines ---

// Inside an outlined badge frame: 10.5-point SemiBold text in the badge colour.
void badge_text(std::string_view text);
// The outlined badge frame with its text.
void outlined_badge(std::string_view text);
void result_title_lines(std::string_view title, std::string_view subtitle);
// The outlined "Pro" badge when the tags hold "pro"; nothing otherwise.
void pro_badge(std::span<const std::string> tags);
void indented_help_line(std::string_view text, const TextSpec& style, float indent);

// --- the new-project template choice ---

struct TemplateInfo {
  std::uint8_t number;
  std::string_view icon;
  std::string_view name;
};
// The templates in the order offered: 0, 2, 3, 4, 1, 5.
std::span<const TemplateInfo> template_choice_order();
// "◆ 3D Starter"
std::string template_entry_label(const TemplateInfo& info);
void template_choice_entries(std::uint8_t& chosen, std::uint8_t& reset_value);

}  // namespace zub::editor::ui
