#pragma once
// Skeletal rigs: the rig on a rigged model's entity and the volumes (bones) below it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zub/core/math.hpp"

namespace zub::gamesys::rig {

struct RigKey {
  float time = 0.0f;
  Vec3 translation;   // local, relative to the volume's parent
  Quat rotation;      // x, y, z, w
  Vec3 scale{1.0f, 1.0f, 1.0f};
  friend bool operator==(const RigKey&, const RigKey&) = default;
};

struct RigTrack {
  std::string volume;  // Name of the rig volume entity it moves
  std::vector<RigKey> keys;
  friend bool operator==(const RigTrack&, const RigTrack&) = default;
};

struct RigClip {
  std::string name = "Idle";
  float length = 2.0f;
  bool looping = true;
  std::vector<RigTrack> tracks;
  friend bool operator==(const RigClip&, const RigClip&) = default;
};

// A volume's local Transform when the pose was saved: translation x, y, z,
// rotation x, y, z, w, scale x, y, z.
using PoseTransform = std::array<float, 10>;
using PoseEntry = std::pair<std::string, PoseTransform>;

struct RigPose {
  std::string name;
  std::vector<PoseEntry> volumes;
  friend bool operator==(const RigPose&, const RigPose&) = default;
};

struct Rig {
  static constexpr std::string_view type_name = "zub_gamesys::rig::Rig";
  bool enabled = true;
  bool preserve_volume = true;  // dual-quaternion blending
  std::vector<RigClip> clips;
  std::string autoplay;  // clip to play automatically; empty for none
  std::vector<RigPose> poses;
  friend bool operator==(const Rig&, const Rig&) = default;
};

struct RigSphere {
  float radius = 0.1f;
  friend bool operator==(const RigSphere&, const RigSphere&) = default;
};
struct RigCapsule {
  float radius = 0.1f;
  float length = 0.3f;
  friend bool operator==(const RigCapsule&, const RigCapsule&) = default;
};
struct RigBox {
  Vec3 size{0.2f, 0.2f, 0.2f};
  friend bool operator==(const RigBox&, const RigBox&) = default;
};

// Index 0 Sphere, 1 Capsule, 2 Box.
using RigShape = std::variant<RigSphere, RigCapsule, RigBox>;

struct RigVolume {
  static constexpr std::string_view type_name = "zub_gamesys::rig::RigVolume";
  RigShape shape = RigSphere{0.1f};
  float influence = 1.0f;  // pull on the mesh
  float falloff = 0.15f;   // how far past the surface it still pulls
  std::optional<Mat4> rest;  // where the volume stood when the rig was fitted
  std::vector<std::string> links;  // names of linked rig volumes
  friend bool operator==(const RigVolume&, const RigVolume&) = default;
};

}  // namespace zub::gamesys::rig
