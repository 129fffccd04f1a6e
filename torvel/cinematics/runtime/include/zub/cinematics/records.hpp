#pragma once
// Cinematics authored as scene data: a Director record under "cinematic" and
// ShotSettings records under "cinematic_shot" in an entity's ExtraData. They are
// read afresh from the JSON every time and never stored as components.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/json/value.hpp"
#include "zub/scene/components.hpp"

namespace zub::cinematics {

using ecs::Entity;
using ecs::World;

struct Director {
  std::string name;
  bool play_on_start = false;
  bool letterbox = true;
  bool skippable = true;
  float fade_in = 0.6f;
  float fade_out = 0.6f;
  bool loop = false;
};

struct ShotSettings {
  float duration = 3.0f;
  std::string transition = "cut";
  float blend = 1.0f;
  std::string look_at;
  float zoom_to = 0.0f;
  std::string caption;
  float shake = 0.0f;
};

struct DirectorEntry {
  Entity entity;
  std::string name;
  float fade_in = 0.6f, fade_out = 0.6f;
  bool play_on_start = false, letterbox = true, skippable = true, loop = false;
};

struct ShotEntry {
  scene::Transform saved_transform;
  ShotSettings settings;
  bool has_fov = false;
  float fov = 0.0f;
  Entity entity;
  bool follows_path = false;
};

inline constexpr std::string_view director_key = "cinematic";
inline constexpr std::string_view shot_key = "cinematic_shot";

// Object by key, array by position; anything else, or a field of the wrong type, is refused.
std::optional<Director> read_director(const json::Value& value);
std::optional<ShotSettings> read_shot_record(const json::Value& value);

// Without leading and trailing Unicode white space.
std::string_view trim_whitespace(std::string_view s);

std::optional<ShotSettings> read_shot_settings(const World& world, Entity entity, std::string_view key);
std::vector<DirectorEntry> collect_directors(const World& world);
std::vector<Entity> select_shots(const World& world, const std::vector<Entity>& candidates, Entity director);
std::vector<ShotEntry> build_shot_entries(const World& world, const std::vector<Entity>& shots);

}  // namespace zub::cinematics
