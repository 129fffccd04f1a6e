#pragma once
// The rig module's resources: RigRuntime (playback, cached rest meshes, per-owner
// weights) and RigPreview (what the editor's Rig mode shows).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/rigg/skin.hpp"

namespace zub::rigg {

using ecs::Entity;
using render::FramePart;
using render::ModelVertex;

// The clip an owner plays and Time's elapsed when it started.
struct Playback {
  std::string clip;
  double start = 0;
};

// A rest mesh as a plain triangle list, one run of vertices per submesh.
struct RigMesh {
  std::optional<std::vector<ModelVertex>> vertices;  // none when the mesh could not be made
  std::vector<FramePart> ranges;
  Vec3 bounds_min;
  Vec3 bounds_max;
};

struct RigBinding {
  std::string mesh_key;
  std::vector<VertexWeights> weights;  // one per rest vertex
  std::uint64_t weights_signature = 0;
  std::uint64_t pose_signature = 0;  // of the pose last written to Deformed
};

struct RigRuntime {
  static constexpr std::string_view type_name = "zub_rigg::RigRuntime";
  std::map<std::string, RigMesh> meshes;  // by mesh key; never dropped
  std::map<Entity, RigBinding> rigs;      // by owner
  std::map<Entity, Playback> playback;    // by owner
  std::uint64_t mesh_version = 0;         // grows with every mesh written to Deformed
  bool autoplay_done = false;
};

struct RigPreview {
  static constexpr std::string_view type_name = "zub_rigg::RigPreview";
  std::optional<Entity> owner;
  std::optional<Entity> selected_volume;
  bool show_weights = false;
  bool fit_mode = false;
};

// The model's mesh asset path, or "builtin:" and the built-in mesh kind's name.
std::string mesh_key(const gamesys::Model& model);

}  // namespace zub::rigg
