/*
 * Turns the JSON kept on scene entities into directors and shots that playback can use. Two field
 * tables drive one generic reader, which takes a record as an object or as a positional array and
 * refuses it whole when a known field has the wrong type. On top of that, the scene functions
 * filter entities by activity, disabled features and readable data. Shots go through two steps:
 * select_shots picks the entities, then build_shot_entries takes a snapshot of their settings,
 * transform and field of view.
 */
#include "zub/cinematics/records.hpp"

#include <array>
#include <variant>

#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::cinematics {

namespace {

// One field of a record: its key and where it lives.
template <class R>
struct Field {
  std::string_view key;
  std::variant<std::string R::*, bool R::*, float R::*> member;
};

// Types must match exactly: nothing is converted between text, booleans and numbers, and null is
// refused for each of them. On false the field keeps its value.
template <class R>
bool read_field(const Field<R>& f, const json::Value& v, R& out) {
  if (auto p = std::get_if<std::string R::*>(&f.member)) {
    if (!v.is_string()) return false;
    out.*(*p) = v.as_string();
  } else if (auto b = std::get_if<bool R::*>(&f.member)) {
    if (!v.is_bool()) return false;
    out.*(*b) = v.as_bool();
  } else {
    if (!v.is_number()) return false;
    // The reader keeps unsigned, signed and floating numbers apart, so 2 and 2.0 both have to end
    // up as the same float.
    double d = v.kind() == json::Value::Kind::UInt  ? double(v.as_uint())
               : v.kind() == json::Value::Kind::Int ? double(v.as_int())
                                                    : v.as_float();
    out.*std::get<float R::*>(f.member) = static_cast<float>(d);
  }
  return true;
}

// Fields that are not given keep the struct's defaults. Keys are compared with their case, and
// unknown ones are ignored whatever they hold, so {"Name": 3} reads as an empty record while
// {"name": 3} fails.
template <class R, std::size_t N>
std::optional<R> read_record(const json::Value& value, const std::array<Field<R>, N>& fields) {
  R out;
  if (value.is_object()) {
    for (const auto& [key, v] : value.as_object())
      for (const Field<R>& f : fields)
        if (f.key == key && !read_field(f, v, out)) return std::nullopt;
    return out;
  }
  if (value.is_array()) {
    const json::Array& items = value.as_array();
    // Items fill fields by position: ["Intro", true] sets name and play_on_start. A shorter array
    // is fine, but one with more items than fields has no place for the surplus and is refused.
    if (items.size() > N) return std::nullopt;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!read_field(fields[i], items[i], out)) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// The order is part of the data format, because array records are read by position. Moving an
// entry or inserting one before the end changes the meaning of existing scenes.
const std::array<Field<Director>, 7> director_fields{{
    {"name", &Director::name},
    {"play_on_start", &Director::play_on_start},
    {"letterbox", &Director::letterbox},
    {"skippable", &Director::skippable},
    {"fade_in", &Director::fade_in},
    {"fade_out", &Director::fade_out},
    {"loop", &Director::loop},
}};

// Positional as well: [2, "blend"] sets duration and transition.
const std::array<Field<ShotSettings>, 7> shot_fields{{
    {"duration", &ShotSettings::duration},
    {"transition", &ShotSettings::transition},
    {"blend", &ShotSettings::blend},
    {"look_at", &ShotSettings::look_at},
    {"zoom_to", &ShotSettings::zoom_to},
    {"caption", &ShotSettings::caption},
    {"shake", &ShotSettings::shake},
}};

// Null stands both for an entity without extra data and for a missing key. Otherwise the pointer
// leads into the entity's own data, so it is for immediate reading.
const json::Value* extra_value(const World& world, Entity entity, std::string_view key) {
  auto extra = world.get<gamesys::scene_file::ExtraData>(entity);
  if (!extra) return nullptr;
  auto it = extra->values.find(key);
  return it == extra->values.end() ? nullptr : &it->second;
}

// Unicode whitespace as UTF-8: ASCII blanks, U+0085, U+00A0, U+1680, U+2000-200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. The byte length of the one at i, or 0.
std::size_t whitespace_at(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c = at(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;
  if (c == 0xE2 && at(1) == 0x80 && (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF)) return 3;
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;
  return 0;
}

bool only_whitespace(std::string_view s) { return trim_whitespace(s).empty(); }

}  // namespace

// The result is a view into the caller's text and lives no longer than that text. Text made up of
// whitespace alone gives an empty view.
std::string_view trim_whitespace(std::string_view s) {
  std::size_t i = 0;
  while (std::size_t n = whitespace_at(s, i)) i += n;
  s.remove_prefix(i);
  // From the back: find the last character that is not whitespace by walking forwards.
  std::size_t end = 0;
  // The last byte alone does not tell whitespace from the tail of another multi-byte character,
  // hence the walk from the front. For "a b " end becomes 1, then 3, and the blank after b is cut
  // while the inner one stays.
  for (std::size_t k = 0; k < s.size();) {
    if (std::size_t n = whitespace_at(s, k)) {
      k += n;
    } else {
      ++k;
      end = k;
    }
  }
  return s.substr(0, end);
}

std::optional<Director> read_director(const json::Value& value) { return read_record(value, director_fields); }
std::optional<ShotSettings> read_shot_record(const json::Value& value) { return read_record(value, shot_fields); }

// An inactive entity, a disabled feature, a missing key and an unreadable record all give nullopt;
// the caller cannot tell them apart.
std::optional<ShotSettings> read_shot_settings(const World& world, Entity entity, std::string_view key) {
  if (!scene::is_active_in_hierarchy(world, entity)) return std::nullopt;
  if (gamesys::feature_disabled(world, entity, key)) return std::nullopt;
  const json::Value* v = extra_value(world, entity, key);
  if (!v) return std::nullopt;
  return read_shot_record(*v);
}

std::vector<DirectorEntry> collect_directors(const World& world) {
  std::vector<DirectorEntry> out;
  for (Entity e : world.entities_with<gamesys::scene_file::ExtraData>()) {
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, director_key)) continue;
    const json::Value* v = extra_value(world, e, director_key);
    if (!v) continue;
    std::optional<Director> d = read_director(*v);
    // One unreadable record leaves out that director only, and no warning is given here.
    if (!d) continue;
    DirectorEntry entry;
    entry.entity = e;
    // A blank name falls back to the entity's Name. Any other name is kept as written, outer
    // spaces included.
    if (!only_whitespace(d->name)) {
      entry.name = d->name;
    } else if (auto name = world.get<scene::Name>(e)) {
      entry.name = name->value;
    }
    entry.fade_in = d->fade_in;
    entry.fade_out = d->fade_out;
    entry.play_on_start = d->play_on_start;
    entry.letterbox = d->letterbox;
    entry.skippable = d->skippable;
    entry.loop = d->loop;
    out.push_back(std::move(entry));
  }
  return out;
}

// Keeps the order of the candidates, which becomes the order of play. The director is left out
// even if it carries a camera and shot data itself.
std::vector<Entity> select_shots(const World& world, const std::vector<Entity>& candidates, Entity director) {
  std::vector<Entity> out;
  for (Entity e : candidates) {
    if (e == director) continue;
    if (!world.get<gamesys::Camera>(e)) continue;
    if (read_shot_settings(world, e, shot_key)) out.push_back(e);
  }
  return out;
}

// Gives one entry per entity in the same order, so indices match those of the input.
std::vector<ShotEntry> build_shot_entries(const World& world, const std::vector<Entity>& shots) {
  std::vector<ShotEntry> out;
  for (Entity e : shots) {
    ShotEntry s;
    s.entity = e;
    // Settings that cannot be read now become defaults instead of dropping the entry.
    s.settings = read_shot_settings(world, e, shot_key).value_or(ShotSettings{});
    // The authored local transform, which camera_pose puts back before it works out each frame.
    if (auto t = world.get<scene::Transform>(e)) s.saved_transform = *t;
    if (auto cam = world.get<gamesys::Camera>(e)) {
      // Without a perspective projection has_fov stays unset, and playback leaves zoom and field
      // of view alone.
      if (auto p = std::get_if<gamesys::Perspective>(&cam->projection)) {
        s.has_fov = true;
        s.fov = p->fov_y;
      }
    }
    // A path needs two points to move anything; with fewer the shot counts as standing still and
    // is reset each frame.
    if (auto path = world.get<gamesys::physics::PathFollow>(e)) s.follows_path = path->points.size() > 1;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace zub::cinematics
