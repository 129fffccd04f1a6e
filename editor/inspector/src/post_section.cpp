/*
 * Draws the inspector rows for a PostVolume and writes each edit straight into the object passed
 * by reference, without touching the world itself. post_volume_section is the entry point: it
 * draws the volume's own rows, a sentence that depends on the shape, then one group per effect.
 * Enumerations are edited through rows of chips whose position in the row is the stored value. A
 * group shows its value rows only while its mode is On, and the values of a hidden group are left
 * as they were.
 */
#include "zub/editor/inspector/post_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "rows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys::post;

// One button of a choice row. A choice has no value of its own: its index in the array becomes the
// enumerator, so every array must follow the enumeration's order, starting at 0 with no gaps.
struct Choice {
  std::string_view text;
  std::string_view hover;  // empty: none
};

// Side-by-side selectable buttons over an enumeration; `mark_prefix` names each button's mark.
template <class E, std::size_t N>
void choice_buttons(E& value, const std::array<Choice, N>& choices, const ui::TextSpec& text = {},
                    std::string_view mark_prefix = {}) {
  for (std::size_t i = 0; i < N; ++i) {
    // Runs before the first button too, so a caption must already stand on the line for the
    // buttons to join.
    ui::same_line();
    // The third button, i = 2, stores static_cast<E>(2), whatever its text says.
    if (ui::choice_chip(choices[i].text, static_cast<std::size_t>(value) == i, true, text)) value = static_cast<E>(i);
    if (!choices[i].hover.empty()) ui::tooltip_on_hover(choices[i].hover);
    if (!mark_prefix.empty()) ui::mark_last_item(std::string(mark_prefix) + ui::lower_text(choices[i].text));
  }
}

// The indented 11.5-point caption of a choice row inside an effect group.
template <class E, std::size_t N>
void effect_choice_row(std::string_view caption, E& value, const std::array<Choice, N>& choices) {
  indent_row(14);
  ui::label_in_cell(caption, {11.5f, ui::role_colour(ui::Role::caption)}, {62, 20});
  // ImGui builds ids from labels and the id stack, so the caption keeps these buttons apart from
  // others with the same text.
  ImGui::PushID(std::string(caption).c_str());
  choice_buttons(value, choices);
  ImGui::PopID();
}

// The group's title and its three mode buttons; true while the group's rows show.
bool effect_header(std::string_view key, std::string_view title, Override& mode) {
  // The index is cast to Override, so these must stay in that enumeration's order. The mark below
  // also relies on "On" being at index 1.
  static constexpr std::array<Choice, 3> modes{{{"Inherit", "Keep what lower-priority volumes set"},
                                                {"On", "Use this volume's settings"},
                                                {"Off", "Switch this effect off here"}}};
  // Every group draws the same three button texts, and the key keeps their ids distinct.
  ImGui::PushID(std::string(key).c_str());
  ui::label_in_cell(title, {12, ui::role_colour(ui::Role::scene_text)}, {62, 20});
  for (std::size_t i = 0; i < modes.size(); ++i) {
    ui::same_line();
    if (ui::choice_chip(modes[i].text, static_cast<std::size_t>(mode) == i, true, {11.5f}))
      mode = static_cast<Override>(i);
    ui::tooltip_on_hover(modes[i].hover);
    // For the key "glow" the mark is "fx_glow_on".
    if (i == 1) ui::mark_last_item("fx_" + std::string(key) + "_on");
  }
  // The key's scope ends here, so the group's value rows are outside it and must keep their own
  // labels apart.
  ImGui::PopID();
  // Read after the buttons, so a click on "On" opens the rows in the same frame.
  return mode == Override::On;
}

void volume_rows(PostVolume& v) {
  ui::hint_label("Shape");
  choice_buttons(v.shape, std::array<Choice, 3>{{{"Box", {}}, {"Sphere", {}}, {"Global", {}}}}, {}, "volume_shape_");
  // Taken after the shape buttons, so picking Global hides Affect and Blend at once. Their stored
  // values are kept and show again when a local shape is picked.
  const bool local = v.shape != VolumeShape::Global;
  if (local) {
    ui::hint_label("Affect");
    static constexpr std::array<Choice, 2> affects{
        {{"Camera inside", "The whole picture changes while the camera is inside or near"},
         {"Objects inside", "Only what's inside the volume changes, seen from anywhere"}}};
    choice_buttons(v.affect, affects);
  }

  ui::hint_label("Priority");
  ui::same_line();
  // A local volume leaves room for Blend on the same line, while a global one uses the whole row.
  // The floor of 1 matters because ImGui gives zero and negative widths other meanings.
  ImGui::SetNextItemWidth(local ? 70.0f : std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  // The drag field works on a float, so the integer is converted for drawing and written back only
  // after an edit. An edit to 2.6 stores 3, and one to 1200 stores 1000.
  float priority = static_cast<float>(v.priority);
  if (ui::drag_value("##post_priority", priority, {.speed = 0.25f, .range = span(-1000, 1000), .decimals = 0}))
    v.priority = static_cast<std::int32_t>(std::lround(std::clamp(priority, -1000.0f, 1000.0f)));
  ui::mark_last_item("post_priority");
  ui::tooltip_on_hover("Higher wins where volumes overlap");
  if (local) {
    ui::same_line();
    ui::label("Blend", {12, ui::role_colour(ui::Role::caption)});
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::drag_value("##post_blend", v.blend_distance, {.speed = 0.05f, .range = span(0, 1000), .suffix = " m"});
    ui::mark_last_item("post_blend");
    ui::tooltip_on_hover("World units outside the shape over which it fades in");
  }

  ui::hint_label("Weight");
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  ui::slider_value("##post_weight", v.weight, {.range = span(0, 1), .decimals = 2});
}

void effect_groups(PostEffects& fx) {
  if (effect_header("color", "Color", fx.color.mode)) {
    ui::slider_row("Saturation", fx.color.saturation, {0, 2});
    ui::slider_row("Contrast", fx.color.contrast, {0.5f, 1.5f});
    ui::slider_row("Temperature", fx.color.temperature, {-1, 1});
  }
  if (effect_header("exposure", "Exposure", fx.exposure.mode)) {
    ui::slider_row("EV", fx.exposure.ev, {-5, 5});
    // Filmic first, though None is 0 in the record.
    bool filmic = fx.exposure.tonemap == Tonemap::Filmic;
    // Drawn by hand because effect_choice_row would tie the button order to the stored values. Any
    // tone map other than Filmic shows as None.
    indent_row(14);
    ui::label_in_cell("Tone map", {11.5f, ui::role_colour(ui::Role::caption)}, {62, 20});
    ui::same_line();
    if (ui::choice_chip("Filmic", filmic, true)) fx.exposure.tonemap = Tonemap::Filmic;
    ui::same_line();
    if (ui::choice_chip("None##tonemap", !filmic, true)) fx.exposure.tonemap = Tonemap::None;
  }
  if (effect_header("glow", "Glow", fx.glow.mode)) {
    ui::slider_row("Threshold", fx.glow.threshold, {0, 4});
    ui::slider_row("Intensity", fx.glow.intensity, {0, 4});
    ui::slider_row("Radius", fx.glow.radius, {0, 1});
  }
  if (effect_header("focus", "Focus", fx.focus.mode)) {
    ui::slider_row("Distance", fx.focus.distance, {0.1f, 200});
    ui::slider_row("Range", fx.focus.range, {0.1f, 50});
    ui::slider_row("Strength", fx.focus.strength, {0, 1});
  }
  if (effect_header("ambient", "Ambient", fx.ambient.mode)) {
    // Glow also has a "Radius" row and Focus a "Strength" row; this scope keeps the ids apart when
    // those groups are open together.
    ImGui::PushID("ambient");
    ui::slider_row("Radius", fx.ambient.radius, {0.05f, 5});
    ui::slider_row("Strength", fx.ambient.strength, {0, 4});
    ImGui::PopID();
    effect_choice_row("Quality", fx.ambient.quality,
                      std::array<Choice, 3>{{{"Low", {}}, {"Medium", {}}, {"High", {}}}});
  }
  if (effect_header("image", "Image", fx.image.mode)) {
    indent_row(80);
    ui::checkbox("FXAA", fx.image.fxaa);
    ui::tooltip_on_hover("Smooths jagged edges (MSAA stays on)");
    ui::slider_row("Sharpen", fx.image.sharpen, {0, 1});
  }
  if (effect_header("fog", "Fog", fx.fog.mode)) {
    ImGui::PushID("fog");
    ui::slider_row("Density", fx.fog.density, {0, 4});
    // The colour row edits four components but the fog tint has three, so the alpha of 1 is only a
    // filler and is dropped on the way back.
    std::array<float, 4> tint{fx.fog.tint.x, fx.fog.tint.y, fx.fog.tint.z, 1.0f};
    if (ui::colour_row("Tint", tint)) fx.fog.tint = {tint[0], tint[1], tint[2]};
    ui::slider_row("Scattering", fx.fog.scattering, {0, 2});
    ui::slider_row("Max distance", fx.fog.max_distance, {1, 1000});
    float samples = static_cast<float>(fx.fog.shadow_samples);
    ui::slider_row("Shadow samples", samples, {1, 32});
    // Written back on every draw, not just after an edit, so the stored count is brought into 1 to
    // 32 as soon as the open group is drawn.
    fx.fog.shadow_samples = fog_shadow_samples(samples);
    ui::slider_row("Shadow strength", fx.fog.shadow_strength, {0, 8});
    ui::slider_row("Shadow density", fx.fog.shadow_density, {0, 8});
    ImGui::PopID();
  }
}

}  // namespace

// Turns a slider position into a whole sample count from 1 to 32: 7.5 gives 8, 0.2 rounds to 0 and
// gives 1, and 50 gives 32. NaN is caught first because std::clamp would let it through and
// converting it to an integer is undefined.
std::uint32_t fog_shadow_samples(float slider) {
  if (std::isnan(slider)) return 1;
  return static_cast<std::uint32_t>(std::clamp(std::round(slider), 1.0f, 32.0f));
}

void post_volume_section(PostVolume& copy) {
  ui::vspace(2);
  ImGui::PushID("post_volume");
  // Must come before the sentence below, which describes the shape as it stands after this frame's
  // click.
  volume_rows(copy);
  ui::label(copy.shape == VolumeShape::Global
                ? "Applies everywhere: scene-wide defaults that local volumes build on."
                : "Size, position and rotation come from the Transform. Invisible in the game.",
            {11, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0});
  ui::vspace(4);
  effect_groups(copy.effects);
  ImGui::PopID();
  ui::vspace(4);
}

}  // namespace zub::editor::inspector
