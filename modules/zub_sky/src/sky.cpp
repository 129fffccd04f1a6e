/*
 * Turns the "sky" settings of one entity and the scene's lights into the SkyFrame resource.
 * sky_update settles once from torvels.lock whether to work at all, takes the first active entity
 * whose settings read, advances the clock kept in SkyState, picks the sun and then writes the
 * frame. A directional light or the built-in default sun goes before the sun of the time of day.
 * sky_disable has to run after sky_update in a frame, since it takes back the active flag when no
 * time passes.
 */
#include "zub/sky/sky.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/lights/lights.hpp"
#include "zub/resource/resources.hpp"
#include "zub/resource/torvel_lock.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::sky {
namespace {

using gamesys::scene_file::ExtraData;

// The keys of a "sky" value in declaration order; each names its text or number field.
struct SkyField {
  // Exactly one of text and number is set in a row: read_field tests text and otherwise uses
  // number unchecked.
  std::string_view key;
  std::string Sky::*text = nullptr;
  float Sky::*number = nullptr;
};
// The order of the rows is also the array format, as item i goes to row i. Moving a row changes
// what existing array settings mean.
const std::array<SkyField, 8> kSkyFields{{
    {"mode", &Sky::mode, nullptr},
    {"top", &Sky::top, nullptr},
    {"horizon", &Sky::horizon, nullptr},
    {"bottom", &Sky::bottom, nullptr},
    {"time_of_day", nullptr, &Sky::time_of_day},
    {"day_speed", nullptr, &Sky::day_speed},
    {"stars", nullptr, &Sky::stars},
    {"intensity", nullptr, &Sky::intensity},
}};

bool read_field(Sky& sky, const SkyField& field, const json::Value& v) {
  if (field.text) {
    if (!v.is_string()) return false;
    sky.*field.text = v.as_string();
    return true;
  }
  if (!v.is_number()) return false;
  sky.*field.number = static_cast<float>(v.number());
  return true;
}

constexpr float kTwoPi = 6.2831855f;
constexpr float kSecondsPerDay = 86400.0f;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sun from the scene's lights, or nothing to keep the one of the time of day.
struct Sun {
  Vec3 direction;
  Vec3 color;
};
// With no lights at all the default sun is used. With lights, the first lit directional shadow
// caster wins, else the first directional of any kind. No directional light, or a chosen one that
// is black, gives nothing.
std::optional<Sun> sun_from_lights(const ecs::World& world) {
  const std::vector<lights::SceneLight> list = lights::collect_lights(world, gamesys::find_scene_shadow_settings(world));
  Vec3 shines;
  Vec3 color;
  if (list.empty()) {
    shines = lights::kDefaultSunDirection;
    color = {1.05f, 1.05f, 1.05f};
  } else {
    const lights::SceneLight* chosen = nullptr;
    for (const lights::SceneLight& l : list)
      if (l.kind == gamesys::LightKind::Directional && l.casts_shadows &&
          (l.color.x > 0.0f || l.color.y > 0.0f || l.color.z > 0.0f)) {
        chosen = &l;
        break;
      }
    if (!chosen)
      for (const lights::SceneLight& l : list)
        if (l.kind == gamesys::LightKind::Directional) {
          chosen = &l;
          break;
        }
    if (!chosen) return std::nullopt;
    // Written as a negated comparison so that a NaN colour is refused too.
    if (!(dot(chosen->color, chosen->color) > 0.0f)) return std::nullopt;
    shines = chosen->direction;
    color = chosen->color;
  }
  const float q = 1.0f / length(shines);
  // A zero vector makes q infinite and an infinite one makes it 0; neither can be normalised.
  if (!std::isfinite(q) || !(q > 0.0f)) return Sun{{}, color};  // colour only; direction from the time
  // The light's direction points away from the sun, hence the minus: {0, -2, 0} gives q = 0.5 and
  // {0, 1, 0}.
  return Sun{-shines * q, color};
}

struct Found {
  ecs::Entity entity;
  Sky sky;
};
// An entity whose settings do not read is passed over and the search goes on, so it does not hide
// a later one.
std::optional<Found> find_sky_entity(ecs::World& world) {
  for (ecs::Entity e : world.entities_with<ExtraData>()) {
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "sky")) continue;
    auto extra = world.get<ExtraData>(e);
    if (!extra) continue;
    auto it = extra->values.find("sky");
    if (it == extra->values.end()) continue;
    if (std::optional<Sky> sky = read_sky(it->second)) return Found{e, std::move(*sky)};
  }
  return std::nullopt;
}

bool decide_enabled(ecs::World& world) {
  resource::Resources files;
  {
    auto res = world.resource<resource::Resources>();
    files = *res;  // shares the pack; nothing stays borrowed while the file is read
  }
  Result<std::string> text = resource::read_resource_text(files, "torvels.lock");
  return text.has_value() && lock_enables_sky_torvel(*text);
}

}  // namespace

std::optional<Sky> read_sky(const json::Value& value) {
  Sky sky;
  if (value.is_object()) {
    // Walking the known fields, not the object's keys, is what ignores unknown keys. Fields that
    // are absent keep the defaults of Sky, and one wrong type discards the whole result.
    for (const SkyField& f : kSkyFields)
      if (const json::Value* v = value.find(f.key); v && !read_field(sky, f, *v)) return std::nullopt;
    return sky;
  }
  if (value.is_array()) {
    const json::Array& items = value.as_array();
    if (items.size() > kSkyFields.size()) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!read_field(sky, kSkyFields[i], items[i])) return std::nullopt;
    return sky;
  }
  return std::nullopt;
}

Vec3 sky_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return {};
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = hex_digit(c);
    if (d < 0) return {};
    value = value * 16 + std::uint64_t(d);
    // Checked at each digit, so value stays below 2^36 and cannot wrap, however long the text is.
    // Leading zeros pass.
    if (value > 0xFFFFFFFFull) return {};
  }
  // Short forms are not widened: "#fff" is 0x000fff, so red 0, green 15 and blue 255.
  return {float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f, float(value & 0xFF) / 255.0f};
}

std::uint32_t sky_style(std::string_view mode) {
  if (mode == "gradient") return 1;
  if (mode == "space") return 2;
  return 0;
}

Vec3 sun_direction_for_time(float t) {
  const float theta = t * kTwoPi;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  // 0.0625 is the square of the fixed z part 0.25, so q normalises {c, s, 0.25}. At t = 0.25 the
  // height is 1 / 1.0308 = 0.970.
  const float q = 1.0f / std::sqrt(c * c + s * s + 0.0625f);
  if (!std::isfinite(q) || !(q > 0.0f)) return {0.0f, 1.0f, 0.0f};
  return {c * q, s * q, 0.25f * q};
}

bool lock_enables_sky_torvel(std::string_view lock_text) {
  return resource::lock_enables_torvel(lock_text, "zub_sky");
}

void sky_update(ecs::World& world) {
  std::optional<bool> enabled = world.resource<SkyState>()->enabled;
  if (!enabled) {
    enabled = decide_enabled(world);  // once per app
    world.resource_mut<SkyState>()->enabled = enabled;
  }
  if (!*enabled) return;

  std::optional<Found> found = find_sky_entity(world);
  if (!found) {
    // The clock is left alone, so the same entity resumes at its kept time when it qualifies
    // again.
    world.resource_mut<SkyFrame>()->active = false;
    return;
  }
  const Sky& sky = found->sky;

  // The time of day goes on from where the last frame left it, unless the sky
  // entity changed or its configured value was edited since.
  float start = sky.time_of_day;
  if (std::optional<SkyClock> clock = world.resource<SkyState>()->clock;
      clock && clock->entity == found->entity && clock->configured == sky.time_of_day)
    start = clock->time_of_day;
  const float delta = world.resource<core::Time>()->delta;
  // fmod keeps the sign, so a negative day_speed needs the next line: 0.1 - 0.3 = -0.2 becomes
  // 0.8. Forwards, 0.85 + 0.25 = 1.10 becomes 0.10.
  float t = std::fmod(start + delta * sky.day_speed / kSecondsPerDay, 1.0f);
  if (t < 0.0f) t += 1.0f;
  // The configured value is stored beside the advanced one, because comparing with the advanced
  // one would look like an edit as soon as time moves.
  world.resource_mut<SkyState>()->clock = SkyClock{found->entity, sky.time_of_day, t};

  Vec3 sun_direction = sun_direction_for_time(t);
  Vec3 sun_color{1.0f, 1.0f, 1.0f};
  if (std::optional<Sun> sun = sun_from_lights(world)) {
    sun_color = sun->color;
    if (sun->direction != Vec3{}) sun_direction = sun->direction;
  }
  const std::uint32_t style = sky_style(sky.mode);

  auto frame = world.resource_mut<SkyFrame>();
  frame->top = sky_color(sky.top);
  frame->horizon = sky_color(sky.horizon);
  frame->bottom = sky_color(sky.bottom);
  frame->sun_direction = sun_direction;
  frame->sun_color = sun_color;
  frame->stars = style == 1 ? 0.0f : sky.stars;
  // Negative and NaN intensities become 0, whereas stars are passed on unclamped.
  frame->intensity = sky.intensity > 0.0f ? sky.intensity : 0.0f;
  frame->mode = style;
  frame->active = true;
}

void sky_disable(ecs::World& world) {
  // sky_update does not run while the app is paused, so without this step the active flag of the
  // last running frame would remain.
  if (world.resource<core::Time>()->delta > 0.0f) return;
  world.resource_mut<SkyFrame>()->active = false;
}

}  // namespace zub::sky
