/*
 * Keeps a bounded world of 16-cell chunks loaded and meshed around a viewer. update_streaming is
 * the regular path: it takes in finished chunks, requests missing ones nearest first, evicts
 * distant ones and meshes what is dirty. Detached workers only generate blocks and share just the
 * two channels, a mutex and the constant plan; the chunk map, edit log and flags belong to the
 * calling thread and have no lock. Edits go through set_block into edit_log, and insert_chunk
 * replays them, so they outlive eviction. A chunk entry with null blocks is entirely Vacuum,
 * whereas a missing entry within the bounds is unknown.
 */
#include "zub/voxel/world.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/voxel/noise.hpp"

namespace zub::voxel {

namespace {

// Together with local16 this splits a coordinate so that 16 * chunk + local gives it back: -1
// becomes chunk -1, local 15, where plain division would give chunk 0.
std::int32_t floor_div16(std::int32_t v) { return v >> 4; }  // arithmetic shift: Euclidean for 16
std::int32_t local16(std::int32_t v) { return v & 15; }

// Both bounds are inclusive chunk coordinates.
bool inside_bounds(const VoxelWorld& vw, ChunkCoord c) {
  for (int i = 0; i < 3; ++i)
    if (c[i] < vw.bounds_min[i] || c[i] > vw.bounds_max[i]) return false;
  return true;
}

// Works in 64 bits, since squared differences of far-apart chunks would overflow 32.
std::int64_t dist_sq(ChunkCoord a, ChunkCoord b) {
  std::int64_t s = 0;
  for (int i = 0; i < 3; ++i) {
    std::int64_t d = std::int64_t(a[i]) - b[i];
    s += d * d;
  }
  return s;
}

ChunkCoord chunk_of_point(Vec3 p) {
  return {floor_to_i32(p.x / 16.0f), floor_to_i32(p.y / 16.0f), floor_to_i32(p.z / 16.0f)};
}

// The mesh is stored by entity outside the entity itself, so it must be erased too or it would
// stay behind.
void drop_entity(ecs::World& store, Entity e) {
  if (auto d = store.get_resource_mut<render::draw::Deformed>()) d->meshes.erase(e);
  scene::despawn_recursive(store, e);
}

// The shared pointers are taken by value: the thread is detached, and its copies keep the
// channels, mutex and plan alive after the VoxelWorld is gone.
void worker_loop(std::shared_ptr<std::mutex> job_lock, std::shared_ptr<Channel<ChunkCoord>> jobs,
                 std::shared_ptr<Channel<ChunkResult>> results, std::shared_ptr<const WorldPlan> plan) {
  for (;;) {
    std::optional<ChunkCoord> job;
    {
      // The lock covers only the wait for a job. One idle worker blocks in receive() and the rest
      // queue on the mutex, while generation runs in parallel outside it.
      std::lock_guard lock(*job_lock);
      job = jobs->receive();
    }
    if (!job) return;
    if (!results->send(ChunkResult{*job, generate_chunk(*plan, *job)})) return;
  }
}

}  // namespace

ChunkCoord chunk_of(BlockPos b) { return {floor_div16(b[0]), floor_div16(b[1]), floor_div16(b[2])}; }

// Does not wait for the workers. The null checks cover a moved-from world, whose pointers are
// empty.
VoxelWorld::~VoxelWorld() {
  // The job side closes first: idle workers wake and end, busy ones end at their next send.
  if (jobs) jobs->close_senders();
  if (results) results->close_receiver();
}

// Computes the chunk bounds from the plan and starts the workers; no chunk is requested until
// update_streaming runs. A worker_count of 0 picks a number from the machine.
VoxelWorld start_voxel_world(std::shared_ptr<const WorldPlan> plan, std::int32_t view_distance, Entity root,
                             unsigned worker_count) {
  VoxelWorld vw;
  vw.plan = plan;
  vw.view_distance = view_distance;
  vw.root = root;
  const float h = plan->haven_radius, d = plan->core_depth;
  // Starts from a box around the haven and grows to take in every asteroid with a margin of 1.4
  // times its radius.
  Vec3 lo{-1.3f * h, -8.0f - d, -1.3f * h}, hi{1.3f * h, 32.0f, 1.3f * h};
  for (const Asteroid& a : plan->asteroids) {
    float r = 1.4f * a.radius;
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], a.center[i] - r);
      hi[i] = std::max(hi[i], a.center[i] + r);
    }
  }
  for (int i = 0; i < 3; ++i) {
    // Rounding both ends down gives inclusive chunk coordinates: a top of 32 becomes chunk 2,
    // which covers 32 to 47.
    vw.bounds_min[i] = floor_to_i32(lo[i] / 16.0f);
    vw.bounds_max[i] = floor_to_i32(hi[i] / 16.0f);
  }
  unsigned count = worker_count;
  if (count == 0) {
    unsigned cpus = std::thread::hardware_concurrency();
    // Leaves one processor free and stops at six workers: 4 processors give 3, 16 give 6, and an
    // unknown count gives 2.
    count = cpus == 0 ? 2 : std::clamp(cpus > 1 ? cpus - 1 : 1u, 1u, 6u);
  }
  vw.jobs = std::make_shared<Channel<ChunkCoord>>();
  vw.results = std::make_shared<Channel<ChunkResult>>();
  // Three jobs per worker keep them supplied while the queue stays short enough to follow a moving
  // viewer.
  vw.in_flight_limit = 3u * count;
  auto job_lock = std::make_shared<std::mutex>();
  for (unsigned i = 0; i < count; ++i) {
    try {
      std::thread t(worker_loop, job_lock, vw.jobs, vw.results, plan);
      std::string name = fmt::format("zub-voxel-{}", i);
      pthread_setname_np(t.native_handle(), name.c_str());
      t.detach();
    } catch (const std::exception& e) {
      // A thread that cannot start is logged, and the loop goes on to the next.
      log::get("zub_voxel::world")->warn("voxel worker {}: {}", i, e.what());
    }
  }
  return vw;
}

void insert_chunk(VoxelWorld& vw, ChunkCoord chunk, std::unique_ptr<ChunkBlocks> blocks) {
  // The present entry wins, so a late worker result cannot overwrite a chunk that was preloaded
  // and perhaps edited.
  if (vw.chunks.contains(chunk)) return;
  // Replays logged edits over the generated blocks. An empty chunk gets storage only if one of
  // them falls inside it.
  for (const auto& [pos, kind] : vw.edit_log) {
    if (chunk_of(pos) != chunk) continue;
    if (!blocks) {
      blocks = std::make_unique<ChunkBlocks>();
      blocks->fill(block::Vacuum);
    }
    (*blocks)[chunk_index(local16(pos[0]), local16(pos[1]), local16(pos[2]))] = kind;
  }
  ChunkEntry entry;
  entry.dirty = blocks != nullptr;
  entry.blocks = std::move(blocks);
  vw.chunks.emplace(chunk, std::move(entry));
  // Meshes of the surrounding chunks read a one-cell border from this one, so those with blocks
  // must be rebuilt.
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = vw.chunks.find({chunk[0] + dx, chunk[1] + dy, chunk[2] + dz});
        if (it != vw.chunks.end() && it->second.blocks) it->second.dirty = true;
      }
}

// The first value tells whether the cell is known, the second its kind. Outside the bounds is
// known Vacuum; a missing chunk inside them is unknown and also reports Vacuum, so callers must
// test the first value.
std::pair<bool, BlockKind> block_at(const VoxelWorld& vw, BlockPos b) {
  ChunkCoord c = chunk_of(b);
  auto it = vw.chunks.find(c);
  if (it == vw.chunks.end()) return {!inside_bounds(vw, c), block::Vacuum};
  if (!it->second.blocks) return {true, block::Vacuum};
  return {true, (*it->second.blocks)[chunk_index(local16(b[0]), local16(b[1]), local16(b[2]))]};
}

// Returns false without logging anything if the chunk is not loaded.
bool set_block(VoxelWorld& vw, BlockPos b, BlockKind kind) {
  ChunkCoord c = chunk_of(b);
  auto it = vw.chunks.find(c);
  if (it == vw.chunks.end()) return false;
  if (!it->second.blocks) {
    it->second.blocks = std::make_unique<ChunkBlocks>();
    it->second.blocks->fill(block::Vacuum);
  }
  const std::int32_t l[3] = {local16(b[0]), local16(b[1]), local16(b[2])};
  (*it->second.blocks)[chunk_index(l[0], l[1], l[2])] = kind;
  // A later edit of the same cell replaces the earlier one, so the log holds one entry per cell.
  vw.edit_log.insert_or_assign(b, kind);
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int d[3] = {dx, dy, dz};
        bool touches = true;
        // Only chunks whose border includes this cell qualify. Local (0, 5, 15) touches dx of -1
        // or 0, dy of 0 and dz of 0 or 1: four chunks, its own included.
        for (int i = 0; i < 3; ++i)
          if (!(d[i] == 0 || (d[i] == -1 && l[i] == 0) || (d[i] == 1 && l[i] == 15))) touches = false;
        if (!touches) continue;
        auto n = vw.chunks.find({c[0] + dx, c[1] + dy, c[2] + dz});
        if (n == vw.chunks.end()) continue;
        n->second.dirty = true;
        // Urgent chunks skip the mesh budget, so an edit shows without waiting behind streamed
        // terrain.
        n->second.urgent = true;
      }
  return true;
}

namespace {

// How far a ray from the origin can still meet a block: past the chunk bounds every
// block is Vacuum, so no ray needs to go beyond the bounds' farthest corner. Capped at
// 2^24, where a float distance no longer grows by one cell.
float ray_reach(const VoxelWorld& vw, Vec3 origin) {
  double far2 = 0;
  for (int i = 0; i < 3; ++i) {
    // The upper bound is inclusive, hence the +1: chunks -1 to 2 span -16 to 48.
    double lo = double(vw.bounds_min[i]) * 16, hi = (double(vw.bounds_max[i]) + 1) * 16;
    double d = std::max(std::fabs(origin[i] - lo), std::fabs(origin[i] - hi));
    far2 += d * d;
  }
  return float(std::min(std::sqrt(far2) + 1, 16777216.0));
}

}  // namespace

// Steps from cell to cell along the ray, always crossing the nearest boundary next, and returns
// the first solid cell with the face it entered by. Unknown cells are passed through, unlike in
// the player's collision test.
std::optional<RayHit> raycast_blocks(const VoxelWorld& vw, Vec3 origin, Vec3 direction, float max_distance) {
  float len = length(direction);
  float inv = 1.0f / len;
  // A zero-length direction makes inv infinite, and the negated test also catches NaN.
  if (!(std::isfinite(inv) && inv > 0) || max_distance < 0) return std::nullopt;
  // A NaN distance or a non-finite origin has no hit; an infinite distance ends at the
  // world's reach (without either the walk never ends).
  if (std::isnan(max_distance) || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return std::nullopt;
  max_distance = std::min(max_distance, ray_reach(vw, origin));
  Vec3 d = direction * inv;
  BlockPos cell{floor_to_i32(origin.x), floor_to_i32(origin.y), floor_to_i32(origin.z)};
  std::int32_t step[3];
  float t_max[3], t_delta[3];
  // t_max is the distance to the next boundary on each axis and t_delta the distance between
  // boundaries. With x = 2.25 and d.x = 0.5 they are 1.5 and 2. An axis the ray does not move
  // along gets infinity and is never chosen.
  for (int i = 0; i < 3; ++i) {
    float f = std::floor(origin[i]);
    step[i] = d[i] > 0 ? 1 : -1;
    if (d[i] > 0) t_max[i] = (f + 1 - origin[i]) / d[i];
    else if (d[i] < 0) t_max[i] = (origin[i] - f) / -d[i];
    else t_max[i] = std::numeric_limits<float>::infinity();
    t_delta[i] = 1.0f / std::fabs(d[i]);
  }
  std::array<std::int32_t, 3> normal{0, 0, 0};
  for (;;) {
    auto [known, kind] = block_at(vw, cell);
    // The starting cell is tested before any step, so a ray that begins inside a block reports a
    // zero normal.
    if (known && kind != block::Vacuum) return RayHit{cell, normal};
    int axis = (t_max[0] < t_max[1] && t_max[0] < t_max[2]) ? 0 : (t_max[2] <= t_max[1] ? 2 : 1);
    float t = t_max[axis];
    cell[axis] += step[axis];
    normal = {0, 0, 0};
    // Points back to the side the ray came from: a step of +1 gives a normal of -1.
    normal[axis] = -step[axis];
    t_max[axis] += t_delta[axis];
    // `t` is where the ray enters the new cell, so a cell beyond the limit is left untested.
    if (t > max_distance) return std::nullopt;
  }
}

// Every neighbour must be loaded or outside the bounds. Otherwise the border would read as Vacuum
// and the mesh would be built against gaps. Chunks at the edge of the loaded area therefore stay
// dirty.
bool chunk_ready_to_mesh(const VoxelWorld& vw, ChunkCoord c) {
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        ChunkCoord n{c[0] + dx, c[1] + dy, c[2] + dz};
        if (!vw.chunks.contains(n) && inside_bounds(vw, n)) return false;
      }
  return true;
}

// Copies the chunk plus a one-cell border, local -1 to 16 on each axis. The initial fill stands
// for neighbours that are absent or have no blocks.
void padded_blocks(const VoxelWorld& vw, ChunkCoord c, PaddedBlocks& out) {
  out.fill(block::Vacuum);
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        auto it = vw.chunks.find({c[0] + dx, c[1] + dy, c[2] + dz});
        if (it == vw.chunks.end() || !it->second.blocks) continue;
        const ChunkBlocks& b = *it->second.blocks;
        // Local range of this chunk's padded array that the neighbour covers.
        auto range = [](int d, int& lo, int& hi) {
          // A neighbour contributes one layer: for d = 1 only 16, read from its local 0; for d =
          // -1 only -1, read from its local 15.
          lo = d < 0 ? -1 : (d == 0 ? 0 : 16);
          hi = d < 0 ? -1 : (d == 0 ? 15 : 16);
        };
        int x0, x1, y0, y1, z0, z1;
        range(dx, x0, x1);
        range(dy, y0, y1);
        range(dz, z0, z1);
        for (int y = y0; y <= y1; ++y)
          for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
              out[padded_index(x, y, z)] = b[chunk_index(x - dx * 16, y - dy * 16, z - dz * 16)];
      }
}

// Rebuilds dirty chunks, urgent ones first and then by distance. Those left out by the budget keep
// their flag for a later call.
void mesh_dirty_chunks(VoxelWorld& vw, ecs::World& store, Vec3 viewer, std::size_t max_count, double budget_ms) {
  struct Candidate {
    bool not_urgent;
    float distance;
    ChunkCoord chunk;
  };
  std::vector<Candidate> candidates;
  for (const auto& [c, entry] : vw.chunks) {
    if (!entry.dirty || !chunk_ready_to_mesh(vw, c)) continue;
    Vec3 centre{float(c[0]) + 0.5f, float(c[1]) + 0.5f, float(c[2]) + 0.5f};
    Vec3 d = centre - viewer / 16.0f;
    candidates.push_back({!entry.urgent, dot(d, d), c});
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.not_urgent != b.not_urgent) return !a.not_urgent;
    // strong_order is a total order even with NaN, which the sort needs from its comparison.
    return std::strong_order(a.distance, b.distance) < 0;
  });
  auto start = std::chrono::steady_clock::now();
  std::size_t built = 0;
  PaddedBlocks padded;
  ChunkMesh mesh;
  for (const Candidate& cand : candidates) {
    double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Urgent candidates come first and ignore both limits, so at the first one over budget all
    // that follow are non-urgent too and the loop can end.
    if (cand.not_urgent && (built >= max_count || elapsed > budget_ms)) break;
    ChunkEntry& entry = vw.chunks.at(cand.chunk);
    mesh.vertices.clear();
    mesh.colors.clear();
    if (entry.blocks) {
      padded_blocks(vw, cand.chunk, padded);
      mesh_chunk(padded, {cand.chunk[0] * 16, cand.chunk[1] * 16, cand.chunk[2] * 16}, mesh);
    }
    ++built;
    ++vw.mesh_revision;
    // Cleared before the empty case below, so a chunk without faces is not rebuilt on every call.
    entry.dirty = entry.urgent = false;
    if (mesh.vertices.empty()) {
      if (entry.entity) drop_entity(store, *entry.entity);
      entry.entity.reset();
      continue;
    }
    // A rebuilt chunk keeps its entity and only gets a new mesh.
    if (!entry.entity) {
      scene::Transform t;
      t.translation = {float(cand.chunk[0] * 16), float(cand.chunk[1] * 16), float(cand.chunk[2] * 16)};
      Entity e = scene::spawn_with_transform(
          store, fmt::format("Chunk {} {} {}", cand.chunk[0], cand.chunk[1], cand.chunk[2]), t);
      gamesys::Model model;
      model.color = {1, 1, 1, 1};
      store.insert(e, model);
      if (store.is_alive(vw.root)) scene::set_parent(store, e, vw.root, scene::append_position);
      entry.entity = e;
    }
    render::draw::DeformedMesh dm;
    dm.vertices.resize(mesh.vertices.size());
    static_assert(sizeof(render::ModelVertex) == sizeof(ChunkVertex));
    // The raw copy relies on both vertex types having the same layout; the assertion stops the
    // build if their sizes differ.
    std::memcpy(dm.vertices.data(), mesh.vertices.data(), mesh.vertices.size() * sizeof(ChunkVertex));
    dm.parts.push_back({0, 0, static_cast<std::uint32_t>(mesh.vertices.size())});
    dm.colors = mesh.colors;
    // mesh_revision grows with every build, so a replaced mesh always carries a new number.
    dm.revision = vw.mesh_revision;
    if (!store.has_resource<render::draw::Deformed>()) store.insert_resource(render::draw::Deformed{});
    store.resource_mut<render::draw::Deformed>()->meshes.insert_or_assign(*entry.entity, std::move(dm));
  }
}

void update_streaming(VoxelWorld& vw, ecs::World& store, Vec3 viewer) {
  std::vector<ChunkResult> arrived = vw.results ? vw.results->drain() : std::vector<ChunkResult>{};
  // The count is unsigned, so it is held at 0 instead of wrapping.
  vw.in_flight = arrived.size() > vw.in_flight ? 0 : vw.in_flight - arrived.size();
  for (ChunkResult& r : arrived) {
    vw.pending.erase(r.chunk);
    insert_chunk(vw, r.chunk, std::move(r.blocks));
  }
  ChunkCoord centre = chunk_of_point(viewer);
  const std::int32_t v = vw.view_distance;
  // The sorted list is rebuilt only when the viewer enters another chunk; in between, the loop
  // below walks the same one.
  if (!vw.request_centre || *vw.request_centre != centre) {
    vw.request_list.clear();
    for (int dz = -v; dz <= v; ++dz)
      for (int dy = -v; dy <= v; ++dy)
        for (int dx = -v; dx <= v; ++dx) {
          // Trims the cube to a sphere: with v = 2, offset (2, 0, 0) stays and (2, 1, 0) goes.
          if (dx * dx + dy * dy + dz * dz > v * v) continue;
          ChunkCoord c{centre[0] + dx, centre[1] + dy, centre[2] + dz};
          if (inside_bounds(vw, c)) vw.request_list.push_back(c);
        }
    std::stable_sort(vw.request_list.begin(), vw.request_list.end(),
                     [&](ChunkCoord a, ChunkCoord b) { return dist_sq(a, centre) < dist_sq(b, centre); });
    vw.request_centre = centre;
  }
  for (ChunkCoord c : vw.request_list) {
    if (vw.chunks.contains(c) || vw.pending.contains(c)) continue;
    if (chunk_may_hold(*vw.plan, c)) {
      // Goes on instead of stopping, because chunks further down the list that need no job can
      // still be inserted.
      if (vw.in_flight >= vw.in_flight_limit) continue;
      if (!vw.jobs->send(c)) continue;
      ++vw.in_flight;
      vw.pending.insert(c);
    } else {
      // Nothing to generate, so the empty entry is made at once. It is still needed, as neighbours
      // wait for it before meshing.
      insert_chunk(vw, c, nullptr);
    }
  }
  // Eviction begins two chunks beyond the loading radius, so moving back and forth over a chunk
  // boundary does not reload the rim. With v = 8, chunks load up to 8 and go beyond 10.
  const std::int64_t keep = std::int64_t(v + 2) * (v + 2);
  for (auto it = vw.chunks.begin(); it != vw.chunks.end();) {
    if (dist_sq(it->first, centre) > keep) {
      if (it->second.entity) drop_entity(store, *it->second.entity);
      it = vw.chunks.erase(it);
    } else {
      ++it;
    }
  }
  mesh_dirty_chunks(vw, store, viewer, 10, 5.0);
}

// Generates on the calling thread and returns with the area meshed. A worker result for the same
// chunk may still arrive later and is ignored by insert_chunk.
void preload_around(VoxelWorld& vw, ecs::World& store, Vec3 point, std::int32_t radius) {
  ChunkCoord c = chunk_of_point(point);
  // One extra layer, because chunks within `radius` can be meshed only when their neighbours
  // exist.
  const int r = radius + 1;
  for (int dz = -r; dz <= r; ++dz)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        ChunkCoord n{c[0] + dx, c[1] + dy, c[2] + dz};
        if (vw.chunks.contains(n) || !inside_bounds(vw, n)) continue;
        insert_chunk(vw, n, generate_chunk(*vw.plan, n));
      }
  mesh_dirty_chunks(vw, store, point, std::numeric_limits<std::size_t>::max(),
                    std::numeric_limits<double>::infinity());
}

// Despawns all chunk entities and empties the map. The edit log stays, so chunks loaded again
// afterwards get their edits back.
void release_chunks(VoxelWorld& vw, ecs::World& store) {
  auto chunks = std::move(vw.chunks);
  vw.chunks.clear();
  for (auto& [c, entry] : chunks)
    if (entry.entity) drop_entity(store, *entry.entity);
}

}  // namespace zub::voxel
