/*
 * Draws the editor's form widgets with ImGui and holds the text, colour and number rules behind
 * them. Number rows go through drag_value or slider_value to value_widget, which clamps, draws,
 * refuses non-finite results and clamps again. The refusals look at ImGui's last item, so they
 * must run directly after the widget they guard. State that outlives a frame, such as an edit's
 * start or the scroll bar timing, sits in the UiContext memory. The question functions are drawn
 * anew each frame and return none until the user answers.
 */
#include "zub/editor/ui/widgets.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "zub/core/text.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/list_helpers.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {

namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

TextSpec caption_spec(float points = 12) { return {points, role_colour(Role::caption)}; }

// The number of UTF-8 characters of a text (lead bytes).
int char_count(std::string_view text) {
  // The bytes C3 A9 count as one character: C3 is a lead byte, while A9 masks to 0x80 and is
  // skipped.
  int n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Selects the whole text of the focused field (1.86 has no call for it outside the callback).
void select_all_of(ImGuiID id, std::string_view text) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui shares one InputTextState among its text fields, so the selection is touched only while
  // that state belongs to this field.
  if (g.InputTextState.ID != id) return;
  g.InputTextState.Stb.select_start = 0;
  // Selection and cursor positions count characters, not bytes, so text.size() would run past the
  // end for non-ASCII text.
  g.InputTextState.Stb.select_end = char_count(text);
  g.InputTextState.Stb.cursor = g.InputTextState.Stb.select_end;
}

}  // namespace

// Accepts "#rrggbb" and "#rrggbbaa" in either letter case and gives premultiplied colour. Any
// other length, a missing '#' or a character that is no hex digit gives an empty optional.
std::optional<Rgba8> parse_hex_color(std::string_view text) {
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return std::nullopt;
  for (unsigned char c : text)
    if (c >= 0x80) return std::nullopt;
  // Alpha starts at 255, so the six-digit form is opaque.
  std::array<std::uint8_t, 4> ch{0, 0, 0, 255};
  // Seven characters give three rounds and nine give four, so the pair read at 1 + i * 2 and 2 + i
  // * 2 stays inside the text.
  for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
    auto hi = hex_digit(text[1 + i * 2]), lo = hex_digit(text[2 + i * 2]);
    if (!hi || !lo) return std::nullopt;
    ch[i] = static_cast<std::uint8_t>(*hi * 16 + *lo);
  }
  // Runs after the loop because it needs the final alpha. "#ff000080" has alpha 128, so red
  // becomes 255 * 128 / 255 = 128 and the result is {128, 0, 0, 128}.
  auto pm = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(static_cast<double>(v) * ch[3] / 255.0));
  };
  return Rgba8{pm(ch[0]), pm(ch[1]), pm(ch[2]), ch[3]};
}

std::array<std::uint8_t, 4> colour_bytes(const std::array<float, 4>& colour) {
  std::array<std::uint8_t, 4> out{};
  for (int i = 0; i < 4; ++i) {
    // NaN is replaced first because std::clamp would let it through; infinities end at 0 or 1.
    float c = std::clamp(std::isnan(colour[i]) ? 0.0f : colour[i], 0.0f, 1.0f);
    // Rounds to nearest, halves upwards: 0.5 gives 127.5 and so 128.
    out[i] = static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L));
  }
  return out;
}

// Writes red, green and blue only; alpha is left out, so {255, 128, 0, 64} gives "#ff8000".
std::string colour_hex_text(const std::array<std::uint8_t, 4>& b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (int i = 0; i < 3; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

// Gives equal texts one lasting view, whichever thread asks. Each distinct text stays in memory
// until the program ends, so this suits a limited set of texts and not ones that keep changing.
std::string_view intern_text(std::string text) {
  // The transparent hash, together with std::equal_to<>, lets the table be searched by string_view
  // without building a std::string key.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static std::mutex lock;
  // Nodes never move, so the views stay valid for the run; the table is never freed.
  static auto* table = new std::unordered_set<std::string, Hash, std::equal_to<>>();
  std::lock_guard guard(lock);
  auto it = table->find(std::string_view(text));
  if (it != table->end()) return *it;
  return *table->insert(std::move(text)).first;
}

// Matches the whole tag in any letter case: "PRO" counts, "profile" does not. The length test
// comes first and spares lower_text for other tags.
bool has_pro_tag(std::span<const std::string> tags) {
  for (const std::string& t : tags)
    if (t.size() == 3 && lower_text(t) == "pro") return true;
  return false;
}

ScrollBarStep scroll_bar_step(ScrollBarMemory& m, double now, bool hovered, bool scrolled) {
  ScrollBarStep out;
  double start = m.hover_since.value_or(now);
  // Scrolling while the pointer is elsewhere must not bring up this area's bars.
  scrolled = scrolled && hovered;
  if (scrolled) m.last_scroll = now;
  // Leaving the area forgets the start, so the next visit waits the full 3 seconds again.
  m.hover_since = hovered ? std::optional<double>(start) : std::nullopt;
  bool by_hover = hovered && now - start >= 3.0;
  if (hovered && !by_hover) out.repaint_after = std::max(0.0, start + 3.0 - now);
  if (now - m.last_scroll < 1.2) {
    // The bars may have to hide again with no input to cause a frame, so another look is asked for
    // within 0.2 seconds. Bars held by hover need no such check.
    if (!by_hover) out.repaint_after = out.repaint_after ? std::min(*out.repaint_after, 0.2) : 0.2;
    out.visible = true;
    return out;
  }
  out.visible = by_hover;
  return out;
}

void hint_label(std::string_view text) { label_in_cell(text, caption_spec(), {62, 20}); }

// Builds the printf-style format that ImGui expects. Each '%' in the prefix or suffix is doubled,
// or it would be read as a conversion: one decimal and the suffix "%" give "%.1f%%", which shows
// 12.5 as "12.5%".
std::string value_format(const ValueSpec& spec) {
  auto escaped = [](std::string_view t) {
    std::string out;
    for (char c : t) {
      out += c;
      if (c == '%') out += '%';
    }
    return out;
  };
  // Negative decimals mean the number was left unset and give three places.
  std::string number = spec.decimals < 0 ? "%.3f" : "%." + std::to_string(spec.decimals) + "f";
  return escaped(spec.prefix) + number + escaped(spec.suffix);
}

// NaN and values without a range pass unchanged, so callers that need a finite number must check
// for that themselves. The range must have its low end first, as std::clamp requires.
float clamped_value(float value, const ValueSpec& spec) {
  if (!spec.range || std::isnan(value)) return value;
  return std::clamp(value, (*spec.range)[0], (*spec.range)[1]);
}

std::uint32_t whole_from_float(float edited, const ValueSpec& spec) {
  // NaN becomes 0 before the range applies, so with a range of 1 to 10 it ends as 1.
  double v = std::round(static_cast<double>(clamped_value(std::isnan(edited) ? 0.0f : edited, spec)));
  // The limit is applied as a double, since 4294967295 held in a float becomes 4294967296, which a
  // 32-bit cast can't represent.
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

namespace {

// Puts back a finite number when the last item has just produced an infinity or NaN, and posts a
// notice if there is a UI context. It must run on every frame the field is drawn, changed or not,
// or the frame where the edit begins would be missed. Returns true only when it replaced the
// value.
template <class T>
bool refuse_non_finite_value(T& value, T before) {
  UiContext* ui = current_ui();
  const ImGuiID id = ImGui::GetItemID();
  // Typed text reaches the value at every keystroke, so the edit's start is kept for a refusal.
  const ImGuiID start_id = ImHashStr("finite_start", 0, id);
  if (ui && ImGui::IsItemActivated()) ui->memory.store(start_id, static_cast<double>(before));
  // Bytes are compared because NaN never equals itself: a NaN that was there before and was not
  // edited is left alone.
  const bool touched = std::memcmp(&value, &before, sizeof(T)) != 0;
  if (std::isfinite(value) || !touched) return false;
  const double refused = static_cast<double>(value);
  // The value before this frame may already be half-typed. A field that began at 5 and had reached
  // 1e38 when one more digit overflowed goes back to 5, not to 1e38.
  double start = ui ? ui->memory.read<double>(start_id).value_or(before) : before;
  // If the edit itself began from a non-finite number, the value before this frame is used, and 0
  // when that is not finite either.
  if (!std::isfinite(start)) start = std::isfinite(before) ? before : 0.0;
  value = static_cast<T>(start);
  if (!ui) return true;
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // The notice quotes what was typed if this field owns the text state; a value that came by other
  // means is printed as a number.
  std::string typed = g.InputTextState.ID == id && g.InputTextState.TextA.Data
                          ? std::string(trim_white_space(g.InputTextState.TextA.Data))
                          : fmt::format("{}", static_cast<T>(refused));
  // In the value's own type, so a float shows its shortest digits ("22.380909", not
  // the double's "22.380908966064453").
  post_notice(*ui, fmt::format("{} can't be stored: a number here must be finite. The field keeps {}.", typed, value));
  return true;
}

// The clamp-on-draw rule around one ImGui float widget.
template <class Draw>
bool value_widget(float& value, const ValueSpec& spec, Draw&& draw) {
  // A value out of range is corrected merely by being drawn, and the result is then true without
  // any edit, so the caller knows its value has moved.
  float before = value;
  value = clamped_value(value, spec);
  // Compares bits so that a NaN, which clamped_value leaves as it is, does not count as changed on
  // every frame.
  bool clamped = std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(before);
  std::string format = value_format(spec);
  ImGuiSliderFlags flags = spec.range ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None;
  if (spec.logarithmic) flags |= ImGuiSliderFlags_Logarithmic;
  // The refusal compares with the clamped value that was drawn, so the clamp above is not taken
  // for an edit.
  const float drawn = value;
  bool edited = draw(format.c_str(), flags);
  refuse_non_finite_value(value, drawn);
  // Clamps again because a refusal may have put back a number from before the first clamp.
  value = clamped_value(value, spec);
  return clamped || edited;
}

// What a field of 64-bit whole numbers can hold, as the notice names it.
constexpr std::string_view int64_range = "between -9223372036854775808 and 9223372036854775807";

// The edit's start, kept when the field's edit begins (the last item is the field).
template <class T>
T edit_start(T before) {
  UiContext* ui = current_ui();
  const ImGuiID start_id = ImHashStr("whole_start", 0, ImGui::GetItemID());
  if (!ui) return before;
  // Stored only on the frame the item becomes active, so later keystrokes of the same edit don't
  // overwrite it.
  if (ImGui::IsItemActivated()) ui->memory.store(start_id, before);
  return ui->memory.read<T>(start_id).value_or(before);
}

void post_past_int64(std::string_view typed, std::string_view kept) {
  if (UiContext* ui = current_ui())
    post_notice(*ui, fmt::format("{} can't be stored: a whole number here must be {}. The field keeps {}.", typed,
                                 int64_range, kept));
}

// The text typed into the last item, when it is being typed.
std::optional<std::string> typed_text() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.InputTextState.ID != ImGui::GetItemID() || !g.InputTextState.TextA.Data) return std::nullopt;
  return std::string(trim_white_space(g.InputTextState.TextA.Data));
}

}  // namespace

bool drag_int64(const char* id, std::int64_t& value, float speed) {
  const std::int64_t before = value;
  bool changed = ImGui::DragScalar(id, ImGuiDataType_S64, &value, speed);
  // Called before the early return so that the frame where the field is activated, usually without
  // a change, still records the start.
  const std::int64_t start = edit_start(before);
  if (!changed) return false;
  // The toolkit stores the nearest end for digits past 64 bits: that is no value anyone typed.
  const std::optional<std::string> typed = typed_text();
  // A change by dragging has no typed text to check and is accepted.
  if (!typed) return true;
  std::string_view digits = *typed;
  // std::from_chars does not accept a leading plus sign and would report it as invalid, which
  // would hide an overflow behind it.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t parsed = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), parsed).ec != std::errc::result_out_of_range)
    return true;
  value = start;
  post_past_int64(*typed, fmt::format("{}", start));
  // Earlier keystrokes may already have stored a number, so putting the start back can itself be a
  // change the caller must hear of.
  return value != before;
}

bool refuse_past_int64(double& value, double before) {
  // The upper bound is strict: the largest 64-bit integer has no exact double, and the nearest
  // one, 9223372036854775808, is already too large. NaN fails both comparisons and is refused too.
  if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return false;
  const double start = edit_start(before);
  const std::string typed = typed_text().value_or(fmt::format("{:.0f}", value));
  value = start;
  post_past_int64(typed, fmt::format("{:.0f}", start));
  return true;
}

bool refuse_non_finite(float& value, float before) { return refuse_non_finite_value(value, before); }
bool refuse_non_finite(double& value, double before) { return refuse_non_finite_value(value, before); }

bool drag_value(std::string_view id, float& value, const ValueSpec& spec) {
  std::string label_id(id);
  return value_widget(value, spec, [&](const char* format, ImGuiSliderFlags flags) {
    // Equal bounds of 0 and 0 tell ImGui's drag widget that there is no limit.
    float lo = spec.range ? (*spec.range)[0] : 0.0f, hi = spec.range ? (*spec.range)[1] : 0.0f;
    return ImGui::DragFloat(label_id.c_str(), &value, spec.speed, lo, hi, format, flags);
  });
}

bool slider_value(std::string_view id, float& value, const ValueSpec& spec) {
  std::string label_id(id);
  // A slider needs two ends, so a spec without a range gets 0 to 1. The same range goes into the
  // copied spec, so clamping and drawing agree.
  std::array<float, 2> range = spec.range.value_or(std::array<float, 2>{0.0f, 1.0f});
  ValueSpec bounded = spec;
  bounded.range = range;
  return value_widget(value, bounded, [&](const char* format, ImGuiSliderFlags flags) {
    return ImGui::SliderFloat(label_id.c_str(), &value, range[0], range[1], format, flags);
  });
}

namespace {

// A whole number edited through a float widget, rounded and limited when stored.
template <class Widget>
bool whole_widget(std::uint32_t& value, const ValueSpec& spec, Widget&& widget) {
  float edit = static_cast<float>(value);
  ValueSpec whole = spec;
  // Whole numbers show no fraction unless the spec asks for decimals.
  if (whole.decimals < 0) whole.decimals = 0;
  widget(edit, whole);
  // The widget's own result is ignored and the rounded number decides: moving 3 to 3.4 gives 3
  // again and reports no change, while 3.6 stores 4.
  std::uint32_t next = whole_from_float(edit, whole);
  if (next == value) return false;
  value = next;
  return true;
}

}  // namespace

bool drag_whole(std::string_view id, std::uint32_t& value, const ValueSpec& spec) {
  return whole_widget(value, spec, [&](float& v, const ValueSpec& s) { drag_value(id, v, s); });
}

bool slider_whole(std::string_view id, std::uint32_t& value, const ValueSpec& spec) {
  return whole_widget(value, spec, [&](float& v, const ValueSpec& s) { slider_value(id, v, s); });
}

bool hinted_drag_row(std::string_view caption, std::string_view tooltip, float& value, const ValueSpec& spec,
                     float caption_width) {
  label_in_cell(caption, caption_spec(), {caption_width, 20});
  tooltip_on_hover(tooltip);
  same_line();
  // The ID comes from the caption, so captions must differ within one ImGui ID scope.
  std::string id = "##number_" + std::string(caption);
  // ImGui reads zero and negative widths as special requests, so a full row still asks for at
  // least 1 pixel.
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  return drag_value(id, value, spec);
}

bool slider_row(std::string_view caption, float& value, std::array<float, 2> range) {
  ImGui::Dummy({14, 0});
  same_line();
  label_in_cell(caption, caption_spec(11.5f), {62, 20});
  same_line();
  std::string id = "##slider_" + std::string(caption);
  return slider_value(id, value, {.range = range, .decimals = 2});
}

bool colour_row(std::string_view caption, std::array<float, 4>& colour) {
  hint_label(caption);
  same_line();
  std::array<std::uint8_t, 4> bytes = colour_bytes(colour);
  float edit[4];
  // The picker works on the rounded bytes, not on the caller's floats.
  for (int i = 0; i < 4; ++i) edit[i] = bytes[i] / 255.0f;
  std::string id = "##colour_" + std::string(caption);
  bool changed = ImGui::ColorEdit4(id.c_str(), edit,
                                   ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                       ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_Uint8);
  // The caller's floats are written only after an edit, so drawing a stored 0.5 doesn't turn it
  // into 128/255. An edit to one channel rounds all four.
  if (changed) {
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<std::uint8_t>(std::clamp(std::lround(edit[i] * 255.0f), 0L, 255L));
      colour[i] = bytes[i] / 255.0f;
    }
  }
  same_line();
  label(colour_hex_text(bytes), {11, role_colour(Role::muted_text)});
  return changed;
}

// Loads the area's timers, advances them by one step and stores them back, so it should run on
// each frame the area is drawn. The name keeps areas apart: two with the same name would share
// timers.
bool scroll_bars_visible(UiContext& ui, std::string_view name, UiRect area) {
  ImGuiID id = make_id("scroll_bar_delay", name);
  ScrollBarMemory memory = ui.memory.read<ScrollBarMemory>(id).value_or(ScrollBarMemory{});
  const auto& hover = ui.input.hover;
  // Edges count as inside.
  bool hovered = hover && hover->x >= area.min.x && hover->y >= area.min.y && hover->x <= area.max.x &&
                 hover->y <= area.max.y;
  bool scrolled = ui.input.scroll.x != 0 || ui.input.scroll.y != 0;
  ScrollBarStep step = scroll_bar_step(memory, ui.input.time(), hovered, scrolled);
  ui.memory.store(id, memory);
  // Without this request an idle editor might draw no frame at the moment the bars should appear
  // or hide.
  if (step.repaint_after) request_repaint_after(ui, *step.repaint_after);
  return step.visible;
}

void hierarchy_rename_field(EditorState& state, std::uint32_t depth, std::string_view field_id, bool focus_given) {
  if (!state.rename_text) state.rename_text.emplace();
  ImGui::Dummy({depth * 14.0f + 18.0f, 0});
  same_line();
  std::string id(field_id);
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  // Focus is requested on each frame until the caller passes focus_given as true; after that the
  // user can move the focus elsewhere.
  if (!focus_given) ImGui::SetKeyboardFocusHere();
  text_input(id.c_str(), *state.rename_text);
  if (!focus_given) select_all_of(ImGui::GetItemID(), *state.rename_text);
  log_drawn_text({*state.rename_text, DrawnKind::field, 13, 0, last_item_rect()});
}

void rename_name_row(std::string_view prefix, std::string& name, std::string_view field_id, bool& focus_request) {
  float prefix_width = 0;
  if (!prefix.empty()) {
    FrameStyle chip;
    chip.fill = faded(role_colour(Role::accent), 0.14f);
    chip.radii = {6, 6, 6, 6};
    chip.margin = {6, 6, 2, 2};
    begin_frame_box(chip);
    label(prefix, {14, role_colour(Role::caption)});
    end_frame_box();
    prefix_width = text_size(prefix, {14}).x;
    same_line();
  }
  float width = ImGui::GetContentRegionAvail().x;
  if (!prefix.empty()) width -= prefix_width + 22;
  width = std::max(width, 120.0f);
  std::string id(field_id);
  ImGui::SetNextItemWidth(width);
  // Reads and clears the request in one step, so the field takes focus once per request.
  bool focus = std::exchange(focus_request, false);
  if (focus) ImGui::SetKeyboardFocusHere();
  ImGui::PushFont(font(FontFamily::proportional, 16));
  text_input(id.c_str(), name);
  ImGui::PopFont();
  if (focus) select_all_of(ImGui::GetItemID(), name);
  log_drawn_text({name, DrawnKind::field, 16, 0, last_item_rect()});
}

void settings_text_row(std::string_view caption, std::string& value) {
  label_in_cell(caption, caption_spec(), {110, 22});
  same_line();
  std::string id = "##text_" + std::string(caption);
  text_input(id.c_str(), value);
  log_drawn_text({value, DrawnKind::field, 13, 0, last_item_rect()});
}

bool settings_choice_row(std::string_view caption, std::string& current, std::span<const std::string> choices) {
  label_in_cell(caption, caption_spec(), {110, 22});
  same_line();
  bool changed = false;
  if (ImGui::BeginCombo("##settings_choice", current.c_str())) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      // The index serves as ID, so two choices with the same text still act as separate entries.
      ImGui::PushID(static_cast<int>(i));
      bool marked = choices[i] == current;
      // Picking the entry that is already current closes the list but reports no change.
      if (selectable(choices[i], marked) && !marked) {
        current = choices[i];
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  log_drawn_text({current, DrawnKind::field, 13, 0, last_item_rect()});
  return changed;
}

bool number_field_row(std::string_view caption, std::string_view tooltip, float& value, float speed,
                      std::string_view suffix, std::array<float, 2> range) {
  return hinted_drag_row(caption, tooltip, value, {.speed = speed, .range = range, .decimals = 2, .suffix = suffix}, 72);
}

// Sets a flag on a click and never clears one, so the caller must start both at false.
void save_cancel_buttons(bool& save, bool& cancel) {
  if (title_with_note("Save", std::nullopt)) save = true;
  log_drawn_text({"Save", DrawnKind::button, 13, 0, last_item_rect()});
  same_line();
  if (soft_button("Cancel")) cancel = true;
}

ChangedOnDiskAnswer changed_on_disk_question(const EditorState& state, const ChangedOnDiskQuestion& q) {
  // A file gone is not one someone wrote: the question says which it met.
  const bool removed = state.project && !resource::resource_exists(state.project->resources, q.path);
  label(removed ? fmt::format("{} was removed", q.path) : fmt::format("{} changed on disk", q.path),
        {q.title_points, role_colour(Role::primary_text), FontFamily::proportional, 0});
  ImGui::Dummy({0, 6});
  const std::string text =
      removed ? fmt::format("The {} was removed, or its folder moved, after Zub read it. Overwrite writes your "
                            "version in its place; Reload drops your unsaved changes; Keep editing leaves both as "
                            "they are.",
                            q.what)
              : fmt::format("Another editor or program wrote this {} after Zub read it. Overwrite replaces that "
                            "version with yours; Reload opens the file as it is now and drops your unsaved changes; "
                            "Keep editing leaves both as they are.",
                            q.what);
  label(text, {13, role_colour(Role::muted_text), FontFamily::proportional, 0});
  ImGui::Dummy({0, 10});
  ChangedOnDiskAnswer answer = ChangedOnDiskAnswer::none;
  if (button("Overwrite")) answer = ChangedOnDiskAnswer::overwrite;
  mark_last_item(fmt::format("{}_overwrite", q.marks));
  same_line();
  if (button("Reload")) answer = ChangedOnDiskAnswer::reload;
  mark_last_item(fmt::format("{}_reload", q.marks));
  same_line();
  if (button("Keep editing")) answer = ChangedOnDiskAnswer::keep;
  mark_last_item(fmt::format("{}_keep", q.marks));
  // Escape is tested last, so it is consumed only if this question may use it and no button was
  // pressed. Otherwise it stays available to other code.
  if (UiContext* ctx = current_ui(); q.escape_keeps && answer == ChangedOnDiskAnswer::none && ctx && consume_escape(*ctx))
    answer = ChangedOnDiskAnswer::keep;
  return answer;
}

UnsavedEditsAnswer unsaved_edits_question(std::string_view path, std::string_view closes, std::string_view marks,
                                          float title_points) {
  label(fmt::format("{} has unsaved edits", path),
        {title_points, role_colour(Role::primary_text), FontFamily::proportional, 0});
  ImGui::Dummy({0, 6});
  label(fmt::format("Save writes them to the file and closes {}; Close without saving drops them.", closes),
        {13, role_colour(Role::muted_text), FontFamily::proportional, 0});
  ImGui::Dummy({0, 10});
  UnsavedEditsAnswer answer = UnsavedEditsAnswer::none;
  if (button("Save")) answer = UnsavedEditsAnswer::save;
  mark_last_item(fmt::format("{}_save", marks));
  same_line();
  if (button("Close without saving")) answer = UnsavedEditsAnswer::drop;
  mark_last_item(fmt::format("{}_drop", marks));
  same_line();
  if (button("Keep editing")) answer = UnsavedEditsAnswer::keep;
  mark_last_item(fmt::format("{}_keep", marks));
  // Escape counts as the choice that loses nothing, and is left unconsumed if a button has already
  // answered.
  if (UiContext* ctx = current_ui(); answer == UnsavedEditsAnswer::none && ctx && consume_escape(*ctx))
    answer = UnsavedEditsAnswer::keep;
  return answer;
}

void width_limited_label(float reserved_width, std::string_view text) {
  // The label keeps at least 40 pixels: with 200 available, reserving 150 leaves 50, while
  // reserving 170 gives 40 and not 30.
  float width = std::max(ImGui::GetContentRegionAvail().x - reserved_width, 40.0f);
  label(text, {12, role_colour(Role::primary_text), FontFamily::proportional, width});
}


void accent_note(std::string_view text) { label(text, {11, role_colour(Role::accent)}); }

namespace {

void checkbox_options(std::span<const CheckboxOption> options, std::vector<std::string>& chosen, float row_width,
                      bool wrap, bool& changed) {
  ImGui::BeginGroup();
  const float left = ImGui::GetCursorScreenPos().x;
  const TextSpec small{11.5f};
  // Pushed before measuring, since the frame height that sets the box size depends on the current
  // font.
  ImGui::PushFont(font_for(small));
  const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const CheckboxOption& option = options[i];
    if (i > 0) {
      const float width = box + text_size(option.label, small).x;
      // The last item is still the previous checkbox here, so this is where the next one would
      // start on the same line.
      const float next = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x;
      // With the left edge at 0, a row width of 200 and a start at 138, a box 60 wide ends at 198
      // and stays, while one 63 wide would end at 201 and moves to the next line. Without
      // wrapping, all boxes share one line.
      if (!wrap || next + width <= left + row_width) ImGui::SameLine();
    }
    bool on = std::find(chosen.begin(), chosen.end(), option.id) != chosen.end();
    ImGui::PushID(static_cast<int>(i));
    std::string text = option.label + "##" + option.id;
    if (checkbox(text, on)) {
      // Removing first means a ticked option is never listed twice. New ticks go to the end, so
      // the list follows the order of ticking, and entries that match no option are kept.
      remove_string(chosen, option.id);
      if (on) chosen.push_back(option.id);
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopFont();
  ImGui::EndGroup();
}

}  // namespace

void checkbox_row(std::span<const CheckboxOption> options, std::vector<std::string>& chosen, float row_width,
                  bool& changed) {
  checkbox_options(options, chosen, row_width, false, changed);
}

void checkbox_row_wrapped(std::span<const CheckboxOption> options, std::vector<std::string>& chosen,
                          float row_width, bool& changed) {
  checkbox_options(options, chosen, row_width, true, changed);
}

void spinner() {
  const float radius = 6;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The 14 pixel square holds the radius of 6 plus half of the 2 pixel stroke on each side.
  ImGui::Dummy({radius * 2 + 2, radius * 2 + 2});
  const ImVec2 centre{at.x + radius + 1, at.y + radius + 1};
  // The angle comes from the clock, so no state is kept: 6 radians a second is a turn in just over
  // a second, and the arc of 4.2 radians covers about two thirds of the circle.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + 4.2f, 16);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2);
}

bool soft_button(std::string_view text, bool enabled) { return button(text, soft_button_spec(enabled)); }

ButtonSpec soft_button_spec(bool enabled) {
  // The quiet button: only its label shows, in every state.
  ButtonSpec spec;
  spec.text = {13, role_colour(Role::primary_text), FontFamily::medium};
  spec.enabled = enabled;
  spec.frameless = true;
  spec.padding = ImGui::GetStyle().FramePadding;
  spec.rounding = 6;
  return spec;
}

bool menu_button(std::string_view text, const char* popup_id) {
  bool clicked = soft_button(text);
  UiRect r = last_item_rect();
  if (clicked) ImGui::OpenPopup(popup_id);
  // Set on every frame, clicked or not, and taken by the next window that begins. The caller must
  // therefore begin the popup directly after this call, or another window would be moved instead.
  ImGui::SetNextWindowPos({r.min.x, r.max.y + 4});
  return clicked;
}

void badge_text(std::string_view text) { label(text, {10.5f, role_colour(Role::badge_text), FontFamily::semibold}); }

void outlined_badge(std::string_view text) {
  FrameStyle frame;
  frame.outline = role_colour(Role::badge_outline);
  frame.radii = {4, 4, 4, 4};
  frame.margin = {6, 6, 2, 2};
  begin_frame_box(frame);
  badge_text(text);
  end_frame_box();
}

void result_title_lines(std::string_view title, std::string_view subtitle) {
  ImGui::BeginGroup();
  label(title, {13, role_colour(Role::scene_text)});
  label(subtitle, {11, role_colour(Role::muted_text)});
  ImGui::EndGroup();
}

void pro_badge(std::span<const std::string> tags) {
  if (!has_pro_tag(tags)) return;
  FrameStyle frame;
  frame.outline = role_colour(Role::accent);
  frame.radii = {6, 6, 6, 6};
  frame.margin = {5, 5, 1, 1};
  begin_frame_box(frame);
  label("Pro", {10.5f, role_colour(Role::accent)});
  end_frame_box();
}

void indented_help_line(std::string_view text, const TextSpec& style, float indent) {
  // Rounds the indent to 1/32 of a pixel: 10.02 becomes 321 / 32 = 10.03125. An indent that rounds
  // to zero or is negative adds no gap.
  float gap = std::round(indent * 32.0f) / 32.0f;
  if (gap > 0) {
    ImGui::Dummy({gap, 0});
    ImGui::SameLine(0, 0);
  }
  TextSpec wrapped = style;
  // Measured after the gap is placed, so the text wraps within what is left beside it.
  wrapped.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::BeginGroup();
  label(text, wrapped);
  ImGui::EndGroup();
}

// The order here is the display order and differs from the numbers, so a choice must be stored by
// its number and not by its position. The array is static, so the returned span stays valid.
std::span<const TemplateInfo> template_choice_order() {
  static constexpr TemplateInfo order[] = {
      {0, "\xE2\x97\x86", "3D Starter"},      {2, "\xE2\x9B\xB0", "3D Explorer"},
      {3, "\xE2\x97\xAB", "Diagram Starter"}, {4, "\xE2\x96\xA3", "2D Starter"},
      {1, "\xE2\x97\x87", "Empty 3D"},        {5, "\xE2\x96\xA1", "Empty 2D"},
  };
  return order;
}

std::string template_entry_label(const TemplateInfo& info) {
  return std::string(info.icon) + " " + std::string(info.name);
}

void template_choice_entries(std::uint8_t& chosen, std::uint8_t& reset_value) {
  for (const TemplateInfo& t : template_choice_order()) {
    std::string text = template_entry_label(t) + "##template" + std::to_string(t.number);
    if (selectable(text, chosen == t.number)) {
      chosen = t.number;
      // Also cleared when the user picks the template that is already chosen.
      reset_value = 0;
    }
  }
}

}  // namespace zub::editor::ui
