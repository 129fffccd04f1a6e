/*
 * Runs a first-person player in a block world. update_voxel_player is the per-frame entry: it
 * reads input, turns and moves the body, casts a ray from the eye to mine or place blocks, then
 * writes the camera, the HUD and the flying debris. Position, velocity and the ray use block
 * coordinates; the VoxelOrigin offset is added only when a transform in scene space is written.
 * VoxelPlayer carries state between frames, notably grounded, which move_player_axis sets and the
 * next frame's jump reads. It also holds the entity handles that drop_player_entities must
 * despawn.
 */
#include "zub/voxel/player.hpp"

#include <algorithm>
#include <cmath>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/voxel/noise.hpp"

namespace zub::voxel {

namespace {

// Any kind other than UInt or Int goes through as_float, so the caller checks is_number() first.
float json_number(const json::Value& v) {
  return v.kind() == json::Value::Kind::UInt  ? float(v.as_uint())
         : v.kind() == json::Value::Kind::Int ? float(v.as_int())
                                              : float(v.as_float());
}

// Whether the body box at `p` overlaps a solid or not yet loaded cell.
bool body_blocked(const VoxelWorld& world, Vec3 p) {
  // `p` is the middle of the feet of a box 0.6 wide and 1.8 tall. The 0.0001 keeps a box that
  // merely touches a cell boundary out of the next cell: at p.x = 4.7 the upper edge 5.0 becomes
  // 4.9999, which is cell 4.
  const std::int32_t x0 = floor_to_i32(p.x - 0.3f), x1 = floor_to_i32(p.x + 0.3f - 0.0001f);
  const std::int32_t y0 = floor_to_i32(p.y), y1 = floor_to_i32(p.y + 1.8f - 0.0001f);
  const std::int32_t z0 = floor_to_i32(p.z - 0.3f), z1 = floor_to_i32(p.z + 0.3f - 0.0001f);
  for (std::int32_t y = y0; y <= y1; ++y)
    for (std::int32_t z = z0; z <= z1; ++z)
      for (std::int32_t x = x0; x <= x1; ++x) {
        auto [known, kind] = block_at(world, {x, y, z});
        // Unknown cells stop the body, otherwise it could fall into terrain that has yet to
        // arrive.
        if (!known || kind != block::Vacuum) return true;
      }
  return false;
}

// Whether placing a block in `c` would collide with the body. The upper edges lack the small
// margin of body_blocked, so a cell the body only touches counts too.
bool body_claims(Vec3 p, BlockPos c) {
  return c[0] >= floor_to_i32(p.x - 0.3f) && c[0] <= floor_to_i32(p.x + 0.3f) && c[1] >= floor_to_i32(p.y) &&
         c[1] <= floor_to_i32(p.y + 1.8f) && c[2] >= floor_to_i32(p.z - 0.3f) && c[2] <= floor_to_i32(p.z + 0.3f);
}

Vec4 kind_color(BlockKind k) {
  // Kinds above 16 share entry 16, which bounds the table index.
  const BlockInfo& info = block_table[std::min<BlockKind>(k, 16)];
  return {info.r, info.g, info.b, 1.0f};
}

// Spawns eight small cubes in the colour of the removed block. Every random value derives from the
// cell, so the same cell bursts the same way each time.
void throw_debris(VoxelPlayer& player, ecs::World& store, BlockPos cell, BlockKind kind, Vec3 origin) {
  // The casts to unsigned make negative coordinates and large products wrap instead of overflowing
  // a signed type.
  std::uint32_t s = std::uint32_t(cell[0]) * 2263u + std::uint32_t(cell[1]) * 589u + std::uint32_t(cell[2]) * 217u;
  auto U = [](std::uint32_t n) { return unit_float(mix32(n)); };
  for (std::uint32_t j = 0; j < 8; ++j) {
    // Each piece uses c + 1 to c + 5, and the stride of 7 keeps those inputs apart from the next
    // piece's.
    std::uint32_t c = s + 7u * j;
    Vec3 offset{U(c + 1) - 0.5f, U(c + 2) - 0.5f, U(c + 3) - 0.5f};
    float size = U(c + 4) * 0.1f + 0.12f;
    scene::Transform t;
    t.scale = {size, size, size};
    Entity e = scene::spawn_with_transform(store, "Debris", t);
    if (auto tr = store.get_mut<scene::Transform>(e))
      tr->translation = Vec3{float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2]) + 0.5f} + offset * 0.6f + origin;
    gamesys::Model model;
    model.color = kind_color(kind);
    model.unlit = is_glowing(kind);
    store.insert(e, model);
    store.insert(e, gamesys::shadow::ShadowCaster{false, true, 1});
    // The spawn offset doubles as the direction of flight, so pieces leave the cell centre
    // outwards, with 2.5 of extra lift.
    player.debris.push_back({e, {offset.x * 5, offset.y * 5 + 2.5f, offset.z * 5}, U(c + 5) * 0.4f + 0.7f});
  }
}

Entity hud_entity(ecs::World& store, const char* name, Vec4 color, bool unlit, std::optional<Entity> parent) {
  Entity e = scene::spawn_with_transform(store, name, {});
  gamesys::Model model;
  model.color = color;
  model.unlit = unlit;
  store.insert(e, model);
  store.insert(e, gamesys::shadow::ShadowCaster{false, false, 1});
  if (parent) scene::set_parent(store, e, *parent, scene::append_position);
  return e;
}

// All parts except the highlight are camera children, so their transforms are relative to the
// view. The highlight marks a block and therefore has no parent. Sizes and positions come later,
// from update_hud.
PlayerHud build_hud(ecs::World& store, Entity camera) {
  PlayerHud h;
  for (Entity& e : h.crosshair) e = hud_entity(store, "HUD crosshair", {1, 1, 1, 0.85f}, true, camera);
  for (Entity& e : h.slots) e = hud_entity(store, "HUD slot", {0.06f, 0.06f, 0.09f, 0.55f}, true, camera);
  for (std::size_t i = 0; i < 9; ++i) h.icons[i] = hud_entity(store, "HUD block", kind_color(hot_bar[i]), true, camera);
  h.fuel = hud_entity(store, "HUD fuel", {1.0f, 0.62f, 0.25f, 0.9f}, true, camera);
  h.held = hud_entity(store, "Held block", {0.76f, 0.66f, 1.0f, 1.0f}, false, camera);
  h.highlight = hud_entity(store, "Block highlight", {0.76f, 0.66f, 1.0f, 0.16f}, true, std::nullopt);
  return h;
}

// The handles in `h` are dead afterwards, so the caller has to reset or replace its PlayerHud.
void despawn_hud(const PlayerHud& h, ecs::World& store) {
  for (Entity e : h.crosshair) scene::despawn_recursive(store, e);
  for (Entity e : h.slots) scene::despawn_recursive(store, e);
  for (Entity e : h.icons) scene::despawn_recursive(store, e);
  for (Entity e : {h.fuel, h.held, h.highlight}) scene::despawn_recursive(store, e);
}

void place(ecs::World& store, Entity e, Vec3 at, Vec3 scale, Quat rotation = Quat::identity()) {
  if (auto t = store.get_mut<scene::Transform>(e)) {
    t->translation = at;
    t->scale = scale;
    t->rotation = rotation;
  }
}

// Needs p.hud to hold a value, which update_voxel_player ensures before calling. `hit` is the
// block under the crosshair, or empty.
void update_hud(const VoxelPlayer& p, ecs::World& store, const std::optional<RayHit>& hit, Vec3 origin) {
  const PlayerHud& h = *p.hud;
  place(store, h.crosshair[0], {0, 0, -0.12f}, {0.00336f, 0.000432f, 0.00012f});
  place(store, h.crosshair[1], {0, 0, -0.12f}, {0.000432f, 0.00336f, 0.00012f});
  for (std::uint32_t i = 0; i < 9; ++i) {
    bool selected = i == p.selected_slot;
    float w = selected ? 0.00768f : 0.00672f;
    // Slot 4 is centred at x = 0 and neighbours lie 0.034 * 0.24 = 0.00816 apart, so slot 0 is at
    // -0.03264. Even the selected width of 0.00768 leaves a gap.
    float x = (float(i) - 4.0f) * 0.034f * 0.24f, y = selected ? -0.04416f : -0.0456f;
    place(store, h.slots[i], {x, y, -0.1204f}, {w, w, 0.0002f});
    if (auto m = store.get_mut<gamesys::Model>(h.slots[i]))
      m->color = selected ? Vec4{0.76f, 0.66f, 1.0f, 0.9f} : Vec4{0.06f, 0.06f, 0.09f, 0.55f};
    // The icon lies 0.0004 nearer to the camera than its slot, enough for the two thin boxes not
    // to intersect.
    place(store, h.icons[i], {x, y, -0.12f}, {w * 0.62f, w * 0.62f, 0.0002f});
  }
  float f = p.fuel / 2.6f;
  // The centre moves with the width so that the left edge stays at -0.036: at f = 0.5 the width is
  // 0.036 and the centre -0.018. A full tank scales the bar to zero, which hides it.
  if (f < 0.999f)
    place(store, h.fuel, {f * 0.3f * 0.24f * 0.5f - 0.036f, -0.0396f, -0.12f},
          {std::max(f * 0.3f * 0.24f, 0.0001f), 0.00096f, 0.0002f});
  else
    place(store, h.fuel, {f * 0.3f * 0.24f * 0.5f - 0.036f, -0.0396f, -0.12f}, {0, 0, 0});
  // Resting height, equal to -0.21 * 0.24, used as it is when there is no Time resource.
  float bob = -0.0504f;
  if (auto time = store.get_resource<core::Time>()) {
    float m = (std::hypot(p.velocity.x, p.velocity.z) > 0.5f && p.grounded) ? 1.0f : 0.0f;
    bob = (std::fabs(std::sin(9.0f * float(time->elapsed))) * 0.01f * m - 0.21f) * 0.24f;
  }
  Quat base = quat_from_axis_angle({0, 1, 0}, 0.75f) * quat_from_axis_angle({1, 0, 0}, 0.35f);
  place(store, h.held, {0.0648f, bob, -0.12f}, {0.0204f, 0.0204f, 0.0204f},
        quat_from_axis_angle({1, 0, 0}, -0.9f * p.swing) * base);
  if (auto m = store.get_mut<gamesys::Model>(h.held)) {
    m->color = kind_color(hot_bar[p.selected_slot]);
    m->unlit = is_glowing(hot_bar[p.selected_slot]);
  }
  if (hit) {
    float progress = p.mining_target ? p.mining_target->progress : 0.0f;
    // The box starts 0.02 larger than the cell, so its faces do not coincide with those of the
    // block.
    float s = 1.02f - 0.1f * progress;
    place(store, h.highlight,
          Vec3{float(hit->cell[0]) + 0.5f, float(hit->cell[1]) + 0.5f, float(hit->cell[2]) + 0.5f} + origin, {s, s, s});
    if (auto m = store.get_mut<gamesys::Model>(h.highlight)) {
      m->visible = true;
      m->color = {0.76f + 0.24f * progress, 0.66f + 0.2f * progress, 1.0f, 0.14f + 0.4f * progress};
    }
  } else if (auto m = store.get_mut<gamesys::Model>(h.highlight)) {
    // The entity is hidden, not despawned, so the next hit can reuse it.
    m->visible = false;
  }
}

}  // namespace

// A missing key, a wrong type or a non-finite number leaves the default in place; other numbers
// are clamped, so a reach of 100 becomes 32.
VoxelPlayerConfig read_voxel_player_config(const json::Value& value) {
  VoxelPlayerConfig c;
  if (!value.is_object()) return c;
  const json::Object& o = value.as_object();
  auto number = [&](std::string_view key, float& out, float lo, float hi) {
    auto it = o.find(key);
    if (it == o.end() || !it->second.is_number()) return;
    // Float values bypass json_number's cast to float, and the clamp runs in double before the
    // value is narrowed.
    double d = it->second.kind() == json::Value::Kind::Float ? it->second.as_float() : double(json_number(it->second));
    if (!std::isfinite(d)) return;
    out = static_cast<float>(std::clamp(d, double(lo), double(hi)));
  };
  number("sensitivity", c.sensitivity, 0.0001f, 0.02f);
  number("reach", c.reach, 1, 32);
  number("walk_speed", c.walk_speed, 0.5f, 40);
  number("gravity", c.gravity, 0, 60);
  number("jump_speed", c.jump_speed, 0, 40);
  if (auto it = o.find("jetpack"); it != o.end() && it->second.is_bool()) c.jetpack = it->second.as_bool();
  return c;
}

// Takes yaw and pitch from the camera's present rotation, so the view keeps its direction when the
// player takes over. Without a Transform on the camera both keep their defaults.
VoxelPlayer make_voxel_player(const ecs::World& store, Entity camera, const VoxelPlayerConfig& settings, Vec3 spawn) {
  VoxelPlayer p;
  p.settings = settings;
  p.camera = camera;
  p.position = p.spawn = spawn;
  if (auto t = store.get<scene::Transform>(camera)) {
    Vec3 f = rotate(t->rotation, Vec3{0, 0, -1});
    // Facing -Z gives yaw 0 and facing -X gives +pi/2, matching player_view_rotation.
    p.yaw = -std::atan2(f.x, -f.z);
    // The inner clamp keeps asin within its domain when rounding pushes f.y slightly past 1.
    p.pitch = std::clamp(std::asin(std::clamp(f.y, -1.0f, 1.0f)), -1.2f, 1.2f);
  }
  return p;
}

// Pitch applies first and yaw then turns about the vertical axis, so the view never rolls.
Quat player_view_rotation(const VoxelPlayer& p) {
  return quat_from_axis_angle({0, 1, 0}, p.yaw) * quat_from_axis_angle({1, 0, 0}, p.pitch);
}

// Moves along one axis, or up to the obstacle if the full step is blocked. Only the end position
// is tested, so `delta` must stay below one cell; update_voxel_player splits its motion for that
// reason.
void move_player_axis(VoxelPlayer& p, const VoxelWorld& world, int axis, float delta) {
  if (delta == 0.0f) return;
  Vec3 candidate = p.position;
  candidate[axis] += delta;
  if (!body_blocked(world, candidate)) {
    p.position = candidate;
    return;
  }
  float pos = p.position[axis];
  float snapped;
  if (delta > 0) {
    float edge = axis == 1 ? pos + 1.8f : pos + 0.3f;
    // With x = 4.5 and delta = 0.4 the edge would reach 5.2, so the body stops at 5 - 0.3 - 0.001
    // = 4.699. The 0.001 keeps it clear of the face despite rounding.
    snapped = std::floor(edge + delta) - (axis == 1 ? 1.8f : 0.3f) - 0.001f;
    // A blocked move must never push the body backwards.
    snapped = std::max(snapped, pos);
  } else {
    snapped = axis == 1 ? std::floor(pos + delta) + 1.0f : std::floor(pos - 0.3f + delta) + 1.0f + 0.3f;
    snapped += 0.001f;
    snapped = std::min(snapped, pos);
  }
  Vec3 at = p.position;
  at[axis] = snapped;
  if (!body_blocked(world, at)) p.position = at;
  // Any blocked downward step counts as standing, even if the snapped position was refused.
  if (axis == 1 && delta < 0) p.grounded = true;
  p.velocity[axis] = 0;
}

void update_voxel_player(VoxelPlayer& p, ecs::World& store, VoxelWorld& world, float dt, float fall_limit) {
  Vec3 origin;
  if (auto o = store.get_resource<VoxelOrigin>()) origin = o->value;
  // The held block's liveness decides for the whole HUD.
  if (!p.hud || !store.is_alive(p.hud->held)) {
    // What is left of an older HUD goes first, so a lost held block never doubles the display.
    if (p.hud) despawn_hud(*p.hud, store);
    p.hud = build_hud(store, p.camera);
  }
  float strafe, forward, turn, tilt, rightx, righty, wheel, mouse_x, mouse_y;
  bool toggle, release, respawn, grabbed, jump, thrust, sink, sprint, capture, mine, place_held, place_pressed, pick;
  std::optional<std::uint32_t> digit;
  {
    // Everything needed is copied out in this scope, so the read handle is gone before
    // resource_mut asks for the same Input below.
    auto in = store.resource<input::Input>();
    strafe = input::input_axis(*in, "a", "d") + input::input_analog(*in, "leftx");
    forward = input::input_axis(*in, "s", "w") + input::input_analog(*in, "lefty");
    toggle = input::input_was_pressed(*in, "f");
    release = input::input_was_pressed(*in, "escape");
    for (std::uint32_t d = 1; d <= 9 && !digit; ++d)
      if (input::input_was_pressed(*in, std::to_string(d))) digit = d;
    wheel = in->scroll;
    respawn = input::input_was_pressed(*in, "r");
    grabbed = in->cursor_locked;
    jump = input::input_was_pressed(*in, "space") || input::input_was_pressed(*in, "pada");
    thrust = input::input_is_down(*in, "space") || input::input_is_down(*in, "pada");
    sink = input::input_is_down(*in, "ctrl") || input::input_is_down(*in, "c");
    sprint = input::input_is_down(*in, "shift");
    capture = input::input_was_pressed(*in, "mouseleft");
    mine = input::input_is_down(*in, "mouseleft") || input::input_analog(*in, "righttrigger") > 0.5f;
    place_held = input::input_is_down(*in, "mouseright");
    place_pressed = input::input_was_pressed(*in, "mouseright");
    pick = input::input_was_pressed(*in, "mousemiddle");
    turn = input::input_axis(*in, "left", "right");
    tilt = input::input_axis(*in, "down", "up");
    rightx = input::input_analog(*in, "rightx");
    righty = input::input_analog(*in, "righty");
    mouse_x = in->mouse_delta.x;
    mouse_y = in->mouse_delta.y;
  }
  // A long frame slows the simulation down instead of producing one huge step.
  dt = std::min(dt, 0.05f);

  bool interaction = false, look = false;
  if (grabbed && release) {
    store.resource_mut<input::Input>()->cursor_locked = false;
    mine = false;
  } else if (!grabbed && capture) {
    store.resource_mut<input::Input>()->cursor_locked = true;
    // The click that captures the cursor also reads as a held mine button, so it is discarded
    // here.
    mine = false;
    interaction = look = true;
  } else if (!grabbed) {
    mine = false;
  } else {
    interaction = look = true;
  }
  if (look) {
    p.yaw -= mouse_x * p.settings.sensitivity;
    p.pitch -= mouse_y * p.settings.sensitivity;
  }
  // Keys and stick give a rate and need dt, while the mouse delta is already an amount per frame.
  // They also turn the view while the cursor is free.
  p.yaw -= (turn + rightx) * 2.4f * dt;
  // The limit lies just below pi/2, so the view cannot tip over the vertical.
  p.pitch = std::clamp(p.pitch + (tilt + righty) * 2.4f * dt, -1.55f, 1.55f);

  if (toggle) {
    p.flying = !p.flying;
    p.velocity = {};
  }
  if (digit) p.selected_slot = *digit - 1;
  if (wheel != 0) {
    int step = wheel > 0 ? 1 : (wheel < 0 ? -1 : 0);
    // The remainder of a negative number is negative in C++, hence the added 9: scrolling up from
    // slot 0 gives -1, then 8.
    p.selected_slot = std::uint32_t(((int(p.selected_slot) - step) % 9 + 9) % 9);
  }
  if (respawn || p.position.y < fall_limit) {
    p.position = p.spawn;
    p.velocity = {};
  }

  // Movement.
  float cy = std::cos(p.yaw), sy = std::sin(p.yaw);
  Vec3 wish{strafe * cy + (-forward) * sy, 0, (-forward) * cy - strafe * sy};
  // Only longer vectors are shortened: diagonals gain no speed, and a half-tilted stick still
  // walks slowly.
  if (length(wish) > 1) wish = normalize(wish);
  float speed = p.settings.walk_speed * (sprint ? 1.65f : 1.0f);
  float target = p.flying ? speed * 2.2f : speed;
  // Share of the gap to the target speed closed this frame. At dt = 0.02 it is 0.28 on the ground
  // or flying but 0.06 in the air, which makes steering in a jump weak.
  float b = std::min(1.0f, (p.grounded || p.flying ? 14.0f : 3.0f) * dt);
  p.velocity.x += (wish.x * target - p.velocity.x) * b;
  p.velocity.z += (wish.z * target - p.velocity.z) * b;
  p.since_jump += dt;
  if (!p.flying) {
    p.velocity.y -= p.settings.gravity * dt;
    // `grounded` still holds the result of the previous frame's movement; it is cleared further
    // down.
    if (jump && p.grounded) {
      p.velocity.y = p.settings.jump_speed;
      // The 0.22 s wait lets a jump with the key held pass before fuel burns.
      p.since_jump = 0;
    } else if (p.since_jump > 0.22f && thrust && !p.grounded && p.settings.jetpack && p.fuel > 0) {
      // Gravity was already subtracted above, so adding it back leaves a net lift of 16, up to a
      // rise of 6.5.
      p.velocity.y = std::min(p.velocity.y + (p.settings.gravity + 16) * dt, 6.5f);
      p.fuel = std::max(p.fuel - dt, 0.0f);
    }
    p.velocity.y = std::max(p.velocity.y, -40.0f);
    if (p.grounded) p.fuel = std::min(p.fuel + 1.1f * dt, 2.6f);
  } else {
    p.velocity.y += (speed * 2.2f * (float(thrust) - float(sink)) - p.velocity.y) * b;
    p.fuel = std::min(p.fuel + 1.1f * dt, 2.6f);
  }

  Vec3 d = p.velocity * dt;
  // Keeps each substep at 0.4 or less: a largest component of 1.0 gives ceil(2.5) = 3 steps. The
  // minimum of 1 prevents a division by zero at rest.
  int n = std::max(1, int(std::ceil(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}) / 0.4f)));
  p.grounded = false;
  for (int i = 0; i < n; ++i) {
    // The steps come from `d`, fixed before the loop, so a velocity zeroed by a collision takes
    // effect in the next frame.
    move_player_axis(p, world, 1, d.y / float(n));
    move_player_axis(p, world, 0, d.x / float(n));
    move_player_axis(p, world, 2, d.z / float(n));
  }

  // Aim, mining, placing.
  Vec3 eye = p.position + Vec3{0, 1.62f, 0};
  Quat view = player_view_rotation(p);
  std::optional<RayHit> hit = raycast_blocks(world, eye, rotate(view, Vec3{0, 0, -1}), p.settings.reach);
  p.place_cooldown -= dt;
  p.swing = std::max(p.swing - 4 * dt, 0.0f);
  if (mine && hit) {
    auto [known, kind] = block_at(world, hit->cell);
    if (!known) kind = block::Vacuum;
    // The floor of 0.05 avoids a division by zero. A mine_time of 0.5 at dt = 0.05 adds 0.1 per
    // frame.
    float t = std::max(block_table[std::min<BlockKind>(kind, 16)].mine_time, 0.05f);
    float progress = dt / t;
    // Progress carries over only while the ray stays on the same cell; another cell starts from
    // zero.
    if (p.mining_target && p.mining_target->cell == hit->cell) progress += p.mining_target->progress;
    p.swing = std::max(p.swing, 0.6f);
    if (progress < 1) {
      p.mining_target = MiningTarget{hit->cell, progress};
    } else {
      // `kind` was read before the cell is emptied, so the debris has the colour of the old block.
      if (set_block(world, hit->cell, block::Vacuum)) throw_debris(p, store, hit->cell, kind, origin);
      p.mining_target.reset();
    }
  } else {
    p.mining_target.reset();
  }
  if (interaction && hit) {
    if (pick) {
      auto [known, kind] = block_at(world, hit->cell);
      auto slot = std::find(hot_bar.begin(), hot_bar.end(), kind);
      if (known && slot != hot_bar.end()) p.selected_slot = std::uint32_t(slot - hot_bar.begin());
    }
    // A fresh press ignores the cooldown; holding the button repeats every 0.22 s.
    if (place_pressed || (place_held && p.place_cooldown <= 0)) {
      BlockPos cell{hit->cell[0] + hit->normal[0], hit->cell[1] + hit->normal[1], hit->cell[2] + hit->normal[2]};
      // A zero normal means the eye is inside the hit block, so there is no face to build against.
      if (hit->normal != std::array<std::int32_t, 3>{0, 0, 0} && !body_claims(p.position, cell)) {
        auto [known, kind] = block_at(world, cell);
        if (known && kind == block::Vacuum && set_block(world, cell, hot_bar[p.selected_slot])) p.swing = 1;
      }
      // Set even when the placement was refused, so holding the button retries at the same pace.
      p.place_cooldown = 0.22f;
    }
  }

  // Written after movement, so the camera shows this frame's position.
  if (auto t = store.get_mut<scene::Transform>(p.camera)) {
    t->translation = eye + origin;
    t->rotation = view;
  }

  update_hud(p, store, hit, origin);

  // Debris.
  float g = p.settings.gravity * 0.6f * dt, shrink = 1 - 1.2f * dt;
  Quat spin = quat_from_axis_angle({0, 1, 0}, 6 * dt);
  std::vector<DebrisPiece> alive;
  // Survivors are copied to a new list, so expired pieces can be despawned without erasing from
  // the vector being walked.
  for (DebrisPiece& piece : p.debris) {
    piece.life -= dt;
    if (piece.life <= 0) {
      scene::despawn_recursive(store, piece.entity);
      continue;
    }
    piece.velocity.y -= g;
    if (auto t = store.get_mut<scene::Transform>(piece.entity)) {
      t->translation += piece.velocity * dt;
      t->scale *= shrink;
      t->rotation = t->rotation * spin;
    }
    alive.push_back(piece);
  }
  p.debris = std::move(alive);
}

// Resetting the HUD lets a later update build a new one. The camera belongs to the caller and
// stays.
void drop_player_entities(VoxelPlayer& player, ecs::World& store) {
  if (player.hud) despawn_hud(*player.hud, store);
  player.hud.reset();
  for (const DebrisPiece& piece : player.debris) scene::despawn_recursive(store, piece.entity);
  player.debris.clear();
}

}  // namespace zub::voxel
