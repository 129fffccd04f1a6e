#pragma once
// The chunk world around the viewer: generation on worker threads named
// "zub-voxel-N", edits that outlive unloading, the per-frame mesh pass, one scene
// entity per non-empty chunk with its mesh in Deformed, block queries and ray casts.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/voxel/generate.hpp"

namespace zub::voxel {

using ecs::Entity;
using BlockPos = std::array<std::int32_t, 3>;

// Where the world's local frame sits in the scene.
struct VoxelOrigin {
  static constexpr std::string_view type_name = "zub_voxel::VoxelOrigin";
  Vec3 value;
};

struct ChunkEntry {
  std::unique_ptr<ChunkBlocks> blocks;  // none: all Vacuum
  std::optional<Entity> entity;
  bool dirty = false;
  bool urgent = false;
};

struct ChunkResult {
  ChunkCoord chunk;
  std::unique_ptr<ChunkBlocks> blocks;
};

// An unbounded channel; closing either side makes the other side's calls fail.
template <class T>
struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  bool senders_closed = false;
  bool receiver_closed = false;

  bool send(T v) {
    std::lock_guard lock(mutex);
    if (receiver_closed) return false;
    items.push_back(std::move(v));
    ready.notify_one();
    return true;
  }
  // Blocks; none once the senders closed and nothing is left.
  std::optional<T> receive() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !items.empty() || senders_closed; });
    if (items.empty()) return std::nullopt;
    T v = std::move(items.front());
    items.pop_front();
    return v;
  }
  std::vector<T> drain() {
    std::lock_guard lock(mutex);
    std::vector<T> out;
    while (!items.empty()) {
      out.push_back(std::move(items.front()));
      items.pop_front();
    }
    return out;
  }
  void close_senders() {
    std::lock_guard lock(mutex);
    senders_closed = true;
    ready.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex);
    receiver_closed = true;
  }
};

struct RayHit {
  BlockPos cell;
  std::array<std::int32_t, 3> normal;
};

class VoxelWorld {
 public:
  VoxelWorld() = default;
  VoxelWorld(VoxelWorld&&) = default;
  VoxelWorld& operator=(VoxelWorld&&) = default;
  ~VoxelWorld();

  std::shared_ptr<Channel<ChunkResult>> results;
  std::shared_ptr<Channel<ChunkCoord>> jobs;
  std::uint64_t in_flight = 0;
  std::uint64_t in_flight_limit = 0;
  std::vector<ChunkCoord> request_list;
  std::optional<ChunkCoord> request_centre;
  std::shared_ptr<const WorldPlan> plan;
  std::map<ChunkCoord, ChunkEntry> chunks;
  std::map<BlockPos, BlockKind> edit_log;
  std::set<ChunkCoord> pending;
  ChunkCoord bounds_min{}, bounds_max{};
  std::uint64_t mesh_revision = 0;
  Entity root;
  std::int32_t view_distance = 9;
};

// worker_count 0 picks the processors minus one, 1 to 6.
VoxelWorld start_voxel_world(std::shared_ptr<const WorldPlan> plan, std::int32_t view_distance, Entity root,
                             unsigned worker_count = 0);
void update_streaming(VoxelWorld& vw, ecs::World& store, Vec3 viewer);
std::pair<bool, BlockKind> block_at(const VoxelWorld& vw, BlockPos block);
bool set_block(VoxelWorld& vw, BlockPos block, BlockKind kind);
std::optional<RayHit> raycast_blocks(const VoxelWorld& vw, Vec3 origin, Vec3 direction, float max_distance);
void preload_around(VoxelWorld& vw, ecs::World& store, Vec3 point, std::int32_t radius);
void mesh_dirty_chunks(VoxelWorld& vw, ecs::World& store, Vec3 viewer, std::size_t max_count, double budget_ms);
void release_chunks(VoxelWorld& vw, ecs::World& store);
void insert_chunk(VoxelWorld& vw, ChunkCoord chunk, std::unique_ptr<ChunkBlocks> blocks);
bool chunk_ready_to_mesh(const VoxelWorld& vw, ChunkCoord chunk);
// The 18^3 array of a chunk and the touching blocks of its loaded neighbours.
void padded_blocks(const VoxelWorld& vw, ChunkCoord chunk, PaddedBlocks& out);

ChunkCoord chunk_of(BlockPos block);

}  // namespace zub::voxel
