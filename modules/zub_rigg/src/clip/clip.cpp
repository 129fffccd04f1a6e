#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zub/rigg/animation.hpp"

namespace zub::rigg {
namespace {

using gamesys::rig::RigKey;

std::int32_t total_order_key(float f) {
  std::int32_t i;
  std::memcpy(&i, &f, sizeof i);
  return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}
bool total_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

float dot4(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
Quat normalized(Quat q) {
  float inv = 1.0f / std::sqrt(dot4(q, q));
  return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quat slerp_short(Quat a, Quat b, float s) {
  float d = dot4(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  Quat r;
  if (d > 1.0f - 1.1920929e-7f) {
    r = {a.x * (1 - s) + b.x * s, a.y * (1 - s) + b.y * s, a.z * (1 - s) + b.z * s, a.w * (1 - s) + b.w * s};
    r = normalized(r);
  } else {
    float theta = std::acos(d);
    float wa = std::sin((1 - s) * theta), wb = std::sin(s * theta), inv = 1.0f / std::sin(theta);
    r = {(a.x * wa + b.x * wb) * inv, (a.y * wa + b.y * wb) * inv, (a.z * wa + b.z * wb) * inv,
         (a.w * wa + b.w * wb) * inv};
  }
  return normalized(r);
}

scene::Transform key_transform(const RigKey& k) { return {k.translation, k.rotation, k.scale}; }

}  // namespace

std::optional<scene::Transform> sample_rig_track(const RigTrack& track, float x) {
  const auto& keys = track.keys;
  std::size_t n = keys.size();
  if (n == 0) return std::nullopt;
  // A NaN time samples the start, like a time before the first key.
  if (n == 1 || !(x > keys[0].time)) return key_transform(keys[0]);
  if (x >= keys[n - 1].time) return key_transform(keys[n - 1]);
  auto after = std::upper_bound(keys.begin(), keys.end(), x, [](float v, const RigKey& k) { return v < k.time; });
  // A NaN key time breaks the order the bisection relies on: stay between two keys.
  std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(after - keys.begin()), 1, n - 1);
  const RigKey& a = keys[i - 1];
  const RigKey& b = keys[i];
  float u = (x - a.time) / std::max(b.time - a.time, 0.000001f);
  // An infinite or NaN key time gives no fraction: take the limit as that key goes
  // far away, which is the other key for a key at minus infinity and the earlier key
  // otherwise.
  if (std::isnan(u)) u = a.time == -std::numeric_limits<float>::infinity() ? 1.0f : 0.0f;
  u = std::clamp(u, 0.0f, 1.0f);
  float s = u * u * (3.0f - 2.0f * u);
  scene::Transform out;
  out.translation = a.translation * (1 - s) + b.translation * s;
  out.scale = a.scale * (1 - s) + b.scale * s;
  out.rotation = slerp_short(a.rotation, b.rotation, s);
  return out;
}

float clip_time(const RigClip& clip, double d64) {
  float length = clip.length > 0.001f ? clip.length : 0.001f;  // NaN gives 0.001 too
  float d = static_cast<float>(d64);
  if (clip.looping) {
    float t = std::fmod(d, length);
    if (t < 0) t += length;
    // fmod of a tiny negative d can round up to exactly L after the addition.
    if (!(t < length)) t = 0;
    return t;
  }
  if (std::isnan(d)) return length;
  return std::min(d, length);
}

void set_clip_key(RigClip& clip, std::string_view volume, float t, const scene::Transform& transform) {
  auto track = std::find_if(clip.tracks.begin(), clip.tracks.end(), [&](const RigTrack& k) { return k.volume == volume; });
  if (track == clip.tracks.end()) {
    clip.tracks.push_back(RigTrack{std::string(volume), {}});
    track = std::prev(clip.tracks.end());
  }
  for (RigKey& k : track->keys) {
    if (std::fabs(k.time - t) < 0.001f) {
      k = RigKey{t, transform.translation, transform.rotation, transform.scale};
      return;
    }
  }
  track->keys.push_back(RigKey{t, transform.translation, transform.rotation, transform.scale});
  if (track->keys.size() > 1)
    std::stable_sort(track->keys.begin(), track->keys.end(),
                     [](const RigKey& a, const RigKey& b) { return total_less(a.time, b.time); });
}

void remove_empty_tracks(RigClip& clip) {
  std::erase_if(clip.tracks, [](const RigTrack& t) { return t.keys.empty(); });
}

std::vector<float> clip_key_times(const RigClip& clip) {
  std::vector<float> times;
  for (const RigTrack& track : clip.tracks)
    for (const RigKey& k : track.keys) times.push_back(k.time);
  std::stable_sort(times.begin(), times.end(), total_less);
  std::vector<float> out;
  for (float t : times)
    if (out.empty() || !(std::fabs(t - out.back()) < 0.001f)) out.push_back(t);
  return out;
}

}  // namespace zub::rigg
