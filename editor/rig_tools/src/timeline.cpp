/*
 * Plays, scrubs and edits a rig's clips in a panel, and keys volumes when the user has moved them.
 * The panel runs rig_timeline_step once before drawing, which settles the owner and clip, advances
 * the preview and applies auto-key; the buttons and track then act on the clip and time it left.
 * Poses that the timeline applies are fingerprinted at once, so a later difference means that
 * something else moved a volume. The small time functions share one usable length, so a damaged
 * stored length cannot break drawing or playback.
 */
#include "zub/editor/rig_tools/timeline.hpp"

#include <imgui.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/components.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::rig_tools {
namespace {

using gamesys::rig::Rig;
using gamesys::rig::RigClip;

// Keys this close to the current time count as being at it: the previous and next buttons step
// over them and delete takes them.
constexpr float kKeyTolerance = 0.001f;
// Floor for the length used in calculations, which keeps divisions by it finite and clamp ranges
// valid.
constexpr float kMinLength = 0.001f;

// b must lie between 1 and 63, since a shift by 64 is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// One SipHash round; the order of the steps and the rotation counts are part of the algorithm.
void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// The pointer goes into rig.clips, so it is good only until that vector changes.
RigClip* find_clip(Rig& rig, std::string_view name) {
  for (RigClip& c : rig.clips)
    if (c.name == name) return &c;
  return nullptr;
}

// Poses the owner at the timeline's time and takes that pose as seen, so that auto-key
// does not mistake it for an edit.
void apply_at(ecs::World& world, RigEditorState& tl, ecs::Entity owner) {
  if (tl.selected_clip) rigg::apply_rig_clip(world, owner, *tl.selected_clip, tl.clip_time);
  tl.pose_fingerprint = rig_pose_fingerprint(world, owner);
}

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

}  // namespace

// SipHash with one round for each 8-byte block and three at the end. Bytes are assembled by
// shifts, so the result does not depend on the machine's byte order.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
  std::uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
                v3 = 0x7465646279746573ull;  // the keys are zero
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t m = 0;
    for (int b = 0; b < 8; ++b) m |= std::uint64_t(bytes[i + b]) << (8 * b);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The last block carries the length's low byte on top and the leftover bytes below. For 10
  // bytes, bytes 8 and 9 fill the low 16 bits and 10 goes into the top 8, so inputs that differ
  // just in trailing zeros still differ here.
  std::uint64_t last = std::uint64_t(n & 0xff) << 56;
  for (std::size_t b = 0; i + b < n; ++b) last |= std::uint64_t(bytes[i + b]) << (8 * b);
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// Hashes the local transforms bit for bit, 10 floats or 40 bytes a volume, in the order the
// volumes are listed. Bits rather than values mean that an unchanged NaN counts as unchanged,
// while 0 and -0 count as different.
std::uint64_t rig_pose_fingerprint(const ecs::World& world, ecs::Entity owner) {
  std::vector<std::uint8_t> bytes;
  auto word = [&](float f) {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(f);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  };
  for (ecs::Entity v : rigg::rig_volume_entities(world, owner)) {
    auto t = world.get<scene::Transform>(v);
    if (!t) continue;
    for (float f : {t->translation.x, t->translation.y, t->translation.z, t->rotation.x, t->rotation.y,
                    t->rotation.z, t->rotation.w, t->scale.x, t->scale.y, t->scale.z})
      word(f);
  }
  const std::uint64_t h = siphash13(bytes);
  return h == 0 ? 1 : h;  // 0 means "none seen"
}

float usable_clip_length(float length) { return std::isfinite(length) && length >= kMinLength ? length : kMinLength; }

// NaN is replaced first because std::clamp would pass it through; an infinite time ends up at the
// nearer limit.
float clamp_clip_time(float t, float length) {
  return std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, usable_clip_length(length));
}

float preview_advance(float t, float dt, float length, bool looping, bool& previewing) {
  const float l = usable_clip_length(length);
  // A frame moves the preview by at most 0.1 s, so a stall does not make it leap ahead.
  float next = t + std::clamp(std::isnan(dt) ? 0.0f : dt, 0.0f, 0.1f);
  if (next > l) {
    if (looping) {
      // Wrapping keeps the overshoot: at 1.95 with a step of 0.1 and length 2, the next time is
      // 0.05.
      next = std::fmod(next, l);
    } else {
      // Playback stops exactly on the end and reports it through previewing.
      next = l;
      previewing = false;
    }
  }
  return next;
}

// The keys may be in any order. With keys 0, 0.5 and 1 at time 0.5 the answer is 0, since the key
// being stood on is within the tolerance; with no earlier key it is the start.
float previous_key_time(std::span<const float> keys, float t, float length) {
  float best = 0;
  bool found = false;
  for (float k : keys)
    if (k < t - kKeyTolerance && (!found || k > best)) best = k, found = true;
  return clamp_clip_time(best, length);
}

// Mirrors previous_key_time: with no later key it goes to the end of the clip, and a key beyond
// the end is held to the length.
float next_key_time(std::span<const float> keys, float t, float length) {
  float best = usable_clip_length(length);
  bool found = false;
  for (float k : keys)
    if (k > t + kKeyTolerance && (!found || k < best)) best = k, found = true;
  return clamp_clip_time(found ? best : usable_clip_length(length), length);
}

// Leaves 12 points free on both sides. With left 100, width 224 and length 2, time 0.5 lands at
// 112 + 0.25 * 200 = 162. scrub_time inverts this and must use the same margins.
float timeline_x(float t, float left, float width, float length) {
  return left + 12 + t / usable_clip_length(length) * (width - 24);
}

float scrub_time(float pointer_x, float left, float width, float length, std::span<const float> keys) {
  // Within 6 points of a key the pointer snaps to that key's own time, so keying or deleting there
  // meets the key. The first match in the list wins. In the example above, 165 gives 0.5, while
  // 170 is free and gives 58 / 200 * 2 = 0.58.
  for (float k : keys)
    if (std::fabs(timeline_x(k, left, width, length) - pointer_x) <= 6) return k;
  const float l = usable_clip_length(length);
  const float span = width - 24;
  const float t = span > 0 ? (pointer_x - left - 12) / span * l : 0;
  return clamp_clip_time(t, length);
}

std::vector<RulerTick> ruler_ticks(float length, float span) {
  std::vector<RulerTick> ticks;
  const double l = usable_clip_length(length);
  double step = l <= 8 ? 0.25 : 1.0;
  // However long the clip, no more ticks than the track area shows apart: the step
  // grows through 1, 2, 5, 10 ... times the base until they are min_tick_gap points apart.
  const double most = std::max(1.0, std::floor(std::max(double(span), 0.0) / min_tick_gap));
  // For length 100 and room for 40 ticks, step 1 would give 100 intervals and 2 gives 50, so it
  // settles on 5 with 20. Since most is at least 1, the loop ends.
  for (int k = 0; l / step > most; ++k) step *= k % 3 == 1 ? 2.5 : 2.0;
  for (std::int64_t i = 0;; ++i) {
    // Multiplying by the index avoids the error that repeated adding builds up; the small slack
    // below lets a tick at the very end through despite rounding.
    const double t = static_cast<double>(i) * step;
    if (!(t <= l + 0.0001)) break;
    ticks.push_back({static_cast<float>(t), i % 2 == 0});
  }
  return ticks;
}

// Trims the typed text, so "  Walk " becomes "Walk", and gives nothing for a blank or taken name.
// Names must be unique because clips are looked up by name; case counts.
std::optional<std::string> new_clip_name_to_add(const Rig& rig, std::string_view typed) {
  const auto first = typed.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = typed.find_last_not_of(" \t\r\n");
  std::string name(typed.substr(first, last - first + 1));
  for (const RigClip& c : rig.clips)
    if (c.name == name) return std::nullopt;
  return name;
}

void delete_keys_at(RigClip& clip, float t) {
  for (auto& track : clip.tracks)
    std::erase_if(track.keys, [&](const auto& key) { return std::fabs(key.time - t) <= kKeyTolerance; });
  // A track that lost its last key is dropped rather than left empty.
  rigg::remove_empty_tracks(clip);
}

// The width of 6 includes the point and decimals, so 1.5 of 2 reads "01.500 / 02.000".
std::string timeline_time_label(float t, float length) { return fmt::format("{:06.3f} / {:06.3f}", t, length); }

// Returns true while the preview moved, so that the caller asks for another frame. pointer_held
// puts off auto-key until a drag is over.
bool rig_timeline_step(ecs::World& world, RigEditorState& tl, ecs::Entity owner, float dt, bool pointer_held) {
  // A new owner starts afresh. Fingerprint 0 keeps its existing pose from being keyed as an edit
  // on the first step.
  if (tl.timeline_rig != owner) {
    tl.timeline_rig = owner;
    tl.selected_clip.reset();
    tl.previewing = false;
    tl.pose_fingerprint = 0;
  }
  std::optional<float> length;
  bool looping = false;
  {
    auto rig = world.get<Rig>(owner);
    if (!rig) return false;
    const RigClip* clip = nullptr;
    if (tl.selected_clip)
      for (const RigClip& c : rig->clips)
        if (c.name == *tl.selected_clip) clip = &c;
    // Reached when no clip is selected or the selected name is gone, for instance after a removal;
    // the first clip takes over at time 0.
    if (!clip) {
      tl.selected_clip = rig->clips.empty() ? std::nullopt : std::optional<std::string>(rig->clips.front().name);
      tl.clip_time = 0;
      clip = rig->clips.empty() ? nullptr : &rig->clips.front();
    }
    if (clip) length = clip->length, looping = clip->looping;
  }
  bool repaint = false;
  if (tl.previewing && length) {
    tl.clip_time = preview_advance(tl.clip_time, dt, *length, looping, tl.previewing);
    apply_at(world, tl, owner);
    repaint = true;
  }
  // Taken after the preview has posed the rig, so a step that just played matches the fingerprint
  // apply_at stored.
  const std::uint64_t seen = rig_pose_fingerprint(world, owner);
  // During a drag the fingerprint stays at the pose before it. On release the difference shows
  // once and makes one set of keys, not one per frame. It is refreshed with auto-key off as well,
  // so switching that on does not key older moves.
  if (!pointer_held) {
    if (tl.auto_key && !tl.previewing && seen != tl.pose_fingerprint && tl.pose_fingerprint != 0 && tl.selected_clip)
      rigg::key_rig_volumes(world, owner, *tl.selected_clip, tl.clip_time);
    tl.pose_fingerprint = seen;
  }
  return repaint;
}

void rig_timeline_panel(ui::UiContext& ui, EditorState& state, RigEditorState& tl, ecs::Entity owner) {
  ecs::World& world = state.world();
  // Any of the three buttons may be dragging a volume in the view, so all hold auto-key back.
  const bool held = ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1) || ImGui::IsMouseDown(2);
  if (rig_timeline_step(world, tl, owner, ImGui::GetIO().DeltaTime, held)) ui::request_repaint_after(ui, 0);
  if (!world.has<Rig>(owner)) return;
  const bool light = ui::light_theme();
  const ImU32 violet = light ? rgb(118, 81, 213) : rgb(152, 117, 245);
  const ImU32 muted = light ? rgb(111, 107, 122) : rgb(145, 141, 158);

  // Clip bar.
  ui::set_window_text_points(11);
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(muted), "ANIMATION");
  ui::set_window_text_points(0);
  ImGui::SameLine(0, 8);
  // Names are copied so that no read handle on the rig is held while a click poses the world.
  std::vector<std::string> names;
  if (auto rig = world.get<Rig>(owner))
    for (const RigClip& c : rig->clips) names.push_back(c.name);
  for (const std::string& name : names) {
    const bool selected = tl.selected_clip == name;
    const std::string label = fmt::format("▶ {}##clip_{}", name, name);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_Button, selected ? ImGui::ColorConvertU32ToFloat4((violet & 0x00ffffff) | (71u << 24))
                                                    : ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, selected ? ImGui::ColorConvertU32ToFloat4(violet)
                                                    : ImGui::ColorConvertU32ToFloat4(light ? rgb(221, 217, 231)
                                                                                           : rgb(55, 52, 63)));
    if (!selected) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(muted));
    const bool clicked = ImGui::Button(label.c_str());
    // Must match the pushes above: the text colour is pushed just for clips that are not selected.
    ImGui::PopStyleColor(selected ? 2 : 3);
    ImGui::PopStyleVar(2);
    if (clicked) {
      tl.selected_clip = name;
      tl.clip_time = 0;
      tl.previewing = false;
      apply_at(world, tl, owner);
    }
    ImGui::SameLine();
  }
  ImGui::SetNextItemWidth(90);
  ui::text_input_with_hint("##new_clip", "New clip", tl.new_clip_name);
  ImGui::SameLine();
  std::optional<std::string> to_add;
  if (auto rig = world.get<Rig>(owner)) to_add = new_clip_name_to_add(*rig, tl.new_clip_name);
  ImGui::BeginDisabled(!to_add);
  const bool add = ImGui::Button("+");
  ImGui::EndDisabled();
  // The item rectangle belongs to the last item drawn, so this has to follow the button directly.
  ui::record_ui_mark(ui, "rig_add_clip",
                     {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                      {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Add a clip (e.g. Idle, Walk, Jump)");
  if (add && to_add) {
    // The block ends the mutable access before key_rig_volumes works on the same rig.
    if (auto rig = world.get_mut<Rig>(owner)) {
      RigClip clip;
      clip.name = *to_add;
      clip.length = 2.0f;
      clip.looping = true;
      rig->clips.push_back(std::move(clip));
    }
    tl.selected_clip = *to_add;
    tl.clip_time = 0;
    tl.new_clip_name.clear();
    // Stores the current pose as the new clip's keys at time 0.
    rigg::key_rig_volumes(world, owner, *to_add, 0);
  }

  if (!tl.selected_clip) {
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(muted),
                       "No clips yet. Type a name (Idle, Walk, Jump…) and press + to start one from the current pose.");
    return;
  }
  const std::string clip_name = *tl.selected_clip;
  // The controls below edit this copy, and it goes back at the end only if something changed, so
  // merely showing the panel does not write to the rig.
  RigClip clip;
  {
    auto rig = world.get<Rig>(owner);
    const RigClip* found = nullptr;
    for (const RigClip& c : rig->clips)
      if (c.name == clip_name) found = &c;
    if (!found) return;
    clip = *found;
  }
  bool changed = false;  // not a comparison: a NaN length never equals itself
  // Read before this frame's edits, so a key deleted below is still drawn until the next frame.
  const std::vector<float> keys = rigg::clip_key_times(clip);
  auto tip = [](const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
  };

  // Transport row.
  if (ImGui::SmallButton("⏮")) {
    tl.clip_time = 0;
    tl.previewing = false;
    apply_at(world, tl, owner);
  }
  tip("Start");
  ImGui::SameLine();
  if (ImGui::SmallButton("◀")) {
    tl.clip_time = previous_key_time(keys, tl.clip_time, clip.length);
    tl.previewing = false;
    apply_at(world, tl, owner);
  }
  tip("Previous key");
  ImGui::SameLine();
  // The shared ##play id keeps it the same button when its symbol changes.
  if (ImGui::SmallButton(tl.previewing ? "⏸##play" : "▶##play")) {
    // Play pressed at the end starts over; otherwise a clip that does not loop would stop again at
    // once.
    if (!tl.previewing && tl.clip_time >= usable_clip_length(clip.length)) tl.clip_time = 0;
    tl.previewing = !tl.previewing;
  }
  tip("Play / pause (preview)");
  ImGui::SameLine();
  if (ImGui::SmallButton("▶|")) {
    tl.clip_time = next_key_time(keys, tl.clip_time, clip.length);
    tl.previewing = false;
    apply_at(world, tl, owner);
  }
  tip("Next key");
  ImGui::SameLine();
  if (ImGui::Checkbox("Loop", &clip.looping)) changed = true;
  ImGui::SameLine();
  ImGui::TextUnformatted(timeline_time_label(tl.clip_time, clip.length).c_str());
  ImGui::SameLine();
  ui::set_window_text_points(11);
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(muted), "Length");
  ui::set_window_text_points(0);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  // Only an edit writes the length: a damaged stored length is kept until then.
  float length = clip.length;
  const bool edited = ImGui::DragFloat("##clip_length", &length, 0.05f, 0.1f, 600.0f, "%.3f s", ImGuiSliderFlags_AlwaysClamp);
  ui::refuse_non_finite(length, clip.length);
  if (edited) clip.length = length, changed = true;
  ImGui::SameLine();
  ImGui::TextDisabled("|");
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(rgb(255, 196, 80)));
  const bool key_now = ImGui::SmallButton("◆ Key");
  ImGui::PopStyleColor();
  tip("Key every volume's pose at the current time");
  ImGui::SameLine();
  ImGui::Checkbox("Auto-key", &tl.auto_key);
  tip("Key automatically whenever you move a volume");
  ImGui::SameLine();
  const bool delete_now = ImGui::SmallButton("Delete key");
  tip("Remove the keys at the current time");
  if (delete_now) {
    const RigClip kept = clip;
    delete_keys_at(clip, tl.clip_time);
    // Comparing tracks means that pressing delete where there is no key writes nothing.
    changed = changed || clip.tracks != kept.tracks;
  }

  // Track area.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The minimum leaves 30 - 24 = 6 points between the margins, so the time scale keeps a positive
  // width.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 30.0f);
  const float height = std::clamp(ImGui::GetContentRegionAvail().y - 4, 54.0f, 120.0f);
  ImGui::InvisibleButton("##rig_track_area", ImVec2(width, height));
  // The item stays active until the button is released, so scrubbing goes on when the pointer
  // leaves the track; scrub_time holds the time within the clip.
  if (ImGui::IsItemActive()) {
    tl.clip_time = scrub_time(ImGui::GetIO().MousePos.x, origin.x, width, clip.length, keys);
    tl.previewing = false;
    apply_at(world, tl, owner);
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = origin.x, top = origin.y, bottom = origin.y + height;
  dl->AddRectFilled(origin, ImVec2(left + width, bottom), light ? rgb(247, 246, 250) : rgb(37, 36, 43), 8);
  for (const RulerTick& t : ruler_ticks(clip.length, width - 24)) {
    const float x = timeline_x(t.time, left, width, clip.length);
    dl->AddLine(ImVec2(x, top + 4), ImVec2(x, top + (t.major ? 14 : 9)), muted, 1);
    if (t.major) dl->AddText(ImVec2(x + 3, top + 14), muted, fmt::format("{:.2f}", t.time).c_str());
  }
  const float base = bottom - 18;
  dl->AddLine(ImVec2(timeline_x(0, left, width, clip.length), base),
              ImVec2(timeline_x(usable_clip_length(clip.length), left, width, clip.length), base),
              rgb(38 * 153 / 255, 141 * 153 / 255, 122 * 153 / 255, 153), 2);
  for (float k : keys) {
    const float x = timeline_x(k, left, width, clip.length);
    // The corners run clockwise, as ImGui expects for a smooth-edged convex fill.
    const ImVec2 d[4] = {{x, base - 6}, {x + 6, base}, {x, base + 6}, {x - 6, base}};
    dl->AddConvexPolyFilled(d, 4, rgb(255, 196, 80));
    dl->AddPolyline(d, 4, rgb(120, 70, 10), ImDrawFlags_Closed, 1);
  }
  const float head = timeline_x(tl.clip_time, left, width, clip.length);
  dl->AddLine(ImVec2(head, top), ImVec2(head, bottom), violet, 2);
  dl->AddTriangleFilled(ImVec2(head - 6, top), ImVec2(head + 6, top), ImVec2(head, top + 8), violet);
  ui::record_ui_mark(ui, "rig_track_area", {{left, top}, {left + width, bottom}});

  // Loop, length and deleted keys go back into the owner's clip of that name.
  if (changed)
    if (auto rig = world.get_mut<Rig>(owner))
      if (RigClip* stored = find_clip(*rig, clip_name)) *stored = clip;
  // Keying comes after the write-back, which replaces the whole stored clip and would wipe out
  // keys added before it.
  if (key_now) rigg::key_rig_volumes(world, owner, clip_name, tl.clip_time);
}

}  // namespace zub::editor::rig_tools
