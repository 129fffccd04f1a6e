/*
 * Draws the Audio Source section and computes the distance falloff that its graph shows. The
 * section edits the working copy in place and plays nothing itself: listening, playing and
 * stopping are only written into the requests. The graph comes after the distance and falloff rows
 * and samples falloff_gain from the copy, so it shows this frame's edits.
 */
#include "zub/editor/inspector/audio_section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>

#include "rows.hpp"
#include "zub/editor/inspector/field_widgets.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::audio::AudioSource;
using gamesys::audio::Rolloff;

// Inverse falls to the default and is shown as "Natural".
std::string_view rolloff_label(Rolloff r) {
  switch (r) {
    case Rolloff::Linear: return "Linear";
    case Rolloff::Smooth: return "Smooth";
    default: return "Natural";
  }
}

// Dummy reserves the rectangle in the layout first; the drawing then goes straight to the window's
// draw list and moves no cursor.
void falloff_graph(const AudioSource& s) {
  const bool light = ui::light_theme();
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::clamp(ImGui::GetContentRegionAvail().x, 1.0f, 220.0f), height = 46;
  const ImVec2 max{min.x + width, min.y + height};
  ImGui::Dummy({width, height});
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(min, max, light ? IM_COL32(247, 246, 250, 255) : IM_COL32(37, 36, 43, 255), 6);
  // Shows 15% more than the maximum distance, so the silent end is visible: with a maximum of 20 m
  // the graph spans 23 m and the "max" marker sits at about 87% of the width.
  const float shown = 1.15f * s.max_distance;
  std::array<ImVec2, 49> line;
  for (int i = 0; i <= 48; ++i) {
    const float d = shown * i / 48.0f;
    // Gain 1 lies 4 pixels below the top edge and gain 0 lies 4 above the bottom, which leaves 38
    // of the 46 pixels for the curve.
    line[i] = {min.x + width * i / 48.0f, max.y - 4 - (height - 8) * falloff_gain(s, d)};
  }
  dl.AddPolyline(line.data(), static_cast<int>(line.size()),
                 light ? IM_COL32(118, 81, 213, 255) : IM_COL32(152, 117, 245, 255), ImDrawFlags_None, 1.8f);
  const ImU32 note = ui::role_colour(ui::Role::muted_text);
  const std::pair<float, const char*> markers[] = {{s.min_distance, "min"}, {s.max_distance, "max"}};
  for (auto [value, text] : markers) {
    // Without a positive span the marker position would divide by zero; the negated test also
    // stops on NaN.
    if (!(shown > 0)) break;
    const float x = min.x + width * value / shown;
    dl.AddLine({x, min.y + 3}, {x, max.y - 3}, note, 1);
    dl.AddText(ui::font_for({9.5f}), 9.5f, {x + 3, min.y + 3}, note, text);
  }
}

}  // namespace

// The gain is 1 up to the minimum distance and 0 from the maximum on. With 1 m and 10 m, at 4 m:
// Linear gives 1 - 3/9 = 0.67, Smooth eases that to 0.74, and Inverse gives (0.25 - 0.1) / 0.9 =
// 0.17, the 1/d curve rescaled so that it reaches exactly 0 at the maximum.
float falloff_gain(const AudioSource& s, float d) {
  // Both lower bounds keep the divisors below away from zero when the stored distances are zero,
  // equal or swapped.
  const float a = std::max(s.min_distance, 0.01f);
  const float b = std::max(s.max_distance, a + 0.01f);
  if (d <= a) return 1;
  if (d >= b) return 0;
  float t = 1 - (d - a) / (b - a);
  if (s.rolloff == Rolloff::Smooth) t = t * t * (3 - 2 * t);
  else if (s.rolloff == Rolloff::Inverse) t = (a / d - a / b) / (1 - a / b);
  return std::clamp(t, 0.0f, 1.0f);
}

void audio_source_section(AudioSource& copy, const AudioExtras& extras, AudioRequests& requests) {
  ui::vspace(2);
  ui::hint_label("Sound");
  ui::same_line();
  ui::ButtonSpec preview;
  preview.enabled = !copy.clip.empty();
  preview.min_size = {26, 22};
  // Takes the wider of the two symbols, so the drop-down keeps its width when the button switches
  // between them.
  const float preview_w =
      std::max(ui::button_size("▶", preview).x, ui::button_size("■", preview).x) + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - preview_w, 60.0f));
  const bool open =
      logged_combo("##audio_clip", copy.clip.empty() ? std::string_view("None") : model_file_label(copy.clip));
  ui::mark_last_item("audio_clip");
  if (open) {
    if (extras.files.empty()) ui::label("Drop .wav / .mp3 / .ogg files into Zub", {11, ui::role_colour(ui::Role::muted_text)});
    for (std::size_t i = 0; i < extras.files.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const std::string& path = extras.files[i];
      const bool chosen = ui::selectable_text("sound", model_file_label(path), copy.clip == path);
      ui::tooltip_on_hover(path);
      if (chosen) copy.clip = path;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ui::same_line();
  // Compared after the drop-down, so picking another file while one is previewed turns the button
  // back to "Listen" in the same frame. Both button states send the same request, the clip's path,
  // so the receiver has to tell start from stop.
  const bool previewing = extras.previewing && *extras.previewing == copy.clip;
  if (ui::button(previewing ? "■##preview" : "▶##preview", preview) && !copy.clip.empty()) requests.preview = copy.clip;
  ui::mark_last_item("audio_preview");
  ui::tooltip_on_hover(previewing ? "Stop" : "Listen");

  auto slider = [](std::string_view caption, std::string_view id, float& value, const ui::ValueSpec& spec) {
    ui::hint_label(caption);
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::slider_value(id, value, spec);
  };
  slider("Volume", "##volume", copy.volume, {.range = span(0, 2), .decimals = 2});
  slider("Pitch", "##pitch", copy.pitch, {.range = span(0.25f, 3), .decimals = 2, .suffix = "×", .logarithmic = true});
  indent_row(66);
  ui::checkbox("Loop", copy.looping);
  ui::same_line();
  ui::checkbox("Play on start", copy.play_on_start);
  ui::vspace(2);
  indent_row(66);
  ui::checkbox("3D sound (proximity)", copy.spatial);
  ui::tooltip_on_hover("Louder near the listener (the active camera) and panned left/right");
  ui::mark_last_item("audio_spatial");
  // Switching 3D off only hides these rows; the distances and falloff stay in the copy and come
  // back with the switch.
  if (copy.spatial) {
    ui::hint_label("Min dist");
    ui::same_line();
    const float w = std::max((ImGui::GetContentRegionAvail().x - 40) / 2, 30.0f);
    ImGui::SetNextItemWidth(w);
    ui::drag_value("##min_distance", copy.min_distance, {.speed = 0.05f, .range = span(0, 1000), .suffix = " m"});
    ui::tooltip_on_hover("Full volume within this distance");
    ui::same_line();
    ui::label("Max", {12, ui::role_colour(ui::Role::muted_text)});
    ui::same_line();
    ImGui::SetNextItemWidth(w);
    ui::drag_value("##max_distance", copy.max_distance, {.speed = 0.2f, .range = span(0.1f, 5000), .suffix = " m"});
    ui::tooltip_on_hover("Silent beyond this distance");
    // Keeps the maximum above the minimum before the graph reads them: a minimum dragged to 12
    // with a maximum of 10 moves the maximum to 12.1. The negated test also replaces a NaN
    // maximum.
    if (!(copy.min_distance < copy.max_distance)) copy.max_distance = copy.min_distance + 0.1f;
    ui::hint_label("Falloff");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    if (logged_combo("##rolloff", rolloff_label(copy.rolloff))) {
      for (Rolloff r : {Rolloff::Inverse, Rolloff::Linear, Rolloff::Smooth})
        if (ui::selectable(rolloff_label(r), copy.rolloff == r)) copy.rolloff = r;
      ImGui::EndCombo();
    }
    indent_row(66);
    falloff_graph(copy);
  } else {
    indent_row(66);
    ui::label("Same volume everywhere (music, interface sounds).",
              {11, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0});
  }
  if (extras.playing) {
    indent_row(66);
    // Whether the entity has a voice decides both the label and the request, so a click asks for
    // the opposite of the current state.
    if (ui::button(extras.has_voice ? "■ Stop" : "▶ Play")) {
      if (extras.has_voice) requests.sound = gamesys::StopEntitySound{extras.entity};
      else requests.sound = gamesys::PlayEntitySound{extras.entity};
    }
    ui::same_line();
    ui::label(extras.has_voice ? "playing" : "stopped", {11, ui::role_colour(ui::Role::muted_text)});
  }
  ui::vspace(4);
}

}  // namespace zub::editor::inspector
