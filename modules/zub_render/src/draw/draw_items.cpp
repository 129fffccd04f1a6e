// The World gathered into the draw lists of one view.
#include "zub/render/draw/draw_items.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <thread>
#include <unordered_set>

#include "zub/core/app.hpp"
#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/draw/batches.hpp"
#include "zub/render/draw/billboards.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/effects.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "large_lists.hpp"
#include "shown_entities.hpp"

namespace zub::render {
namespace {

using gamesys::Model;

bool contains(const std::vector<Entity>& list, Entity e) { return std::find(list.begin(), list.end(), e) != list.end(); }

float receiver_layers(const gamesys::shadow::ShadowCaster& caster) {
  return caster.receive ? static_cast<float>(caster.layers & 0xffffu) : 0.0f;
}
float receiver_layers(const ecs::World& world, Entity e) { return receiver_layers(gamesys::effective_shadow_caster(world, e)); }

float view_depth(const Mat4& view, Vec3 p) {
  return view.m[2] * p.x + view.m[6] * p.y + view.m[10] * p.z + view.m[14];
}

// IEEE 754 total order as a signed integer key.
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Material values as the shaders may take them: the scene target holds 16-bit
// floats, and an infinity or NaN would spread through lighting and post.
Vec4 shader_safe(Vec4 v) {
  auto one = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, -65504.0f, 65504.0f); };
  return {one(v.x), one(v.y), one(v.z), one(v.w)};
}

Instance make_instance(const Mat4& model, Vec4 color, Vec4 extra, Vec4 surface, Vec4 emission) {
  Instance i;
  i.model = model;
  i.color = shader_safe(color);
  i.extra = extra;
  i.surface = shader_safe(surface);
  i.emission = shader_safe(emission);
  return i;
}

Vec4 linear_rgba(Vec4 c) { return {srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z), c.w}; }

// The last path an item was given and its interned name: models made together name
// the same texture, and interning takes a process-wide lock and a hash.
struct NameMemo {
  std::string last;
  PathName name;
  PathName of(const std::string& path) {
    if (path.empty()) return PathName();
    if (path != last) {
      name = PathName(path);
      last = path;
    }
    return name;
  }
};

struct ItemNames {
  NameMemo textures;
  NameMemo shaders;
};

struct ModelContext {
  const Model& model;
  const Mat4& world;
  float selected;
  bool ghosted;
  float receivers;
  const SceneView& view;
  std::vector<DrawItem>& opaque;
  std::vector<BlendEntry>& blend;
  ItemNames& names;
};

void push_model_item(const ModelContext& c, MeshKey mesh, std::uint32_t first_index,
                     std::optional<std::uint32_t> index_count, const Material* material) {
  const Model& m = c.model;
  Vec4 tint = linear_rgba(m.color);
  if (c.ghosted) tint.w *= 0.32f;
  bool blended = tint.w < 0.999f;
  bool unlit = m.unlit;
  bool two_sided = c.view.wireframe;
  float cutoff = 0;
  Vec4 surface{0, 0, 0, c.receivers};
  Vec4 emission{};
  if (material) {
    blended = blended || material->blended;
    tint = {tint.x * material->color.x, tint.y * material->color.y, tint.z * material->color.z,
            tint.w * material->color.w};
    unlit = unlit || material->unlit;
    two_sided = two_sided || material->double_sided;
    cutoff = material->cutoff;
    surface = {material->roughness, material->metallic, 1.0f, c.receivers};
    emission = {material->emission.x, material->emission.y, material->emission.z, 0};
  }
  DrawItem item;
  if (!m.texture.empty()) item.texture = c.names.textures.of(m.texture);
  else if (material && material->texture) item.texture = part_path(m.mesh_asset, *material->texture);
  item.fragment_shader = c.names.shaders.of(m.fragment_shader);
  item.mesh = std::move(mesh);
  item.index_count = index_count;
  item.first_index = first_index;
  item.kind = DrawKind::Model;
  item.instance = make_instance(c.world, tint, {two_sided ? -1.0f : -0.0f, -cutoff, c.selected, unlit ? 1.0f : 0.0f},
                                surface, emission);
  if (blended && !c.view.wireframe)
    c.blend.push_back({view_depth(c.view.view, translation_of(c.world)), std::move(item)});
  else
    c.opaque.push_back(std::move(item));
}

// From how many models their shapes are tested against the view on threads, and in how
// many parts at most.
constexpr std::size_t outside_split_minimum = 65536;
constexpr std::size_t outside_parts = 8;

// Per model of the storage, in its dense order, whether its built-in shape lies outside
// the view (box_outside_view of its world matrix); empty for a storage too small to be
// worth the threads. The test reads nothing but the model and its matrix, whose storage
// is borrowed once here, so a scene's many are tested side by side before they are
// gathered in order.
std::vector<char> shapes_outside_view(const ecs::World& world, const ecs::SparseSet<Model>& models, const Mat4& cull) {
  std::vector<char> outside;
  const std::size_t n = models.len();
  const std::size_t helpers = std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u) - 1, outside_parts - 1);
  if (n < outside_split_minimum || helpers == 0) return outside;
  auto globals = world.storage_ref<scene::GlobalTransform>();
  if (!globals) return outside;
  outside.assign(n, 0);
  const std::span<const Entity> entities = models.dense();
  const std::span<const Model> values = models.values();
  std::vector<std::function<void()>> parts;
  const std::size_t length = (n + outside_parts - 1) / outside_parts;
  for (std::size_t from = 0; from < n; from += length)
    parts.push_back([&, from, to = std::min(n, from + length)] {
      for (std::size_t k = from; k < to; ++k) {
        if (!values[k].mesh_asset.empty()) continue;
        const scene::GlobalTransform* placed = globals->get(entities[k]);
        if (!placed) continue;
        const ShapeBounds& box = shape_bounds(static_cast<std::uint8_t>(values[k].mesh));
        outside[k] = box_outside_view(cull, placed->matrix, box.lo, box.hi);
      }
    });
  core::run_side_by_side(parts, helpers);
  return outside;
}

// What a frame's model gather reads besides the world.
struct ModelGather {
  const SceneView& view;
  const resource::Resources* resources;
  const ModelCache* models;
  double elapsed;
  const draw::Deformed* deformed;
  const Mat4* cull;
};

const draw::DeformedMesh* deformed_mesh_of(const draw::Deformed* deformed, Entity e) {
  if (!deformed || deformed->meshes.empty()) return nullptr;
  auto found = deformed->meshes.find(e);
  return found != deformed->meshes.end() ? &found->second : nullptr;
}

// The items of a shown model placed at `placed`, once the view has not left it out.
void model_items(const ModelGather& g, Entity e, const Model& m, const Mat4& placed,
                 const draw::DeformedMesh* deformed_mesh, float receivers, std::vector<DrawItem>& opaque,
                 std::vector<BlendEntry>& blend, ItemNames& names) {
  const SceneView& view = g.view;
  ModelContext c{m, placed, contains(view.selected, e) ? 1.0f : 0.0f, contains(view.ghosted, e), receivers,
                 view, opaque, blend, names};

  if (deformed_mesh) {
    if (!deformed_mesh->colors) {
      const LoadedModel* loaded = cached_model(m, g.resources, g.models);
      for (const FramePart& part : deformed_mesh->parts)
        push_model_item(c, MeshKey::of_deformed(e), part.first, part.count, slot_material(loaded, part.slot));
    } else {
      DrawItem item;
      item.mesh = MeshKey::of_deformed(e);
      item.kind = DrawKind::VertexColored;
      item.instance = make_instance(c.world, {1, 1, 1, 1}, {0, 0, c.selected, 0}, {0, 0, 0, c.receivers}, {});
      opaque.push_back(std::move(item));
    }
    return;
  }
  if (m.mesh_asset.empty()) {
    push_model_item(c, MeshKey::of_shape(m.mesh), 0, std::nullopt, nullptr);
    return;
  }
  auto shown = shown_frame(m, g.resources, g.models, g.elapsed);
  if (!shown) return;
  const LoadedModel* loaded = shown->loaded;
  std::size_t frame = shown->frame;
  for (const FramePart& part : loaded->frames[frame])
    push_model_item(c, MeshKey::of_asset(m.mesh_asset), part.first, part.count, slot_material(loaded, part.slot));
}

// The storages a model's items read, borrowed once on the world's thread for the parts
// that read them side by side; empty when one of them is borrowed for writing (the
// serial gather then meets and reports it as before).
struct ModelReads {
  ecs::SharedGuard<ecs::SparseSet<scene::GlobalTransform>> globals;
  ecs::SharedGuard<ecs::SparseSet<gamesys::DisabledFeatures>> disabled;
  ecs::SharedGuard<ecs::SparseSet<gamesys::shadow::ShadowCaster>> casters;
  ecs::SharedGuard<ecs::SparseSet<scene::Parent>> parents;
  ecs::SharedGuard<ecs::SparseSet<scene::Inactive>> inactive;
  bool walk = false;  // some entity is inactive: each one's parents are walked
};

template <class T>
bool written(const ecs::World& world) {
  const auto* cell = world.storage<T>();
  return cell && cell->state() < 0;
}

std::optional<ModelReads> borrow_model_reads(const ecs::World& world) {
  if (written<scene::GlobalTransform>(world) || written<gamesys::DisabledFeatures>(world) ||
      written<gamesys::shadow::ShadowCaster>(world) || written<scene::Parent>(world) || written<scene::Inactive>(world))
    return std::nullopt;
  ModelReads reads;
  reads.globals = world.storage_ref<scene::GlobalTransform>();
  reads.disabled = world.storage_ref<gamesys::DisabledFeatures>();
  reads.casters = world.storage_ref<gamesys::shadow::ShadowCaster>();
  reads.inactive = world.storage_ref<scene::Inactive>();
  reads.walk = reads.inactive && reads.inactive->len() != 0;
  if (reads.walk) reads.parents = world.storage_ref<scene::Parent>();
  return reads;
}

// A part's items in dense order, and where in them the models it left to the world's
// thread (imported and deformed meshes, whose caches are looked up there) go.
struct GatheredPart {
  struct Left {
    std::size_t k;  // dense position
    std::size_t opaque;
    std::size_t blend;
  };
  std::vector<DrawItem> opaque;
  std::vector<BlendEntry> blend;
  std::vector<Left> left;
  ItemNames names;
};

// The models of a large storage gathered in parts side by side, then joined in dense
// order: the same lists the serial walk makes.
void gather_models_in_parts(const ModelGather& g, const ecs::SparseSet<Model>& storage, const ModelReads& reads,
                            std::size_t helpers, DrawLists& lists, std::vector<BlendEntry>& blend) {
  const std::span<const Entity> entities = storage.dense();
  const std::span<const Model> values = storage.values();
  const std::size_t n = std::min(entities.size(), values.size());
  const auto* globals = reads.globals.get();
  const auto* disabled = reads.disabled.get();
  const auto* casters = reads.casters.get();
  const auto* parents = reads.parents.get();
  const auto* inactive = reads.inactive.get();
  const std::size_t length = (n + outside_parts - 1) / outside_parts;
  std::vector<GatheredPart> parts((n + length - 1) / length);
  std::vector<std::function<void()>> tasks;
  for (std::size_t p = 0; p < parts.size(); ++p)
    tasks.push_back([&, p, from = p * length, to = std::min(n, (p + 1) * length)] {
      GatheredPart& part = parts[p];
      reserve_list(part.opaque, to - from);
      for (std::size_t k = from; k < to; ++k) {
        const Entity e = entities[k];
        const Model& m = values[k];
        if (!m.visible || (reads.walk && !scene::is_active_in_hierarchy(parents, inactive, e)) ||
            gamesys::feature_disabled(disabled, e, "Model"))
          continue;
        const scene::GlobalTransform* placed = globals ? globals->get(e) : nullptr;
        if (!placed) continue;
        if (!m.mesh_asset.empty() || deformed_mesh_of(g.deformed, e)) {
          part.left.push_back({k, part.opaque.size(), part.blend.size()});
          continue;
        }
        if (g.cull) {
          const ShapeBounds& box = shape_bounds(static_cast<std::uint8_t>(m.mesh));
          if (box_outside_view(*g.cull, placed->matrix, box.lo, box.hi)) continue;
        }
        model_items(g, e, m, placed->matrix, nullptr,
                    receiver_layers(gamesys::effective_shadow_caster(disabled, casters, e)), part.opaque, part.blend,
                    part.names);
      }
    });
  core::run_side_by_side(tasks, helpers);

  ItemNames names;
  for (GatheredPart& part : parts) {
    std::size_t opaque_from = 0, blend_from = 0;
    auto take = [&](std::size_t opaque_to, std::size_t blend_to) {
      lists.opaque.insert(lists.opaque.end(), std::make_move_iterator(part.opaque.begin() + opaque_from),
                          std::make_move_iterator(part.opaque.begin() + opaque_to));
      blend.insert(blend.end(), std::make_move_iterator(part.blend.begin() + blend_from),
                   std::make_move_iterator(part.blend.begin() + blend_to));
      opaque_from = opaque_to;
      blend_from = blend_to;
    };
    for (const GatheredPart::Left& left : part.left) {
      take(left.opaque, left.blend);
      const Entity e = entities[left.k];
      model_items(g, e, values[left.k], globals->get(e)->matrix, deformed_mesh_of(g.deformed, e),
                  receiver_layers(gamesys::effective_shadow_caster(disabled, casters, e)), lists.opaque, blend, names);
    }
    take(part.opaque.size(), part.blend.size());
    part = {};
  }
}

void gather_models(const ecs::World& world, const SceneView& view, const resource::Resources* resources,
                   const ModelCache* models, double elapsed, const draw::Deformed* deformed, const Mat4* cull,
                   DrawLists& lists, std::vector<BlendEntry>& blend) {
  const ModelGather g{view, resources, models, elapsed, deformed, cull};
  // Room for one item a model once: grown by doubling, a scene's worth of items is
  // moved again and again.
  const Model* first = nullptr;
  std::vector<char> outside;
  if (auto storage = world.storage_ref<Model>()) {
    reserve_list(lists.opaque, lists.opaque.size() + storage->dense().size());
    const std::size_t helpers =
        std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u) - 1, outside_parts - 1);
    if (storage->len() >= outside_split_minimum && helpers > 0)
      if (auto reads = borrow_model_reads(world)) {
        gather_models_in_parts(g, *storage, *reads, helpers, lists, blend);
        return;
      }
    first = storage->values().data();
    if (cull) outside = shapes_outside_view(world, *storage, *cull);
  }
  ItemNames names;
  for_each_shown<Model>(world, "Model", [&](Entity e, const Model& m) {
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) return;
    const draw::DeformedMesh* deformed_mesh = deformed_mesh_of(deformed, e);
    if (cull && !deformed_mesh && m.mesh_asset.empty()) {
      const ShapeBounds& box = shape_bounds(static_cast<std::uint8_t>(m.mesh));
      if (outside.empty() ? box_outside_view(*cull, placed->matrix, box.lo, box.hi) : outside[&m - first] != 0) return;
    }
    model_items(g, e, m, placed->matrix, deformed_mesh, receiver_layers(world, e), lists.opaque, blend, names);
  });
}

void gather_terrain(const ecs::World& world, const SceneView& view, DrawLists& lists) {
  auto storage = world.storage_ref<gamesys::terrain::Terrain>();
  if (!storage) return;
  for (Entity e : storage->dense()) {
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "Terrain")) continue;
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) continue;
    float selected = contains(view.selected, e) ? 1.0f : 0.0f;
    lists.terrain.push_back(
        {make_instance(placed->matrix, {1, 1, 1, 1}, {0, 0, selected, 0}, {0, 0, 0, receiver_layers(world, e)}, {}),
         e});
  }
}

void gather_sprites(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& blend) {
  for_each_shown<gamesys::Sprite>(world, "Sprite", [&](Entity e, const gamesys::Sprite& s) {
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) return;
    DrawItem item;
    item.texture = s.texture;
    item.mesh = MeshKey::of_shape(gamesys::MeshShape::Quad);
    item.kind = DrawKind::Billboard;
    float selected = contains(view.selected, e) ? 1.0f : 0.0f;
    item.instance = make_instance(scaled(placed->matrix, s.size.x, s.size.y, 1), linear_rgba(s.color),
                                  {s.flip_x ? 1.0f : 0.0f, s.flip_y ? 1.0f : 0.0f, selected, 1.0f}, {}, {});
    blend.push_back({view_depth(view.view, translation_of(placed->matrix)), std::move(item)});
  });
}

void gather_water(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& blend) {
  auto storage = world.storage_ref<Water>();
  if (!storage) return;
  auto entities = storage->dense();
  auto values = storage->values();
  std::size_t n = std::min(entities.size(), values.size());
  for (std::size_t k = 0; k < n; ++k) {
    Entity e = entities[k];
    const Water& w = values[k];
    if (!scene::is_active_in_hierarchy(world, e)) continue;
    auto placed = world.get<scene::GlobalTransform>(e);
    if (!placed) continue;
    Mat4 model = scaled(placed->matrix, w.width, 1, w.depth);
    if (!is_finite(model) || !(std::fabs(determinant(model)) > 1e-10f) || w.opacity <= 0) continue;
    DrawItem item;
    item.mesh = MeshKey::water();
    item.kind = DrawKind::WaterOrOverlay;
    Vec3 shore = srgb_to_linear(w.shore_color);
    item.instance = make_instance(model, {0, 0, 0, w.opacity}, {},
                                  {w.wave_height, w.wave_speed, w.shore_width, w.shore_strength},
                                  {shore.x, shore.y, shore.z, 0});
    blend.push_back({view_depth(view.view, translation_of(model)), std::move(item)});
  }
}

void sort_back_to_front(std::vector<BlendEntry>& blend) {
  auto less = [](const BlendEntry& a, const BlendEntry& b) { return total_order_key(a.depth) < total_order_key(b.depth); };
  if (blend.size() <= 20) {
    for (std::size_t i = 1; i < blend.size(); ++i)
      for (std::size_t j = i; j > 0 && less(blend[j], blend[j - 1]); --j) std::swap(blend[j], blend[j - 1]);
  } else {
    std::stable_sort(blend.begin(), blend.end(), less);
  }
}

}  // namespace

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
Vec3 srgb_to_linear(Vec3 c) { return {srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z)}; }

std::size_t model_frame_index(const Model& model, const LoadedModel& loaded, double elapsed) {
  if (!model.animation_enabled || !loaded.asset) return 0;
  const auto& clips = loaded.asset->clips;
  const Clip* clip = nullptr;
  for (const Clip& c : clips)
    if (model.animation.empty() || c.name == model.animation) {
      clip = &c;
      break;
    }
  if (!clip || clip->count == 0) return 0;
  double t = model.animation_time ? *model.animation_time : std::max<double>(model.animation_speed, 0.0) * elapsed;
  double scaled = t * clip->fps;
  std::uint64_t f = 0;
  if (scaled >= 18446744073709551616.0) f = UINT64_MAX;
  else if (scaled > 0) f = static_cast<std::uint64_t>(scaled);
  std::uint64_t step = model.animation_loop ? f % clip->count : std::min(f, clip->count - 1);
  return static_cast<std::size_t>(clip->first + step);
}

DrawLists gather_draw_items(const ecs::World& world, const SceneView& view, const resource::Resources* resources,
                            const ModelCache* models, const Mat4* cull) {
  DrawLists lists;
  double elapsed = 0;
  if (auto time = world.get_resource<core::Time>()) elapsed = time->elapsed;
  auto deformed = world.get_resource<draw::Deformed>();
  std::vector<BlendEntry> blend;
  gather_models(world, view, resources, models, elapsed, deformed ? &*deformed : nullptr, cull, lists, blend);
  gather_terrain(world, view, lists);
  gather_sprites(world, view, blend);
  gather_water(world, view, blend);
  gather_fog_billboards(world, view, blend);
  gather_particle_billboards(world, view, blend);
  sort_back_to_front(blend);
  lists.blended.reserve(blend.size() + view.overlay_shapes.size());
  for (BlendEntry& b : blend) lists.blended.push_back(std::move(b.item));
  for (const OverlayShape& o : view.overlay_shapes) {
    DrawItem item;
    item.mesh = MeshKey::of_shape(o.shape);
    item.kind = DrawKind::WaterOrOverlay;
    item.instance = make_instance(o.transform, linear_rgba(o.color), {-1, 0, 0, 1}, {}, {});
    lists.blended.push_back(std::move(item));
  }
  return lists;
}

std::vector<std::string> scene_texture_paths(const ecs::World& world, const ModelCache* models,
                                             const resource::Resources* resources) {
  // Distinct names first: a scene names a few textures from many entities, so each
  // name is copied, trimmed and sorted once, and each imported model looked up once.
  std::unordered_set<std::string_view> names;
  std::unordered_set<std::string_view> assets;
  std::vector<std::string> parts;
  if (auto storage = world.storage_ref<Model>()) {
    const bool imported = models && resources;
    // Each piece of the storage keeps its distinct names, and its imported models in the
    // order it meets them: they are looked up in that order, here, one after another.
    struct Named {
      std::unordered_set<std::string_view> textures;
      std::vector<std::string_view> assets;
    };
    const std::span<const Model> values = storage->values();
    auto pieces = walk_in_parts(values.size(), [&](std::size_t from, std::size_t to) {
      Named named;
      std::unordered_set<std::string_view> seen;
      // Entities made together sit side by side and name the same ones: a name like the
      // one before it is already in, and is neither hashed nor looked up again.
      std::string_view last_texture, last_asset;
      // A name longer than a string keeps in itself is a block of its own, made on the
      // scene's parse threads: asked for some models ahead, the names come in side by
      // side rather than one wait for memory each.
      constexpr std::size_t ahead = 16;
      for (std::size_t k = from; k < to; ++k) {
        if (k + ahead < to) __builtin_prefetch(values[k + ahead].texture.data());
        const Model& m = values[k];
        if (!m.texture.empty() && m.texture != last_texture) named.textures.insert(last_texture = m.texture);
        if (!imported || m.mesh_asset.empty() || m.mesh_asset == last_asset) continue;
        last_asset = m.mesh_asset;
        if (seen.insert(m.mesh_asset).second) named.assets.push_back(m.mesh_asset);
      }
      return named;
    });
    for (Named& piece : pieces) {
      names.merge(piece.textures);
      for (std::string_view asset : piece.assets) {
        if (!assets.insert(asset).second) continue;
        const LoadedModel* loaded = find_cached_model(*models, *resources, asset);
        if (!loaded || !loaded->asset) continue;
        for (const Material& mat : loaded->asset->materials)
          if (mat.texture) parts.push_back(part_path(asset, *mat.texture));
      }
    }
  }
  if (auto s = world.storage_ref<gamesys::Sprite>())
    for (const auto& v : s->values()) names.insert(v.texture);
  if (auto s = world.storage_ref<gamesys::particles::ParticleEmitter>())
    for (const auto& v : s->values()) names.insert(v.texture);
  if (auto s = world.storage_ref<gamesys::fog::FogEmitter>())
    for (const auto& v : s->values()) names.insert(v.texture);
  names.insert(parts.begin(), parts.end());
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::string_view name : names)
    if (!trim_white_space(name).empty()) out.emplace_back(name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zub::render
