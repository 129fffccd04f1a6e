#pragma once
// The World turned into plain draw lists for one view: opaque items, terrain
// draws, and blended items back to front followed by the view's overlay shapes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/draw/path_name.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/records.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

// Which mesh an item draws.
struct MeshKey {
  enum class Kind : std::uint8_t { Shape, Water, Asset, Deformed };
  Kind kind = Kind::Shape;
  gamesys::MeshShape shape = gamesys::MeshShape::Cube;  // Shape
  PathName asset;                                        // Asset: mesh_asset as written
  Entity entity;                                         // Deformed

  static MeshKey of_shape(gamesys::MeshShape s) { return {Kind::Shape, s, {}, {}}; }
  static MeshKey water() { return {Kind::Water, {}, {}, {}}; }
  static MeshKey of_asset(PathName path) { return {Kind::Asset, {}, path, {}}; }
  static MeshKey of_deformed(Entity e) { return {Kind::Deformed, {}, {}, e}; }

  // Variant and payload only.
  friend bool operator==(const MeshKey& a, const MeshKey& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::Shape: return a.shape == b.shape;
      case Kind::Water: return true;
      case Kind::Asset: return a.asset == b.asset;
      case Kind::Deformed: return a.entity == b.entity;
    }
    return false;
  }
};

// Pipeline class.
enum class DrawKind : std::uint8_t { Model = 0, WaterOrOverlay = 1, Billboard = 2, VertexColored = 3 };

struct DrawItem {
  PathName texture;          // resource path; empty = white
  PathName fragment_shader;  // resource path; empty = built-in
  MeshKey mesh;
  std::optional<std::uint32_t> index_count;  // absent = whole mesh
  Instance instance;
  std::uint32_t first_index = 0;
  DrawKind kind = DrawKind::Model;
};

struct TerrainDraw {
  Instance instance;
  Entity entity;
};

struct BlendEntry {
  float depth = 0;  // view-space z of the item's origin
  DrawItem item;
};

struct DrawLists {
  std::vector<DrawItem> opaque;
  std::vector<TerrainDraw> terrain;
  std::vector<DrawItem> blended;  // back to front, then the overlay shapes
};

// c <= 0.04045: c / 12.92, else ((c + 0.055) / 1.055)^2.4.
float srgb_to_linear(float c);
Vec3 srgb_to_linear(Vec3 c);

// The frame of an imported model to show at `elapsed` seconds.
std::size_t model_frame_index(const gamesys::Model& model, const LoadedModel& loaded, double elapsed);

// `resources` and `models` may be absent: imported models then draw nothing. `cull`,
// when given, is the clip matrix of the one pass the lists are for: the models of
// built-in shapes wholly outside it (box_outside_view) are left out.
DrawLists gather_draw_items(const ecs::World& world, const SceneView& view, const resource::Resources* resources,
                            const ModelCache* models, const Mat4* cull = nullptr);

// Every texture path the scene names, trimmed of blanks, sorted, without duplicates.
std::vector<std::string> scene_texture_paths(const ecs::World& world, const ModelCache* models,
                                             const resource::Resources* resources);

}  // namespace zub::render
