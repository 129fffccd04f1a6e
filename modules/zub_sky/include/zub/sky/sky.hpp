#pragma once
// The sky: the settings of one entity (a JSON object under the key "sky" of its
// ExtraData) turned into SkyFrame, the renderer's description of this frame's sky.
// Serves the zub_sky Torvel and does nothing unless torvels.lock enables it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/json/value.hpp"

namespace zub::sky {

// One entity's sky settings, as read from its "sky" value.
struct Sky {
  std::string mode = "procedural";  // "gradient", "space", anything else procedural
  std::string top = "#14346e";
  std::string horizon = "#9bb9e8";
  std::string bottom = "#080d1b";
  float time_of_day = 0.35f;  // fraction of a day; the sun is highest at 0.25
  float day_speed = 0.0f;     // 1.0 is one day per 86400 s of game time
  float stars = 0.35f;
  float intensity = 1.0f;
  friend bool operator==(const Sky&, const Sky&) = default;
};

// An object (keys in any order, unknown keys ignored) or an array of at most eight
// values in key order; nothing for anything else or a value of the wrong type.
std::optional<Sky> read_sky(const json::Value& value);

// "#rrggbb" and friends: every leading '#' dropped, then a hexadecimal number that
// fits 32 bits (bits 24..31 ignored); black for text that does not read.
Vec3 sky_color(std::string_view text);
// 1 for "gradient", 2 for "space", 0 for anything else (exact spelling).
std::uint32_t sky_style(std::string_view mode);
// Unit direction towards the sun at a time of day in [0, 1).
Vec3 sun_direction_for_time(float time_of_day);
// Whether the torvels.lock text enables the zub_sky Torvel; invalid text gives false.
bool lock_enables_sky_torvel(std::string_view lock_text);

// The time of day as it advances, kept from frame to frame. It belongs to the sky
// entity and to the configured time of day it started from: a different sky entity,
// or an edit of the configured value, starts it again from the configured value.
struct SkyClock {
  ecs::Entity entity;
  float configured = 0;   // the entity's time_of_day when this clock last ran
  float time_of_day = 0;  // the advanced value, in [0, 1)
  friend bool operator==(const SkyClock&, const SkyClock&) = default;
};

struct SkyState {
  static constexpr std::string_view type_name = "zub_sky::SkyState";
  std::optional<bool> enabled;  // decided from torvels.lock by the first sky_update
  std::optional<SkyClock> clock;
};

// The renderer's sky resource; it lives here because the sky module writes it and
// the renderer comes later in the dependency order.
struct SkyFrame {
  static constexpr std::string_view type_name = "zub_render::SkyFrame";
  Vec3 top{0.08f, 0.16f, 0.35f};
  Vec3 horizon{0.55f, 0.70f, 0.95f};
  Vec3 bottom{0.03f, 0.04f, 0.08f};
  Vec3 sun_direction{0.3f, 0.8f, 0.2f};  // the starting value is not of unit length
  Vec3 sun_color{1.0f, 1.0f, 1.0f};
  float stars = 0.0f;
  float intensity = 1.0f;
  std::uint32_t mode = 0;  // 0 procedural, 1 gradient, 2 space
  bool active = false;
  friend bool operator==(const SkyFrame&, const SkyFrame&) = default;
};

// System (PostUpdate, pausable): finds the sky entity and writes SkyFrame.
void sky_update(ecs::World& world);
// System (Last, not pausable): switches SkyFrame off in frames without positive delta.
void sky_disable(ecs::World& world);

}  // namespace zub::sky
