// The frame of the system `cinematics`: requests, shot advance, camera animation
// and the overlay.
#include <algorithm>
#include <any>
#include <cmath>

#include "zub/cinematics/module.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::cinematics {

namespace {

constexpr float shortest_shot = 0.05f;
constexpr float letterbox_ramp = 0.45f;
constexpr const char* skip_inputs[] = {"Escape", "Space", "Enter", "PadStart", "PadA"};

// Clamps first, so callers may pass times beyond the ramp: 0.25 gives 0.15625, 0.5 gives 0.5, and
// whatever lies past 1 stays at 1.
float smoothstep(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// The quaternion must not have zero length, since the division is not guarded.
Quat qnorm(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}
// Equals the inverse for unit quaternions only.
Quat qconj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
float qdot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat qscale(Quat q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }
Quat qadd(Quat a, Quat b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

Quat slerp(Quat from, Quat to, float w) {
  float d = qdot(from, to);
  // q and -q are the same rotation, so flipping one sign makes the turn take the shorter arc.
  if (d < 0) {
    to = qscale(to, -1);
    d = -d;
  }
  // Nearly equal rotations have a sine close to zero, which the division below could not take; a
  // normalized linear mix serves there.
  if (d > 1.0f - 1.1920929e-7f) return qnorm(qadd(qscale(from, 1 - w), qscale(to, w)));
  float theta = std::acos(d);
  float s = std::sin(theta);
  return qnorm(qscale(qadd(qscale(from, std::sin((1 - w) * theta)), qscale(to, std::sin(w * theta))), 1.0f / s));
}

// Rejects zero, infinite and NaN lengths, since NaN fails the comparison with 0.
bool valid_length(Vec3 v) {
  float l = length(v);
  return l > 0 && std::isfinite(l);
}

// Matches without regard to ASCII case but does not trim: "BLEND" matches, " blend" does not.
bool is_blend(const std::string& t) {
  if (t.size() != 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    char c = t[i] >= 'A' && t[i] <= 'Z' ? char(t[i] - 'A' + 'a') : t[i];
    if (c != "blend"[i]) return false;
  }
  return true;
}

struct Overlay {
  std::string caption;
  float letterbox = 0, fade = 0;
};

// Whether the cinematic reached its end step this frame.
void end_step(World& world, CinematicsState& state, Overlay& overlay) {
  // Both values are read before finish_cinematic, which may drop the playback. A dead director
  // makes the end abrupt, without the fade-out phase.
  bool graceful = world.is_alive(state.playback->director);
  bool letterbox = state.playback->letterbox;
  finish_cinematic(world, state, graceful);
  // A playback that is still there has entered its fade-out, so this frame is fully black, and the
  // finishing branch of playback_step eases away from it in later frames.
  if (state.playback) {
    overlay.fade = 1;
    overlay.letterbox = letterbox ? 1.0f : 0.0f;
    overlay.caption.clear();
  } else {
    overlay = {};
  }
}

// Works out the shot's world pose in a fixed order (authored pose, look-at, blend, shake), then
// converts it to the parent's space for the Transform. Going back to saved_transform first keeps
// last frame's shake and aim from piling up. A shot that follows a path keeps its present
// transform, since resetting it would undo the movement.
void camera_pose(World& world, CinematicPlayback& pb, bool blending) {
  const ShotEntry& s = pb.shots[pb.shot_index];
  Entity e = s.entity;
  if (!s.follows_path)
    if (auto t = world.get_mut<scene::Transform>(e)) *t = s.saved_transform;
  pb.base_slot.reset();
  // Holds the local transform as it was before the overrides below replace it.
  if (auto t = world.get<scene::Transform>(e)) pb.base_slot = std::pair{e, *t};
  auto [P, R] = world_pose(world, e);

  std::string_view target_name = trim_whitespace(s.settings.look_at);
  if (!target_name.empty())
    if (std::optional<Entity> target = scene::find_entity_by_name(world, target_name)) {
      Vec3 D = world_pose(world, *target).first - P;
      // A target at the camera's own position gives no direction, so the rotation stays as
      // authored.
      if (valid_length(D)) {
        D = normalize(D);
        Vec3 c = cross(D, {0, 1, 0});
        // Looking straight up or down makes the cross product with the up axis zero; world X then
        // stands in as the right axis.
        Vec3 X = valid_length(c) ? normalize(c) : Vec3{1, 0, 0};
        Vec3 Y = cross(X, D);
        // The camera looks along its local -Z, hence the negated direction as the third axis.
        R = qnorm(scene::quat_from_axes(X, Y, -D));
      }
    }

  // The caller sets blending only while blend is above zero and above shot_time, so this division
  // is sound and w stays below 1.
  if (blending && pb.has_from_pose) {
    float w = smoothstep(pb.shot_time / s.settings.blend);
    P = pb.from_translation * (1 - w) + P * w;
    R = slerp(pb.from_rotation, R, w);
  }

  // Shake comes after the blend and moves the camera along its own right and up axes, by less than
  // 0.075 times the setting on each. It runs on total_time, so the motion carries on across a cut.
  if (s.settings.shake > 0) {
    float T = 23.0f * pb.total_time;
    float x = (std::sin(1.3f * T) + 0.5f * std::sin(2.9f * T)) * 0.05f * s.settings.shake;
    float y = (std::cos(1.7f * T) + 0.5f * std::sin(3.1f * T)) * 0.05f * s.settings.shake;
    P += rotate(R, Vec3{x, y, 0});
  }

  Mat4 M;
  if (auto parent = world.get<scene::Parent>(e))
    if (auto g = world.get<scene::GlobalTransform>(parent->entity)) M = g->matrix;
  if (auto t = world.get_mut<scene::Transform>(e)) {
    Mat4 inv;
    // A parent matrix that cannot be inverted, such as one with zero scale, falls back to the
    // default matrix.
    if (!scene::mat4_inverse(M, inv)) inv = Mat4{};
    t->translation = transform_point(inv, P);
    // Taking the parent's rotation off the world rotation leaves the local one.
    Quat Q = scene::transform_from_matrix(M).rotation;
    t->rotation = qnorm(qconj(Q) * R);
  }
  pb.current_pose = std::pair{P, R};
}

void playback_step(World& world, CinematicsState& state, float dt, Overlay& overlay) {
  CinematicPlayback& pb = *state.playback;
  if (!world.is_alive(pb.director)) return end_step(world, state, overlay);
  // This phase returns early: shot times stand still, skip inputs are not read and the camera is
  // not touched. With a fade_out of 0.5, 0.25 s in gives p = 0.5 and a fade of 0.5.
  if (pb.finishing) {
    pb.fade_out_time += dt;
    float p = std::min(pb.fade_out_time / std::max(pb.fade_out, 0.001f), 1.0f);
    overlay.fade = 1 - smoothstep(p);
    if (pb.letterbox) overlay.letterbox = 1 - smoothstep(pb.fade_out_time / letterbox_ramp);
    // pb refers into the playback destroyed here, so nothing may use it afterwards.
    if (p >= 1) state.playback.reset();
    return;
  }
  pb.shot_time += dt;
  pb.total_time += dt;
  bool skip = false;
  if (pb.skippable)
    if (auto input = world.get_resource<input::Input>())
      for (const char* name : skip_inputs)
        if (input::input_was_pressed(*input, name)) {
          skip = true;
          break;
        }
  float L = 0;
  for (const ShotEntry& s : pb.shots) L += std::max(s.settings.duration, shortest_shot);
  if (skip) return end_step(world, state, overlay);
  // At most one shot advances per frame, however large dt is. The rest of the function then poses
  // the new shot in the same frame.
  if (pb.shot_time >= std::max(pb.shots[pb.shot_index].settings.duration, shortest_shot)) {
    if (pb.shot_index + 1 < pb.shots.size()) {
      start_shot(world, pb, pb.shot_index + 1);
    } else if (pb.loop) {
      // Back at zero, the fade-in and the letterbox ramp play again on each round.
      pb.total_time = 0;
      start_shot(world, pb, 0);
    } else {
      return end_step(world, state, overlay);
    }
  }
  const ShotEntry& s = pb.shots[pb.shot_index];
  const ShotSettings& set = s.settings;
  bool blending = is_blend(set.transition) && set.blend > 0 && set.blend > pb.shot_time;
  camera_pose(world, pb, blending);

  if (s.has_fov) {
    float f = s.fov;
    // The zoom spans the whole shot: from 40 to 20, one second into a two-second shot gives 30.
    if (set.zoom_to > 0) f = f + (set.zoom_to - f) * smoothstep(pb.shot_time / std::max(set.duration, shortest_shot));
    if (pb.from_fov && blending) f = *pb.from_fov + (f - *pb.from_fov) * smoothstep(pb.shot_time / set.blend);
    if (auto c = world.get_mut<gamesys::Camera>(s.entity))
      if (auto p = std::get_if<gamesys::Perspective>(&c->projection)) p->fov_y = std::clamp(f, 1.0f, 179.0f);
    // Keeps the value before the clamp that the camera gets.
    pb.current_fov = f;
  }

  overlay.caption = set.caption;
  if (pb.letterbox) overlay.letterbox = smoothstep(pb.total_time / letterbox_ramp);
  float a = 0;
  if (pb.fade_in > 0 && pb.total_time < pb.fade_in) a = 1 - smoothstep(pb.total_time / pb.fade_in);
  // The fade to black covers the last fade_out seconds of the summed length L. A looping cinematic
  // has no last seconds, so it is left out. Where both fades overlap, the darker one wins.
  if (!pb.loop && pb.fade_out > 0 && pb.fade_out > L - pb.total_time) {
    float b = smoothstep(1 - (L - pb.total_time) / pb.fade_out);
    if (!std::isnan(b)) a = std::max(a, b);
  }
  overlay.fade = a;
}

}  // namespace

// Turns events into requests and keeps the rest in order. An event the diagrams have seen is
// removed once taken; an unseen one stays, marked, so it is not requested twice. A PlayCinematic
// without a text value yields no request and stays.
void take_event_commands(gamesys::DiagramEvents& events, std::vector<gamesys::CinematicCommand>& requests) {
  std::vector<gamesys::DiagramEvent> kept;
  kept.reserve(events.events.size());
  for (gamesys::DiagramEvent& e : events.events) {
    std::optional<gamesys::CinematicCommand> command;
    if (e.name == "PlayCinematic") {
      if (const std::string* text = e.value ? std::get_if<std::string>(&e.value->data) : nullptr)
        command = gamesys::PlayCinematic{*text};
    } else if (e.name == "StopCinematic") {
      command = gamesys::StopCinematic{};
    }
    // Taken already, waiting for the diagrams: not a second request.
    if (command && !e.cinematics_taken) {
      requests.push_back(std::move(*command));
      if (e.diagrams_seen) continue;
      // Emitted after the diagrams ran this frame: they get it in the next one.
      e.cinematics_taken = true;
    }
    kept.push_back(std::move(e));
  }
  events.events = std::move(kept);
}

void run_cinematics(World& world) {
  auto state = world.take_resource<CinematicsState>();
  if (!state) return;
  state->ran_this_frame = true;
  check_enabled_once(world, *state);
  // Requests are dropped while the system is off, so they cannot pile up and start later.
  if (state->enabled_state != EnabledState::On) {
    if (auto control = world.get_resource_mut<gamesys::CinematicControl>()) {
      control->commands.clear();
      control->current.reset();
    }
    return;
  }
  float dt = 0;
  if (auto time = world.get_resource<core::Time>()) dt = time->delta;

  if (!state->auto_start_done) {
    // Set before the attempt, so a failed start is not retried each frame. Only the first director
    // with play_on_start is tried.
    state->auto_start_done = true;
    for (const DirectorEntry& d : collect_directors(world))
      if (d.play_on_start) {
        if (auto error = start_cinematic(world, *state, d.name)) report_cinematics_warning(world, *error);
        break;
      }
  }

  std::vector<gamesys::CinematicCommand> requests;
  if (auto control = world.get_resource_mut<gamesys::CinematicControl>()) requests = std::exchange(control->commands, {});
  if (auto events = world.get_resource_mut<gamesys::DiagramEvents>()) take_event_commands(*events, requests);
  // Runs in order, queued commands before events, so a later request acts on the result of an
  // earlier one.
  for (const gamesys::CinematicCommand& r : requests) {
    if (auto play = std::get_if<gamesys::PlayCinematic>(&r)) {
      if (auto error = start_cinematic(world, *state, play->name)) report_cinematics_warning(world, *error);
    } else if (std::holds_alternative<gamesys::StopCinematic>(r)) {
      finish_cinematic(world, *state, false);
    } else if (state->playback && !state->playback->finishing) {
      finish_cinematic(world, *state, true);
    }
  }

  // Starts from defaults, so a frame without playback clears the caption, bars and fade.
  Overlay overlay;
  if (state->playback) playback_step(world, *state, dt, overlay);
  if (auto o = world.get_resource_mut<gamesys::CinematicOverlay>()) {
    o->caption = overlay.caption;
    o->letterbox = overlay.letterbox;
    o->fade = overlay.fade;
  }
  if (auto control = world.get_resource_mut<gamesys::CinematicControl>()) {
    // A cinematic that is fading out already counts as not playing here.
    if (state->playback && !state->playback->finishing) {
      control->current = state->playback->name;
      control->shot = state->playback->shot_index;
      control->time = state->playback->total_time;
    } else {
      control->current.reset();
      control->shot = 0;
      control->time = 0;
    }
  }
  // The camera got a new local transform above; this brings the world matrices up to date in the
  // same frame.
  scene::propagate_transforms(world);
}

}  // namespace zub::cinematics
