/*
 * Skins the model of each enabled rig on the CPU and publishes the result in
 * render::draw::Deformed. deform_rigs gathers the rigs, fills in missing rest matrices, holds bone
 * lengths, then computes vertex weights and deformed vertices. RigRuntime carries the caches from
 * frame to frame: source meshes by mesh key, and one binding per owner with its weights and two
 * signatures. The weights signature decides whether weights are recomputed, the pose signature
 * whether the mesh is rebuilt, so a rig at rest costs only the hashing.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/shapes.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/deform.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::rigg {
namespace {

using gamesys::rig::Rig;
using gamesys::rig::RigVolume;

// An entity without a GlobalTransform counts as standing at the world origin, so the matrix
// products below need no special case.
Mat4 global_or_identity(const ecs::World& world, ecs::Entity e) {
  if (auto g = world.get<scene::GlobalTransform>(e)) return g->matrix;
  return Mat4::identity();
}

// Change signatures: 64-bit FNV-1a over the items as one byte stream. Only equality
// between frames matters; nothing stores them.
struct Signature {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 0x100000001b3ull;
    }
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u32(std::uint32_t v) { bytes(&v, sizeof v); }
  void u64(std::uint64_t v) { bytes(&v, sizeof v); }
  void i64(std::int64_t v) { bytes(&v, sizeof v); }
  void text(std::string_view s) {
    bytes(s.data(), s.size());
    u8(0xff);  // end marker: "ab","c" differs from "a","bc"
  }
  void entity(ecs::Entity e) {
    u32(e.index);
    u32(e.generation);
  }
  // Rounded to 0.00001 so that float noise below it does not count as a change.
  void rounded(float x) {
    // For example 0.123456 becomes 12345.6 and is hashed as 12346. NaN is hashed as 0, and values
    // beyond the 64-bit range are clamped first, because converting them to an integer would be
    // undefined.
    double v = static_cast<double>(x) * 100000.0;
    std::int64_t r = 0;
    if (std::isnan(v)) r = 0;
    else if (v >= 9223372036854775807.0) r = std::numeric_limits<std::int64_t>::max();
    else if (v <= -9223372036854775808.0) r = std::numeric_limits<std::int64_t>::min();
    else r = static_cast<std::int64_t>(std::round(v));
    i64(r);
  }
  void matrix(const Mat4& m) {
    for (float f : m.m) rounded(f);
  }
};

void push_vertex(RigMesh& mesh, const render::ModelVertex& v) { mesh.vertices->push_back(v); }

void finish_bounds(RigMesh& mesh) {
  // Starts inverted so that the first vertex replaces both ends. A mesh without vertices keeps min
  // above max, so check vertices before using the bounds.
  float big = std::numeric_limits<float>::max();
  mesh.bounds_min = {big, big, big};
  mesh.bounds_max = {-big, -big, -big};
  if (!mesh.vertices) return;
  for (const render::ModelVertex& v : *mesh.vertices)
    for (int a = 0; a < 3; ++a) {
      mesh.bounds_min[a] = std::min(mesh.bounds_min[a], v.position[a]);
      mesh.bounds_max[a] = std::max(mesh.bounds_max[a], v.position[a]);
    }
}

void append_float(std::string& out, float v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  float mag = std::fabs(v);
  bool sci = mag != 0 && (mag >= 1e16f || mag < 1e-4f);
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same float, so
  // two different finite values never give the same text.
  auto r = std::to_chars(buf, buf + sizeof buf, v, sci ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (sci) {
    // "1.5e+16" -> "1.5e16", "1e-05" -> "1e-5"
    std::size_t e = s.find('e');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    // Drops leading zeros but keeps the last digit: "05" becomes "5", and an exponent of zeros
    // alone would still leave "0".
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    s = mant + "e" + (neg ? "-" : "") + exp;
  } else if (s.find('.') == std::string::npos) {
    s += ".0";
  }
  out += s;
}

}  // namespace

// The text goes into the weights signature, so any field that affects skinning has to appear in
// it, or an edit would leave old weights in use. A capsule of radius 0.5 and length 2 gives
// "Capsule { radius: 0.5, length: 2.0 }".
std::string rig_shape_text(const gamesys::rig::RigShape& shape) {
  std::string out;
  if (auto* s = std::get_if<gamesys::rig::RigSphere>(&shape)) {
    out = "Sphere { radius: ";
    append_float(out, s->radius);
  } else if (auto* c = std::get_if<gamesys::rig::RigCapsule>(&shape)) {
    out = "Capsule { radius: ";
    append_float(out, c->radius);
    out += ", length: ";
    append_float(out, c->length);
  } else if (auto* b = std::get_if<gamesys::rig::RigBox>(&shape)) {
    out = "Box { size: Vec3(";
    append_float(out, b->size.x);
    out += ", ";
    append_float(out, b->size.y);
    out += ", ";
    append_float(out, b->size.z);
    out += ")";
  }
  out += " }";
  return out;
}

// Owners without a Model are dropped, but disabled rigs are returned with enabled set to false,
// since deform_rigs still captures their rest matrices and holds their lengths.
std::vector<RigItem> collect_rig_items(const ecs::World& world) {
  std::vector<RigItem> items;
  // Rigs are copied out first so that the storage is no longer held while the loop below looks up
  // other components.
  std::vector<std::pair<ecs::Entity, Rig>> rigs;
  if (auto storage = world.storage_ref<Rig>()) {
    auto owners = storage->dense();
    auto values = storage->values();
    for (std::size_t i = 0; i < owners.size() && i < values.size(); ++i) rigs.emplace_back(owners[i], values[i]);
  }
  for (auto& [owner, rig] : rigs) {
    std::optional<gamesys::Model> model;
    if (auto m = world.get<gamesys::Model>(owner)) model = *m;
    if (!model) continue;
    bool enabled = rig.enabled && scene::is_active_in_hierarchy(world, owner) &&
                   !gamesys::feature_disabled(world, owner, "Rig");
    items.push_back(RigItem{owner, std::move(rig), std::move(*model), enabled});
  }
  return items;
}

// Rescales each volume's offset from its parent to the length it had at rest, keeping the current
// direction. It writes local translations only and does not refresh global matrices, so the caller
// has to propagate transforms when this returns true.
bool constrain_volume_lengths(ecs::World& world, ecs::Entity owner, std::span<const ecs::Entity> volumes) {
  Mat4 owner_inverse = inverse_or_identity(global_or_identity(world, owner));
  bool changed = false;
  for (ecs::Entity v : volumes) {
    std::optional<scene::Transform> local;
    if (auto t = world.get<scene::Transform>(v)) local = *t;
    if (!local) continue;
    std::optional<ecs::Entity> parent = scene::world_get_parent(world, v);
    if (!parent) continue;
    std::optional<Mat4> rest, parent_rest;
    if (auto rv = world.get<RigVolume>(v)) rest = rv->rest;
    if (auto rv = world.get<RigVolume>(*parent)) parent_rest = rv->rest;
    // Both ends need a rest matrix to define a length. A volume whose parent is not a volume, such
    // as a plain grouping entity, therefore moves freely.
    if (!rest || !parent_rest) continue;

    Vec3 offset = translation_of(*rest) - translation_of(*parent_rest);
    if (!is_finite(offset)) continue;
    // Maps the parent's space to the owner's, where the rest matrices are also expressed. Lengths
    // are compared there, so moving or scaling the owner does not count as stretching a bone.
    Mat4 p = owner_inverse * global_or_identity(world, *parent);
    Vec3 cur = transform_vector(p, local->translation);
    float l = length(offset), c = length(cur);
    // The tolerance is one float epsilon relative to the rest length. Without it, rounding could
    // trigger a write and a propagation in every frame.
    if (std::fabs(c - l) <= l * 1.1920929e-7f) continue;
    // With a rest length of 2 and a current length of 3 the offset is scaled by 2/3. A zero or
    // non-finite length has no usable direction, so the rest offset itself is taken.
    Vec3 wanted = (c == 0 || !std::isfinite(c)) ? offset : cur * (l / c);
    if (wanted == cur) continue;
    Vec3 t = transform_vector(inverse_or_identity(p), wanted);
    if (!is_finite(t)) continue;
    if (t == local->translation) continue;
    world.insert(v, scene::Transform{t, local->rotation, local->scale});
    changed = true;
  }
  return changed;
}

// Gives one colour per vertex. With a selection it shows that volume's share as a blend from dark
// blue to orange; without one it mixes palette colours by weight. The selection is a position in
// the volume list the weights were computed from, not an entity.
std::vector<Vec3> weight_colors(std::span<const VertexWeights> weights, std::optional<std::size_t> selected) {
  static constexpr Vec3 kPalette[8] = {{0.36f, 0.86f, 0.78f}, {0.98f, 0.66f, 0.25f}, {0.62f, 0.52f, 0.98f},
                                       {0.98f, 0.42f, 0.55f}, {0.45f, 0.72f, 0.98f}, {0.72f, 0.92f, 0.38f},
                                       {0.98f, 0.85f, 0.35f}, {0.85f, 0.55f, 0.95f}};
  std::vector<Vec3> out;
  out.reserve(weights.size());
  for (const VertexWeights& w : weights) {
    if (selected) {
      float h = 0;
      for (const WeightSlot& s : w.slots)
        if (s.index == *selected) h += s.weight;
      // The exponent lifts middling weights so they stand out: a share of 0.5 blends at about
      // 0.57, while 0 and 1 stay put.
      float e = std::pow(h, 0.8f);
      out.push_back(Vec3{0.16f, 0.18f, 0.32f} * (1 - e) + Vec3{1.0f, 0.55f, 0.18f} * e);
    } else {
      Vec3 c{};
      // The palette repeats after eight entries, so volumes 0 and 8 share a colour.
      for (const WeightSlot& s : w.slots) c += kPalette[s.index % 8] * s.weight;
      out.push_back(c);
    }
  }
  return out;
}

// Expands indexed geometry into a flat vertex list, one entry per index, with a range per part.
// Skinning then works on plain vertices and the ranges can be used without an index list. A mesh
// that cannot be built comes back without vertices but with its bounds initialised.
RigMesh make_rig_mesh(const gamesys::Model& model, const resource::Resources* resources) {
  RigMesh mesh;
  if (!model.mesh_asset.empty()) {
    if (!resources) {
      finish_bounds(mesh);
      return mesh;
    }
    Result<render::LoadedModel> loaded = render::load_model_file(*resources, model.mesh_asset);
    if (!loaded) {
      log::get("zub_rigg")->warn("rig: {}", loaded.error().chain());
      finish_bounds(mesh);
      return mesh;
    }
    const render::LoadedModel& m = *loaded;
    if (m.frames.empty()) {
      finish_bounds(mesh);
      return mesh;
    }
    std::uint64_t rest = (m.asset && m.asset->rest) ? *m.asset->rest : 0;
    // A missing rest frame means frame 0, and one past the end falls back to the last: 12 with 10
    // frames gives 9. The empty check above keeps size() - 1 from wrapping around.
    std::size_t frame = static_cast<std::size_t>(std::min<std::uint64_t>(rest, m.frames.size() - 1));
    mesh.vertices.emplace();
    for (const FramePart& part : m.frames[frame]) {
      std::uint32_t first = static_cast<std::uint32_t>(mesh.vertices->size());
      // The loader keeps ranges and indices inside their lists; stay inside all the same.
      std::size_t begin = std::min<std::size_t>(part.first, m.indices.size());
      std::size_t end = std::min<std::size_t>(begin + part.count, m.indices.size());
      for (std::size_t i = begin; i < end; ++i)
        if (m.indices[i] < m.vertices.size()) push_vertex(mesh, m.vertices[m.indices[i]]);
      // The count is taken from what was really added, not from part.count, because skipped
      // indices would otherwise shift the range into the next part.
      mesh.ranges.push_back(FramePart{part.slot, first, static_cast<std::uint32_t>(mesh.vertices->size()) - first});
    }
  } else {
    render::ShapeMesh shape = render::shape_mesh(model.mesh);
    mesh.vertices.emplace();
    mesh.vertices->reserve(shape.indices.size());
    for (std::uint32_t i : shape.indices)
      if (i < shape.vertices.size()) push_vertex(mesh, shape.vertices[i]);
    mesh.ranges.push_back(FramePart{0, 0, static_cast<std::uint32_t>(mesh.vertices->size())});
  }
  // An empty list becomes no list at all, so callers have a single test for nothing to deform.
  if (mesh.vertices && mesh.vertices->empty()) mesh.vertices.reset();
  finish_bounds(mesh);
  return mesh;
}

// The runtime is taken out of the world for the whole pass, so helpers can change the world while
// references into the caches stay in use. Each rig goes through rest capture, length correction,
// weights and pose in that order, as every step reads what the one before it wrote.
void deform_rigs(ecs::World& world) {
  auto runtime_slot = world.take_resource<RigRuntime>();
  if (!runtime_slot) return;
  RigRuntime& runtime = *runtime_slot;

  RigPreview preview;
  if (auto p = world.get_resource<RigPreview>()) preview = *p;
  std::optional<resource::Resources> resources;
  if (auto r = world.get_resource<resource::Resources>()) resources = *r;

  std::vector<RigItem> items = collect_rig_items(world);

  // Taken after RigRuntime; the guards put it back first, then RigRuntime.
  if (!world.has_resource<render::draw::Deformed>()) world.insert_resource(render::draw::Deformed{});
  auto deformed_slot = world.take_resource<render::draw::Deformed>();
  render::draw::Deformed& deformed = *deformed_slot;

  auto enabled_owner = [&](ecs::Entity e) {
    return std::any_of(items.begin(), items.end(), [&](const RigItem& i) { return i.enabled && i.owner == e; });
  };
  // This has to run before the bindings are erased: runtime.rigs tells which deformed meshes came
  // from a rig. In the other order the meshes of disabled rigs would no longer be recognised and
  // would stay behind.
  std::erase_if(deformed.meshes, [&](const auto& entry) {
    return runtime.rigs.contains(entry.first) && !enabled_owner(entry.first);
  });
  std::erase_if(runtime.rigs, [&](const auto& entry) { return !enabled_owner(entry.first); });

  for (const RigItem& item : items) {
    ecs::Entity owner = item.owner;
    std::vector<ecs::Entity> volumes = rig_volume_entities(world, owner);
    bool previewed = preview.owner && *preview.owner == owner;

    // Rest capture: a volume seen for the first time binds where it stands.
    Mat4 owner_inverse = inverse_or_identity(global_or_identity(world, owner));
    for (ecs::Entity v : volumes) {
      bool missing = false;
      if (auto rv = world.get<RigVolume>(v)) missing = !rv->rest;
      if (!missing) continue;
      // Rest is stored relative to the owner, so moving the whole character later does not read as
      // a change of pose.
      Mat4 rest = owner_inverse * global_or_identity(world, v);
      if (auto rv = world.get_mut<RigVolume>(v)) rv->rest = rest;
    }

    // Lengths are left alone while the previewed rig is in fit mode. Otherwise the new local
    // translations are propagated at once, because the skin records below depend on the global
    // matrices.
    if (!(previewed && preview.fit_mode) && constrain_volume_lengths(world, owner, volumes))
      scene::propagate_transforms(world);

    if (!item.enabled) continue;

    std::string key = mesh_key(item.model);
    auto mesh_it = runtime.meshes.find(key);
    // A mesh without vertices is cached too, so a model that failed to load is not read again, nor
    // its warning logged again, while the entry stays.
    if (mesh_it == runtime.meshes.end())
      mesh_it = runtime.meshes.emplace(key, make_rig_mesh(item.model, resources ? &*resources : nullptr)).first;
    const RigMesh& mesh = mesh_it->second;
    if (!mesh.vertices) continue;

    std::vector<SkinVolume> skin_volumes;
    std::vector<VolumeRest> rests;
    skin_volumes.reserve(volumes.size());
    rests.reserve(volumes.size());
    // Covers the mesh key and, for each volume in order, its identity, shape, influence, falloff
    // and rest matrix. Order matters because weight slots refer to volumes by position.
    Signature weights_sig;
    weights_sig.text(key);
    for (ecs::Entity v : volumes) {
      SkinVolume sv;
      if (auto rv = world.get<RigVolume>(v)) {
        sv.shape = rv->shape;
        sv.influence = rv->influence;
        sv.falloff = rv->falloff;
        if (rv->rest) sv.rest = *rv->rest;
      }
      weights_sig.entity(v);
      weights_sig.text(rig_shape_text(sv.shape));
      weights_sig.rounded(sv.influence);
      weights_sig.rounded(sv.falloff);
      weights_sig.matrix(sv.rest);
      rests.push_back(VolumeRest{v, sv.rest});
      skin_volumes.push_back(std::move(sv));
    }

    std::vector<SkinRecord> records = skin_records(world, owner, rests);
    Signature pose_sig;
    // Seeding with the weights signature means that a change of weights also changes the pose
    // signature and forces a rebuild. The preview flags are mixed in because they alter the vertex
    // colours without moving anything.
    pose_sig.u64(weights_sig.h);
    pose_sig.u8(item.rig.preserve_volume ? 1 : 0);
    for (const SkinRecord& r : records) pose_sig.matrix(r.matrix);
    bool colored = previewed && preview.show_weights;
    pose_sig.u8(colored ? 1 : 0);
    bool selected = previewed && preview.selected_volume.has_value();
    pose_sig.u64(selected ? 1 : 0);
    if (selected) pose_sig.entity(*preview.selected_volume);

    auto binding_it = runtime.rigs.find(owner);
    if (binding_it == runtime.rigs.end() || binding_it->second.weights_signature != weights_sig.h ||
        binding_it->second.mesh_key != key) {
      // The pose signature starts at 0 and is filled in below once the mesh is known to need a
      // rebuild.
      RigBinding binding{key, compute_vertex_weights(*mesh.vertices, skin_volumes), weights_sig.h, 0};
      binding_it = runtime.rigs.insert_or_assign(owner, std::move(binding)).first;
    }
    RigBinding& binding = binding_it->second;
    // The signature alone is not enough: if the deformed mesh was removed from the resource, it
    // has to be produced again even for an unchanged pose.
    if (binding.pose_signature == pose_sig.h && deformed.meshes.contains(owner)) continue;
    binding.pose_signature = pose_sig.h;

    render::draw::DeformedMesh out;
    // Without volumes there is nothing to follow, so the source vertices are passed on as they
    // are.
    out.vertices = volumes.empty() ? *mesh.vertices
                                   : deform_vertices(*mesh.vertices, binding.weights, records, item.rig.preserve_volume);
    out.parts = mesh.ranges;
    if (colored) {
      std::optional<std::size_t> sel;
      if (preview.selected_volume) {
        auto found = std::find(volumes.begin(), volumes.end(), *preview.selected_volume);
        // A selected entity that is not a volume of this rig leaves sel empty, and the colours
        // fall back to the palette mix.
        if (found != volumes.end()) sel = static_cast<std::size_t>(found - volumes.begin());
      }
      out.colors = weight_colors(binding.weights, sel);
    }
    // One counter serves all rigs and rises with each rebuild, so a replaced mesh carries a
    // different revision from the one before it.
    out.revision = ++runtime.mesh_version;
    deformed.meshes.insert_or_assign(owner, std::move(out));
  }

  deformed_slot.restore();
  runtime_slot.restore();
}

}  // namespace zub::rigg
