// The per-view recording: plan, jobs, extrusion with exact allocation, depth
// prepass, stencil counting per light sample and the mask channels.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "zub/core/log.hpp"
#include "zub/graphics/vulkan.hpp"
#include "zub/shadow/vulkan.hpp"

namespace zub::shadow {

using namespace zub::graphics;

namespace {

auto log() { return zub::log::get("zub_shadow::vulkan"); }

// One caster group as the draws see it: command_a holds the volumes without caps, command_b those
// with caps. Both commands are reserved together, even when one of them has nothing to draw.
struct VolumeSet {
  uint32_t command_a = 0, command_b = 0;
  bool has_a = false, has_b = false;
  uint32_t jobs = 0;
};

// The same sphere as the plan computes for this caster, so the extrusion length fits the far plane
// that was chosen from those spheres.
float bounds_radius(const VolumeCasterJob& c) {
  float largest = 0;
  for (int col = 0; col < 3; ++col) {
    const float* m = &c.world.m[4 * col];
    float len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    if (!std::isnan(len)) largest = std::max(largest, len);
  }
  return length(c.bounds_max - c.bounds_min) * 0.5f * largest;
}

void memory_barrier(VkCommandBuffer cmd, VkPipelineStageFlags src, VkAccessFlags src_access, VkPipelineStageFlags dst,
                    VkAccessFlags dst_access) {
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = src_access;
  barrier.dstAccessMask = dst_access;
  vkCmdPipelineBarrier(cmd, src, dst, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Binds whole buffers to bindings 0, 1, 2 and so on, in the order given, which has to match the
// layout. The set is not freed singly; it goes when the slot's pool is reset.
Result<VkDescriptorSet> allocate_storage_set(const Gfx& gfx, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                                             std::span<const VkBuffer> buffers) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = pool;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  if (VkResult e = vkAllocateDescriptorSets(gfx.device, &ai, &set); e != VK_SUCCESS)
    return std::unexpected(vk_error(e).context("shadow descriptor pool exhausted"));
  std::vector<VkDescriptorBufferInfo> infos;
  std::vector<VkWriteDescriptorSet> writes;
  // The writes point into this vector, so it must not reallocate before the update call.
  infos.reserve(buffers.size());
  for (uint32_t i = 0; i < buffers.size(); ++i) {
    infos.push_back({buffers[i], 0, VK_WHOLE_SIZE});
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.dstBinding = i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w.pBufferInfo = &infos.back();
    writes.push_back(w);
  }
  vkUpdateDescriptorSets(gfx.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
  return set;
}

// The slot's last job buffer with room for `records`, grown by powers of two.
Result<std::pair<GpuBuffer*, uint64_t>> job_space(const Gfx& gfx, ShadowFrameSlot& slot, uint64_t records) {
  // The caller has to add its records to the used count afterwards, otherwise the next view would
  // get the same room. Full buffers stay in the list because views already recorded in this frame
  // still read from them.
  if (!slot.job_buffers.empty()) {
    auto& [buffer, used] = slot.job_buffers.back();
    if ((buffer.size / sizeof(Job)) - used >= records) return std::pair{&buffer, used};
  }
  // At least 256 records and at least double the last buffer: 300 records after a buffer of 256
  // give 512, and 700 as a first request give 1024.
  uint64_t capacity = std::max<uint64_t>(records, 256);
  if (!slot.job_buffers.empty()) capacity = std::max(capacity, 2 * (slot.job_buffers.back().first.size / sizeof(Job)));
  capacity = std::bit_ceil(capacity);
  auto made = create_buffer(gfx, capacity * sizeof(Job), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Upload,
                            "shadow volume jobs");
  if (!made) return std::unexpected(made.error());
  slot.job_buffers.emplace_back(*made, 0);
  return std::pair{&slot.job_buffers.back().first, uint64_t{0}};
}

}  // namespace

// Narrows a light's rectangle to the part where receivers are drawn. An empty area is returned as
// it is, for the caller to deal with.
ScissorRect receiver_scissor(const ScissorRect& area, const std::optional<ScissorRect>& receivers) {
  if (!receivers || area.width == 0 || area.height == 0) return area;
  // In 64 bits, since an offset plus an unsigned width can exceed the 32-bit range.
  const int64_t x0 = std::max<int64_t>(area.x, receivers->x), y0 = std::max<int64_t>(area.y, receivers->y);
  const int64_t x1 = std::min<int64_t>(int64_t{area.x} + area.width, int64_t{receivers->x} + receivers->width);
  const int64_t y1 = std::min<int64_t>(int64_t{area.y} + area.height, int64_t{receivers->y} + receivers->height);
  // Without an overlap one pixel is kept, because the result is also used as a clear rectangle,
  // and Vulkan does not allow those to have zero extent.
  if (x1 <= x0 || y1 <= y0) return {area.x, area.y, 1, 1};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<uint32_t>(x1 - x0),
          static_cast<uint32_t>(y1 - y0)};
}

// Volumes may run to infinity, so a far plane would cut them open. The near distance is recovered
// from the matrix and the two depth terms are rewritten for an endless view. Orthographic matrices
// come through unchanged.
Mat4 infinite_view_proj(const Mat4& projection, const Mat4& view) {
  Mat4 p = projection;
  // P[column][row] = m[4 * column + row]
  if (p.m[2 * 4 + 3] != 0 && p.m[3 * 4 + 3] == 0 && p.m[2 * 4 + 2] != 0) {
    float near = p.m[3 * 4 + 2] / p.m[2 * 4 + 2];
    if (std::isfinite(near) && near > 0) {
      // Depth at distance d becomes 0.999999 * (1 - near / d), which stays below 1 even at
      // infinity, so the far ends of volumes are not clipped.
      p.m[3 * 4 + 2] = -near * 0.999999f;
      p.m[2 * 4 + 2] = -0.999999f;
    }
  }
  return p * view;
}

// Gives two vertices per line in world space for the Bounds and Influence kinds, and nothing for
// the others.
std::vector<DebugLineVertex> debug_line_vertices(const LightPlan& lp, std::span<const VolumeCasterJob> casters) {
  std::vector<DebugLineVertex> out;
  auto line = [&](Vec3 a, Vec3 b, Vec4 c) {
    out.push_back({a.x, a.y, a.z, 1, c.x, c.y, c.z, c.w});
    out.push_back({b.x, b.y, b.z, 1, c.x, c.y, c.z, c.w});
  };
  const gamesys::ShadowDebug kind = lp.shadow.debug;
  if (kind == gamesys::ShadowDebug::Bounds) {
    // Corner numbers use one bit per axis, so the two ends of an edge differ in a single bit.
    static constexpr int edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                         {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (uint64_t index : lp.casters) {
      if (index >= casters.size()) continue;
      const VolumeCasterJob& c = casters[index];
      Vec3 corners[8];
      for (int n = 0; n < 8; ++n)
        corners[n] = transform_point(c.world, {n & 1 ? c.bounds_max.x : c.bounds_min.x,
                                               n & 2 ? c.bounds_max.y : c.bounds_min.y,
                                               n & 4 ? c.bounds_max.z : c.bounds_min.z});
      const Vec4 color = c.animated ? Vec4{1.0f, 0.5f, 0.2f, 0.9f} : Vec4{0.3f, 1.0f, 0.6f, 0.9f};
      for (const auto& e : edges) line(corners[e[0]], corners[e[1]], color);
    }
  } else if (kind == gamesys::ShadowDebug::Influence) {
    const Vec4 color{1.0f, 0.9f, 0.35f, 0.8f};
    constexpr float tau = 6.28318530718f;
    Vec3 d = lp.direction;
    d = length(d) > 0 && is_finite(d) ? normalize(d) : Vec3{0, 0, -1};
    // A direction close to the Y axis would make the cross product nearly zero, so the X axis
    // takes over there.
    const Vec3 side = std::fabs(d.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    const Vec3 u = normalize(cross(d, side));
    const Vec3 v = cross(d, u);
    const Vec3 p = lp.position;
    const bool ranged = lp.kind != VolumeLightKind::Directional && lp.range > 0;
    if (ranged) {
      const float r = lp.range;
      const Vec3 axes[3][2] = {{{1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}};
      for (const auto& axis : axes)
        for (int i = 0; i < 48; ++i) {
          const float a0 = tau * float(i) / 48, a1 = tau * float(i + 1) / 48;
          line(p + (axis[0] * std::cos(a0) + axis[1] * std::sin(a0)) * r,
               p + (axis[0] * std::cos(a1) + axis[1] * std::sin(a1)) * r, color);
        }
      if (lp.kind == VolumeLightKind::Spot) {
        // The cone angle is the full angle in degrees: 60 / 360 * pi gives a half-angle of 0.52
        // radians. The cap at 1.5 stays just short of a right angle.
        const float half = std::min(lp.cone_angle * 3.14159265359f / 360.0f, 1.5f);
        for (int j = 0; j < 8; ++j) {
          const float a = tau * float(j) / 8;
          const Vec3 ray = d * std::cos(half) + (u * std::cos(a) + v * std::sin(a)) * std::sin(half);
          line(p, p + ray * r, color);
        }
      }
    } else {
      // A sun: a centre line and four around it, two units long.
      const Vec3 offsets[5] = {{}, u * 0.5f, u * -0.5f, v * 0.5f, v * -0.5f};
      for (const Vec3& o : offsets) line(p + o, p + o + d * 2.0f, color);
    }
  }
  return out;
}

// Records one view's shadow mask. Calls with the same frame number are taken as further views of
// one frame, and only the first resets the frame's slot. Caster groups are drawn from kept
// volumes, written to a place already known, or counted, placed and then written; the raster half
// draws them into the stencil light by light. It begins its own rendering, so it must be called
// outside one. An empty result means no light was planned.
Result<std::optional<ShadowVolumeResult>> record_shadow_volumes(
    ShadowVolumes& s, const Gfx& gfx, VkCommandBuffer cmd, const ShadowCamera& camera,
    std::span<const VolumeLight> lights, std::span<const VolumeCasterJob> casters,
    const gamesys::shadow::ShadowSettings& settings, const DepthCallback& depth) {
  // 1. Frame change.
  const uint32_t slot_index = static_cast<uint32_t>(camera.frame_number & 1);
  ShadowFrameSlot& slot = s.frame_slots[slot_index];
  if (camera.frame_number != s.last_frame_number) {
    s.last_frame_number = camera.frame_number;
    s.view_index = 0;
    ++s.frame_counter;
    // Frees all sets of the slot's last use at once, which is allowed only because the device has
    // finished with them.
    vkResetDescriptorPool(gfx.device, slot.pool, 0);
    if (slot.job_buffers.size() > 1) {
      // Only the largest job buffer is kept, so a frame that needed several settles on one big
      // enough for most of them.
      std::sort(slot.job_buffers.begin(), slot.job_buffers.end(),
                [](const auto& a, const auto& b) { return a.first.size > b.first.size; });
      for (size_t i = 1; i < slot.job_buffers.size(); ++i) destroy_buffer(gfx, slot.job_buffers[i].first);
      slot.job_buffers.resize(1);
    }
    for (auto& [buffer, used] : slot.job_buffers) used = 0;
    // This slot's frame has finished: its counted sizes are final.
    if (slot.readback && slot.readback->allocation && slot.readback->allocation->mapped) {
      const auto* words = static_cast<const uint32_t*>(slot.readback->allocation->mapped);
      const uint64_t image_words = alloc_table_bytes / 4;
      for (const auto& request : slot.readback_requests) {
        // Each view has its own copy of the table: four header words, then four words per command.
        // The vertex count is the third, so command 5 has it at word 4 + 20 + 2 = 26.
        const uint32_t* image = words + request.view * image_words;
        // These sizes let the same group go straight to the persistent pool the next time its key
        // turns up.
        s.exact_sizes[request.key] = {image[4 + 4 * request.command_a + 2], image[4 + 4 * request.command_b + 2],
                                      s.frame_counter};
      }
      uint64_t vertices = 0;
      // The buffer has room for four views, and the guards keep the index inside it.
      for (const auto& [view, command] : slot.drawn_commands)
        if (view < 4 && command < command_count) vertices += words[view * image_words + 4 + 4 * command];
      s.read_back_triangles = vertices / 3;
      uint32_t not_fitted = 0;
      // The third header word, which each view sets to zero before its compute work.
      for (uint32_t v = 0; v < std::min(slot.readback_views, 4u); ++v) not_fitted += words[v * image_words + 2];
      s.sets_not_fitted = not_fitted;
    }
    slot.drawn_commands.clear();
    slot.debug_lines_used = 0;
    slot.readback_requests.clear();
    slot.readback_views = 0;
    if (s.timestamps_supported && slot.queried) {
      uint64_t stamps[2] = {0, 0};
      // No wait flag is given, so if the stamps are not ready the call returns at once and the
      // last measured time stays.
      const VkResult got = vkGetQueryPoolResults(gfx.device, s.query_pool, 2 * slot_index, 2, sizeof(stamps), stamps,
                                                 sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
      if (got == VK_SUCCESS && stamps[1] >= stamps[0])
        s.read_back_gpu_ms = float(double(stamps[1] - stamps[0]) * gfx.timestamp_period / 1000000.0);
      slot.queried = false;
    }
  } else {
    // A further view of the same frame appends to the slot's buffers and pool, as earlier views in
    // it have yet to run on the device.
    ++s.view_index;
  }
  s.stats = ShadowVolumeStats{};
  ShadowVolumeStats& stats = s.stats;
  // These two lag behind: they come from the last finished frame of this slot, while the other
  // statistics are for this view.
  stats.triangles = s.read_back_triangles;
  stats.gpu_ms = s.read_back_gpu_ms;
  s.debug_view = ShadowDebugView{};

  // 3. Caster history, first view only.
  if (s.view_index == 0) {
    for (const VolumeCasterJob& c : casters) {
      // A new caster gets a changed frame of 0, which the plan reads as settled, so it can be
      // cached at once without waiting.
      auto [it, inserted] = s.history.caster_changes.try_emplace(c.entity, CasterChange{c.world, 0, s.frame_counter});
      if (inserted) continue;
      it->second.seen_frame = s.frame_counter;
      // Compares bits, as the group keys hash the matrix bytes: whatever changes the key also
      // counts as a move.
      if (std::memcmp(it->second.last_world.m, c.world.m, sizeof(c.world.m)) != 0) {
        it->second.last_world = c.world;
        it->second.changed_frame = s.frame_counter;
      }
    }
    // Entries not seen for over 600 frames go, so the map does not grow with entities that no
    // longer cast.
    std::erase_if(s.history.caster_changes,
                  [&](const auto& entry) { return entry.second.seen_frame + 600 < s.frame_counter; });
  }
  s.history.frame_number = s.frame_counter;

  // 4. Plan.
  std::vector<VolumeCaster> plan_casters;
  // Same order as the jobs, so the caster indices in the plan also index the job span.
  plan_casters.reserve(casters.size());
  for (const VolumeCasterJob& c : casters)
    plan_casters.push_back({c.world, c.entity, {c.mesh_key, c.geometry_key}, c.bounds_min, c.bounds_max,
                            c.triangle_count, c.edge_count, c.layers, c.closed, c.double_sided, c.animated});
  ShadowView view;
  view.view_projection = camera.projection * camera.view;
  view.camera_position = camera.position;
  const Mat4& p = camera.projection;
  // A perspective matrix takes w from the view depth and has no constant part in it; anything else
  // is handled as orthographic.
  const bool orthographic = p.m[2 * 4 + 3] == 0 || p.m[3 * 4 + 3] != 0;
  // With depth from 0 to 1 the matrix term is one over the depth range, so this is twice that
  // range: a term of -0.01 gives 200. The floor keeps a zero term from dividing by zero.
  view.orthographic_length = orthographic ? 2.0f / std::max(std::fabs(p.m[2 * 4 + 2]), 1e-6f) : 0.0f;
  view.width = camera.width;
  view.height = camera.height;
  view.perspective = !orthographic;
  // Volumes shown by a debug view keep their whole length.
  bool a_light_debugs = false;
  for (const VolumeLight& l : lights) a_light_debugs |= l.shadow.debug != gamesys::ShadowDebug::Off;
  // The receiver box is what allows volumes to be shortened, so withholding it leaves them whole.
  if (!a_light_debugs) view.receivers = camera.receiver_box;
  ShadowPlan plan = plan_shadow_volumes(view, lights, plan_casters, settings, s.history, stats);
  stats.over_light_budget = static_cast<uint32_t>(plan.skipped_lights.size());
  // Returns before any command is recorded; the statistics of the culling are already filled in.
  if (plan.light_plans.empty()) return std::optional<ShadowVolumeResult>{};

  // 5., 6.
  auto targets_found = view_targets_for(s, gfx, camera.width, camera.height);
  if (!targets_found) return std::unexpected(targets_found.error());
  const ShadowViewTargets& targets = **targets_found;
  const Mat4 view_proj = infinite_view_proj(camera.projection, camera.view);

  // 7. Debug kinds that the extrusion draws mark the first sample's jobs.
  bool debug_lists = false;
  // The remaining kinds are drawn from data that exists anyway, so the extrusion needs no flag for
  // them.
  auto debug_flag = [](gamesys::ShadowDebug kind) -> uint32_t {
    switch (kind) {
      case gamesys::ShadowDebug::Silhouettes: return FLAG_DEBUG_SILHOUETTE;
      case gamesys::ShadowDebug::FrontFaces: return FLAG_DEBUG_FRONT;
      case gamesys::ShadowDebug::BackFaces: return FLAG_DEBUG_BACK;
      case gamesys::ShadowDebug::Extrusion: return FLAG_DEBUG_EXTRUSION;
      default: return 0;
    }
  };
  for (const LightPlan& lp : plan.light_plans) debug_lists |= debug_flag(lp.shadow.debug) != 0;

  // 8. Sets and jobs. A cacheable group already kept is only drawn; one whose
  // exact size is known is written once into the persistent pool; every other
  // group is counted, allocated in the arena and written in this view.
  std::vector<Job> jobs;        // count-and-write jobs
  std::vector<Job> write_only;  // jobs of groups going to the persistent pool
  std::vector<uint32_t> allocate;
  // A command whose place is known before the compute work starts, with the number of vertices it
  // has room for.
  struct KeptCommand {
    uint32_t command;
    uint64_t first, count;
  };
  std::vector<KeptCommand> kept;
  std::vector<VolumeSet> counted;
  // The most vertices each counted set can take (a side is at most six vertices, twice
  // for a two-sided silhouette; a capped triangle six), and whether its exact size is
  // wanted for the cache.
  struct SetBound {
    uint64_t a = 0, b = 0;
    bool cacheable = false;
  };
  std::vector<SetBound> bounds;
  std::vector<ShadowFrameSlot::ReadbackRequest> requests;
  // Indexed by light, then sample; the inner list holds up to one set for each of the two groups.
  std::vector<std::vector<std::vector<VolumeSet>>> sets(plan.light_plans.size());
  uint32_t skipped_jobs = 0;
  for (size_t li = 0; li < plan.light_plans.size(); ++li) {
    const LightPlan& lp = plan.light_plans[li];
    sets[li].resize(lp.samples.size());
    for (size_t si = 0; si < lp.samples.size(); ++si) {
      const SamplePlan& sample = lp.samples[si];
      const uint32_t sample_debug = si == 0 ? debug_flag(lp.shadow.debug) : 0;
      for (const CasterGroup* group : {&sample.cached, &sample.regenerated}) {
        if (group->casters.empty()) continue;
        // A debugged group is left out of the cache, because a kept set skips the extrusion that
        // fills the debug lists.
        const bool cacheable = group->cacheable && sample_debug == 0;
        if (cacheable) {
          if (auto found = s.persistent_volumes.find(group->key); found != s.persistent_volumes.end()) {
            PersistentSet& kept_set = found->second;
            // The stamp marks the set as in use, so the search for room further down does not drop
            // it while this frame draws it.
            kept_set.stamp = s.frame_counter;
            ++stats.cached;
            sets[li][si].push_back({kept_set.command_a, kept_set.command_b, kept_set.has_a, kept_set.has_b,
                                    kept_set.jobs});
            continue;
          }
        }
        ++stats.regenerated;
        VolumeSet set;
        for (const CasterRef& ref : group->casters) (ref.caps ? set.has_b : set.has_a) = true;
        set.jobs = static_cast<uint32_t>(group->casters.size());
        // Reads the command numbers from the set, so both must be assigned before it is called.
        auto build_jobs = [&](std::vector<Job>& into) {
          for (const CasterRef& ref : group->casters) {
            const VolumeCasterJob& c = casters[ref.index];
            Job job{};
            job.model = c.world;
            job.light = {sample.light.value.x, sample.light.value.y, sample.light.value.z,
                         sample.light.kind == 1 ? 1.0f : 0.0f};
            const float radius = bounds_radius(c);
            const Vec3 center = transform_point(c.world, (c.bounds_min + c.bounds_max) * 0.5f);
            // The first value is the extrusion length, where 0 stands for infinity; it is worked
            // out per caster, as the far plane lies at a different distance from each.
            job.params = {volume_length(lp, sample.light, center, radius), lp.bias, std::max(2 * radius, 1.0f), 0};
            uint32_t flags = (ref.two_sided ? FLAG_TWO_SIDED : 0) | (ref.caps ? FLAG_CAPS : 0) | sample_debug;
            job.counts = {caster_position_stride, c.triangle_count, c.edge_count, flags};
            // The third value is the command that receives the output and the fourth the caster's
            // index, which the sorting and dispatching below use to find its mesh.
            job.output = {0, 0, ref.caps ? set.command_b : set.command_a, static_cast<uint32_t>(ref.index)};
            into.push_back(job);
          }
        };
        auto exact = cacheable ? s.exact_sizes.find(group->key) : s.exact_sizes.end();
        // The counted sizes come from an earlier frame with the same key, so the ranges can be
        // taken exactly and the volumes written in one pass.
        if (exact != s.exact_sizes.end() && s.free_commands.size() >= 2) {
          std::optional<uint64_t> first_a, first_b;
          // Takes both ranges or neither. If only the first fits, it is given back before the next
          // try, and each failed try drops one old set, so the loop ends when nothing is left to
          // drop.
          while (true) {
            first_a = take_pool_range(s.pool_ranges, exact->second.count_a);
            first_b = first_a ? take_pool_range(s.pool_ranges, exact->second.count_b) : std::nullopt;
            if (first_a && first_b) break;
            if (first_a) free_pool_range(s.pool_ranges, *first_a, exact->second.count_a);
            // Make room by dropping one kept set not drawn in this frame.
            auto old = std::find_if(s.persistent_volumes.begin(), s.persistent_volumes.end(),
                                    [&](const auto& entry) { return entry.second.stamp < s.frame_counter; });
            if (old == s.persistent_volumes.end()) break;
            free_pool_range(s.pool_ranges, old->second.first_a, old->second.count_a);
            free_pool_range(s.pool_ranges, old->second.first_b, old->second.count_b);
            s.free_commands.push_back(old->second.command_a);
            s.free_commands.push_back(old->second.command_b);
            s.persistent_volumes.erase(old);
          }
          if (first_a && first_b) {
            // These two commands stay with the kept set and return to the free list only when it
            // is dropped. They are not in the counted list, so give_back leaves them alone.
            set.command_a = s.free_commands.back();
            s.free_commands.pop_back();
            set.command_b = s.free_commands.back();
            s.free_commands.pop_back();
            build_jobs(write_only);
            kept.push_back({set.command_a, *first_a, exact->second.count_a});
            kept.push_back({set.command_b, *first_b, exact->second.count_b});
            PersistentSet persistent{*first_a, exact->second.count_a, *first_b, exact->second.count_b,
                                     s.frame_counter, set.command_a, set.command_b, set.has_a, set.has_b, set.jobs};
            s.persistent_volumes[group->key] = persistent;
            sets[li][si].push_back(set);
            continue;
          }
        }
        // Without two free commands the group cannot be drawn in this view; its casters are
        // reported with those over the budget.
        if (s.free_commands.size() < 2) {
          skipped_jobs += static_cast<uint32_t>(group->casters.size());
          continue;
        }
        set.command_a = s.free_commands.back();
        s.free_commands.pop_back();
        set.command_b = s.free_commands.back();
        s.free_commands.pop_back();
        build_jobs(jobs);
        allocate.push_back(set.command_a);
        allocate.push_back(set.command_b);
        // Asks for the counted sizes of this group; they are looked up in this view's copy of the
        // table once the slot comes round.
        if (cacheable) requests.push_back({s.view_index, group->key, set.command_a, set.command_b});
        SetBound bound{0, 0, cacheable};
        for (const CasterRef& ref : group->casters) {
          const VolumeCasterJob& c = casters[ref.index];
          // For example, 100 edges on a two-sided caster with caps and 50 triangles can take at
          // most 1200 + 300 = 1500 vertices.
          const uint64_t most = uint64_t{c.edge_count} * (ref.two_sided ? 12 : 6) + (ref.caps ? 6 * uint64_t{c.triangle_count} : 0);
          (ref.caps ? bound.b : bound.a) += most;
        }
        bounds.push_back(bound);
        counted.push_back(set);
        sets[li][si].push_back(set);
      }
    }
  }
  stats.fallback_budget += skipped_jobs;

  // When every counted set fits the arena even at its most, the sets no cache wants
  // counted take that much room at once and are written in one pass, without the
  // counting pass and the allocation: every set fits either way, so the same
  // volumes are drawn. Their written sizes go to the table after the pass.
  std::vector<uint32_t> bounded_commands;
  uint64_t bounded_room = 0;
  {
    uint64_t most = 0;
    // The sets wanted by the cache are included, as they still allocate from what the bounded sets
    // leave of the arena.
    for (const SetBound& b : bounds) most += b.a + b.b;
    if (most <= s.arena_size) {
      std::vector<uint8_t> bounded_command(command_count, 0);
      for (size_t i = 0; i < counted.size(); ++i) {
        // A cacheable set keeps to the counting path, because its exact size is what lets it move
        // to the persistent pool later.
        if (bounds[i].cacheable) continue;
        const VolumeSet& set = counted[i];
        // Capless and capped volumes get ranges one after the other from the start of the arena,
        // each as large as the set's bound.
        kept.push_back({set.command_a, s.arena_first + bounded_room, bounds[i].a});
        bounded_room += bounds[i].a;
        kept.push_back({set.command_b, s.arena_first + bounded_room, bounds[i].b});
        bounded_room += bounds[i].b;
        bounded_commands.push_back(set.command_a);
        bounded_commands.push_back(set.command_b);
        bounded_command[set.command_a] = bounded_command[set.command_b] = 1;
        std::erase_if(allocate, [&](uint32_t c) { return c == set.command_a || c == set.command_b; });
      }
      // Jobs of the bounded sets move to the end and from there to the write-only list, so the
      // counting pass and the allocation do not touch them.
      auto moved = std::stable_partition(jobs.begin(), jobs.end(),
                                         [&](const Job& j) { return !bounded_command[j.output[2]]; });
      write_only.insert(write_only.end(), moved, jobs.end());
      jobs.erase(moved, jobs.end());
    }
  }
  // Returns the commands of counted sets, on the error paths and at the end. Kept sets hold on to
  // theirs.
  auto give_back = [&] {
    for (const VolumeSet& set : counted) {
      s.free_commands.push_back(set.command_b);
      s.free_commands.push_back(set.command_a);
    }
  };

  // Jobs over one geometry side by side, so that one dispatch extrudes them all.
  auto by_geometry = [&](const Job& a, const Job& b) {
    return casters[a.output[3]].mesh_key < casters[b.output[3]].mesh_key;
  };
  std::stable_sort(jobs.begin(), jobs.end(), by_geometry);
  std::stable_sort(write_only.begin(), write_only.end(), by_geometry);

  // 9., 10. Job upload and the view set.
  const uint64_t job_count = jobs.size();
  const uint64_t write_only_count = write_only.size();
  // The uploaded records are the jobs to count, then the write-only jobs, then one record per
  // command to allocate. The dispatches below find their parts by these offsets.
  jobs.insert(jobs.end(), write_only.begin(), write_only.end());
  for (uint32_t c : allocate) {
    Job record{};
    // An allocation record carries only its command number; the rest stays zero.
    record.output[2] = c;
    jobs.push_back(record);
  }
  if (jobs.empty()) jobs.push_back(Job{});
  auto space = job_space(gfx, slot, jobs.size());
  if (!space) {
    give_back();
    return std::unexpected(space.error());
  }
  auto [job_buffer, job_base] = *space;
  write_buffer(*job_buffer, job_base * sizeof(Job), std::as_bytes(std::span(jobs)));
  // Marks the records as taken, so the next view in this frame appends behind them rather than
  // overwriting what the device has yet to read.
  slot.job_buffers.back().second += jobs.size();
  const VkBuffer view_buffers[5] = {job_buffer->handle, s.pool.handle, s.indirect.handle, s.debug.handle,
                                    s.alloc.handle};
  auto view_set = allocate_storage_set(gfx, slot.pool, s.compute_set0, view_buffers);
  if (!view_set) {
    give_back();
    return std::unexpected(view_set.error());
  }

  // 11. Compute work, timed from here in the first view of a frame.
  if (s.view_index == 0 && s.timestamps_supported) {
    // A query has to be reset before it is written again. Each slot owns two: the start and the
    // end.
    vkCmdResetQueryPool(cmd, s.query_pool, 2 * slot_index, 2);
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, s.query_pool, 2 * slot_index);
  }
  if (job_count + write_only_count > 0 || debug_lists) {
    // Draws, copies and shaders recorded earlier may still use the pool, the commands and the
    // table. They have to finish before ranges and commands that were freed and reused are
    // overwritten.
    memory_barrier(cmd,
                   VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT |
                       VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT,
                   VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                   VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
    // The four words of an indirect draw: vertex count, instance count, first vertex, first
    // instance. The count starts at zero.
    const uint32_t reset[4] = {0, 1, 0, 0};
    for (uint32_t c : allocate) vkCmdUpdateBuffer(cmd, s.indirect.handle, uint64_t{c} * 16, 16, reset);
    if (debug_lists) {
      // Commands 0 and 1 belong to the debug lists; the second list starts at vertex 262144, the
      // number also passed to the extrusion shader.
      const uint32_t debug_reset[8] = {0, 1, 0, 0, 0, 1, 262144, 0};
      vkCmdUpdateBuffer(cmd, s.indirect.handle, 0, sizeof(debug_reset), debug_reset);
    }
    for (const KeptCommand& k : kept) {
      // The first vertex is already right, while the count starts at zero, to be filled by the
      // write pass.
      const uint32_t command[4] = {0, 1, static_cast<uint32_t>(k.first), 0};
      vkCmdUpdateBuffer(cmd, s.indirect.handle, uint64_t{k.command} * 16, 16, command);
    }
    // The range left for allocation starts behind the bounded sets: with the arena at 1000 and 300
    // vertices taken, at 1300. Its end does not move.
    const uint32_t header[4] = {static_cast<uint32_t>(s.arena_first + bounded_room),
                                static_cast<uint32_t>(s.arena_first + s.arena_size), 0, 0};
    vkCmdUpdateBuffer(cmd, s.alloc.handle, 0, 16, header);
    for (const KeptCommand& k : kept) {
      // Fills in what the allocation would have written for these commands, as they do not go
      // through it.
      const uint32_t words[4] = {static_cast<uint32_t>(k.count), static_cast<uint32_t>(k.first),
                                 static_cast<uint32_t>(k.count), 0};
      vkCmdUpdateBuffer(cmd, s.alloc.handle, 16 + uint64_t{k.command} * 16, 16, words);
    }
    memory_barrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                   VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.compute_layout, 0, 1, &*view_set, 0, nullptr);

    std::map<uint64_t, VkDescriptorSet> mesh_sets;
    bool mesh_sets_failed = false;
    // A dispatch per run of jobs over one geometry; a run beyond the device's group
    // count is split.
    const uint64_t max_x = s.max_groups_x ? s.max_groups_x : 65535;
    // Expects the jobs from begin to end to be sorted by mesh, otherwise one mesh would fall apart
    // into several runs and dispatches.
    auto dispatch_all = [&](uint32_t mode, uint64_t begin, uint64_t end) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.cs_extrude);
      for (uint64_t i = begin, run_end = begin; i < end && !mesh_sets_failed; i = run_end) {
        const uint64_t key = casters[jobs[i].output[3]].mesh_key;
        run_end = i + 1;
        while (run_end < end && casters[jobs[run_end].output[3]].mesh_key == key) ++run_end;
        auto entry = s.caster_geometry.find(key);
        // A mesh without all three buffers is passed over, and the loop goes on behind its run.
        if (entry == s.caster_geometry.end() || !entry->second.positions || !entry->second.triangles ||
            !entry->second.edges)
          continue;
        auto found = mesh_sets.find(key);
        if (found == mesh_sets.end()) {
          const VkBuffer mesh_buffers[3] = {entry->second.positions->handle, entry->second.triangles->handle,
                                            entry->second.edges->handle};
          auto made = allocate_storage_set(gfx, slot.pool, s.compute_set1, mesh_buffers);
          if (!made) {
            log()->warn("shadow caster mesh set: {}", made.error().chain());
            // If one set cannot be had, the pool has no room for more either, so this stops the
            // remaining dispatches, later passes included.
            mesh_sets_failed = true;
            break;
          }
          found = mesh_sets.emplace(key, *made).first;
        }
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.compute_layout, 1, 1, &found->second, 0,
                                nullptr);
        // The run's invocations end to end, in dispatches of at most the device's group
        // count; the face invocations only when a job of the run writes from its faces.
        uint32_t run = 0;
        for (uint64_t k = i; k < run_end; ++k) {
          run |= jobs[k].counts[3];
          // Set as soon as one job is not an endless volume of a directional light.
          if (!(jobs[k].light.w < 0.5f && jobs[k].params.x <= 0.0f)) run |= RUN_FINITE;
        }
        const bool faces = (run & (FLAG_CAPS | FLAG_DEBUG_FRONT | FLAG_DEBUG_BACK)) != 0;
        // The first job's counts stand for the whole run, since all its jobs use the same mesh.
        const uint64_t per_job = (faces ? uint64_t{jobs[i].counts[1]} : 0) + jobs[i].counts[2];
        if (per_job == 0) continue;
        const uint64_t total = (run_end - i) * per_job;
        // Each group covers 64 invocations, so a limit of 65535 groups gives steps of 4194240; ten
        // million invocations take three dispatches.
        for (uint64_t start = 0; start < total; start += max_x * 64) {
          // A later dispatch can start in the middle of a job. With 1000 invocations per job, a
          // start of 4194240 is job 4194 of the run at offset 240, and both go into the push
          // constants.
          const uint64_t row = start / per_job;
          const uint32_t push[8] = {static_cast<uint32_t>(job_base + i + row),
                                    0,
                                    1,
                                    262144,
                                    mode | (faces ? 0 : MODE_EDGES) | run << RUN_SHIFT,
                                    static_cast<uint32_t>(per_job),
                                    static_cast<uint32_t>(start - row * per_job),
                                    static_cast<uint32_t>(run_end - i - row)};
          vkCmdPushConstants(cmd, s.compute_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), push);
          // Rounded up to whole groups, so the last one may run past the end of the work.
          vkCmdDispatch(cmd, static_cast<uint32_t>(std::min(max_x, (total - start + 63) / 64)), 1, 1);
          ++stats.dispatches;
        }
      }
    };
    const auto compute_to_compute = [&] {
      memory_barrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                     VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    };
    // The order is fixed: the allocation needs the finished counts, and writing needs the places
    // it assigns, so a barrier stands between each two steps.
    if (job_count > 0) {
      dispatch_all(MODE_COUNT, 0, job_count);
      compute_to_compute();
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, s.cs_allocate);
      // The allocation records lie behind both job lists, which is why both counts are added to
      // the base.
      const uint32_t push[8] = {static_cast<uint32_t>(job_base + job_count + write_only_count), 0, 0, 0, 1,
                                static_cast<uint32_t>(allocate.size()), 0, 0};
      vkCmdPushConstants(cmd, s.compute_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push), push);
      vkCmdDispatch(cmd, (static_cast<uint32_t>(allocate.size()) + 63) / 64, 1, 1);
      ++stats.dispatches;
      compute_to_compute();
      dispatch_all(MODE_WRITE, 0, job_count);
    }
    // These jobs had their places written into the tables above, so they need neither count nor
    // allocation.
    dispatch_all(MODE_WRITE, job_count, job_count + write_only_count);
  }
  memory_barrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT,
                 VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                     VK_PIPELINE_STAGE_TRANSFER_BIT,
                 VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT |
                     VK_ACCESS_TRANSFER_READ_BIT);
  // Counted sizes go back to the processor; they are read when this slot comes round.
  // Also without compute work: the kept sets' sizes feed the triangle statistic.
  if (s.view_index < 4 && slot.readback) {
    if (!bounded_commands.empty()) {
      // The table holds a bounded set's room; what it shows is what was written, as
      // counting would have given it (capacity and count).
      std::vector<VkBufferCopy> sizes;
      sizes.reserve(2 * bounded_commands.size());
      for (uint32_t c : bounded_commands) {
        // Copies the vertex count of the finished draw command over the first and third words of
        // the table entry, where the set's upper bound stood until now.
        sizes.push_back({uint64_t{c} * 16, 16 + uint64_t{c} * 16, 4});
        sizes.push_back({uint64_t{c} * 16, 16 + uint64_t{c} * 16 + 8, 4});
      }
      vkCmdCopyBuffer(cmd, s.indirect.handle, s.alloc.handle, static_cast<uint32_t>(sizes.size()), sizes.data());
      memory_barrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT);
    }
    // Each view copies into its own part of the buffer, so the views of one frame do not overwrite
    // each other's sizes.
    VkBufferCopy region{0, uint64_t{s.view_index} * alloc_table_bytes, alloc_table_bytes};
    vkCmdCopyBuffer(cmd, s.alloc.handle, slot.readback->handle, 1, &region);
    // Makes the copy visible to the processor, which reads the mapped memory when the slot is used
    // again.
    memory_barrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                   VK_ACCESS_HOST_READ_BIT);
    slot.readback_views = std::max(slot.readback_views, s.view_index + 1);
    // Added only when the table was copied; a request without its copy would read sizes of another
    // frame.
    slot.readback_requests.insert(slot.readback_requests.end(), requests.begin(), requests.end());
    // The triangle statistic covers the first view alone.
    if (s.view_index == 0)
      for (const auto& light_sets : sets)
        for (const auto& sample_sets : light_sets)
          for (const VolumeSet& set : sample_sets) {
            if (set.has_a) slot.drawn_commands.push_back({0, set.command_a});
            if (set.has_b) slot.drawn_commands.push_back({0, set.command_b});
          }
  }

  // Raster half: depth prepass, stencil per sample, mask channels.
  const VkPipelineStageFlags tests =
      VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
  const VkImageAspectFlags ds_aspect = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
  // Old contents may be thrown away, as depth, stencil and mask are all cleared when the rendering
  // begins.
  image_barrier(gfx, cmd, targets.depth_stencil.handle, ds_aspect, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, tests,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT);
  image_barrier(gfx, cmd, targets.mask.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);

  const VkRect2D whole{{0, 0}, {camera.width, camera.height}};
  const VkViewport viewport{0, 0, float(camera.width), float(camera.height), 0, 1};
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  color.imageView = targets.mask.view;
  color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  // All channels start at 1, which is what remains wherever no sample changes the mask.
  color.clearValue.color = {{1, 1, 1, 1}};
  // One rendering for the depth and the volumes: the volumes test the depth drawn
  // before them in primitive order, and the device runs one pass instead of two with
  // a barrier between.
  VkRenderingAttachmentInfo depth_attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  depth_attachment.imageView = targets.depth_stencil.view;
  depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  // Depth and stencil serve only within this rendering, so they need not be stored.
  depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  depth_attachment.clearValue.depthStencil = {1.0f, 0};
  VkRenderingAttachmentInfo stencil_attachment = depth_attachment;
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = whole;
  info.layerCount = 1;
  info.colorAttachmentCount = 1;
  info.pColorAttachments = &color;
  info.pDepthAttachment = &depth_attachment;
  info.pStencilAttachment = &stencil_attachment;
  vkCmdBeginRendering(cmd, &info);
  vkCmdSetViewport(cmd, 0, 1, &viewport);
  vkCmdSetScissor(cmd, 0, 1, &whole);
  // The callback has to draw with this matrix: the volumes are tested against its depth, and
  // another projection would give depths that do not compare. The viewport is not set again
  // afterwards, so it must leave that as it is.
  stats.draw_calls += depth(cmd, view_proj);
  VkDeviceSize zero = 0;
  // All volumes lie in one pool and each command picks its part by its first vertex, so a single
  // binding after the callback is enough.
  vkCmdBindVertexBuffers(cmd, 0, 1, &s.pool.handle, &zero);
  bool drawn_sample = false;
  struct PushBlock {
    Mat4 view_proj;
    Vec4 color;
  };
  // The stencil debug view shows the mask over the whole view.
  bool debug_any = false;
  for (const LightPlan& lp : plan.light_plans) debug_any |= lp.shadow.debug != gamesys::ShadowDebug::Off;
  const std::optional<ScissorRect> receivers = debug_any ? std::nullopt : camera.receivers;
  for (size_t li = 0; li < plan.light_plans.size(); ++li) {
    const LightPlan& lp = plan.light_plans[li];
    ScissorRect light_area = lp.scissor.value_or(ScissorRect{0, 0, camera.width, camera.height});
    // A light whose range lies off the screen has an empty rectangle. The check comes before
    // narrowing, so such a light costs no draws.
    if (light_area.width == 0 || light_area.height == 0) continue;
    light_area = receiver_scissor(light_area, receivers);
    const VkRect2D area{{light_area.x, light_area.y}, {light_area.width, light_area.height}};
    for (size_t si = 0; si < lp.samples.size(); ++si) {
      const std::vector<VolumeSet>& sample_sets = sets[li][si];
      if (sample_sets.empty()) continue;
      vkCmdSetScissor(cmd, 0, 1, &area);
      // The first sample starts from the stencil cleared at the beginning of the rendering. Later
      // ones have to remove the counts of the sample before, and only inside the rectangle they
      // use themselves.
      if (drawn_sample) {
        VkClearAttachment clear{VK_IMAGE_ASPECT_STENCIL_BIT, 0, {}};
        clear.clearValue.depthStencil = {1.0f, 0};
        VkClearRect rect{area, 0, 1};
        vkCmdClearAttachments(cmd, 1, &clear, 1, &rect);
      }
      drawn_sample = true;
      PushBlock push{view_proj, {0, 0, 0, 0}};
      vkCmdPushConstants(cmd, s.volume_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         sizeof(push), &push);
      // Volumes without caps are counted by the depth-pass pipeline and capped ones by the
      // depth-fail pipeline. Both go into the same stencil before the mask is drawn, and a
      // pipeline is bound only if a set needs it.
      for (int kind = 0; kind < 2; ++kind) {
        bool bound = false;
        for (const VolumeSet& set : sample_sets) {
          if (kind == 0 ? !set.has_a : !set.has_b) continue;
          if (!bound) vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, kind == 0 ? s.depth_pass : s.depth_fail);
          bound = true;
          uint32_t command = kind == 0 ? set.command_a : set.command_b;
          vkCmdDrawIndirect(cmd, s.indirect.handle, uint64_t{command} * 16, 1, 16);
          ++stats.draw_calls;
        }
      }
      for (const VolumeSet& set : sample_sets) stats.volumes += set.jobs;
      float channel[4] = {0, 0, 0, 0};
      // Only the light's own channel receives the sample's weight, and the weights of all its
      // samples add up to its intensity.
      channel[lp.channel & 3] = lp.samples[si].weight;
      push.color = {channel[0], channel[1], channel[2], channel[3]};
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.mask[lp.channel & 3]);
      vkCmdPushConstants(cmd, s.volume_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         sizeof(push), &push);
      // Three vertices without a volume's command, cut to the light's rectangle by the scissor,
      // turn the stencil count into the mask.
      vkCmdDraw(cmd, 3, 1, 0, 0);
      ++stats.draw_calls;
    }
  }
  vkCmdEndRendering(cmd);
  image_barrier(gfx, cmd, targets.mask.handle, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_ACCESS_SHADER_READ_BIT);
  if (s.view_index == 0 && s.timestamps_supported) {
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, s.query_pool, 2 * slot_index + 1);
    // Set only when both stamps were recorded, so the slot's next turn does not ask for queries
    // that were not written.
    slot.queried = true;
  }

  // Debug data for the main pass.
  s.debug_view.mask_set = targets.mask_set;
  s.debug_view.lists_used = debug_lists;
  for (size_t li = 0; li < plan.light_plans.size(); ++li) {
    const gamesys::ShadowDebug kind = plan.light_plans[li].shadow.debug;
    if (kind == gamesys::ShadowDebug::Stencil) s.debug_view.stencil_channels.push_back(plan.light_plans[li].channel);
    if (kind != gamesys::ShadowDebug::Volumes && kind != gamesys::ShadowDebug::Wireframe) continue;
    const bool wire = kind == gamesys::ShadowDebug::Wireframe;
    const Vec4 color{0.55f, 0.4f, 1.0f, wire ? 0.9f : 0.18f};
    for (const auto& sample_sets : sets[li])
      for (const VolumeSet& set : sample_sets) {
        // The main pass draws these from the same commands. For counted sets they hold only until
        // the next view is recorded, which reuses both commands and arena.
        if (set.has_a) s.debug_view.volume_draws.push_back({set.command_a, wire, color});
        if (set.has_b) s.debug_view.volume_draws.push_back({set.command_b, wire, color});
      }
  }
  std::vector<DebugLineVertex> lines;
  for (const LightPlan& lp : plan.light_plans) {
    auto more = debug_line_vertices(lp, casters);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  // The line buffer is made when first needed and then stays with the slot. A failure costs only
  // the debug lines, not the shadows.
  if (!lines.empty() && !slot.debug_lines) {
    auto made = create_buffer(gfx, debug_line_capacity * sizeof(DebugLineVertex), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                              MemoryUse::Upload, "shadow debug lines");
    if (made) {
      slot.debug_lines = *made;
    } else {
      log()->warn("shadow debug lines: {}", made.error().chain());
    }
  }
  if (!lines.empty() && slot.debug_lines) {
    // What does not fit in this frame's buffer is not drawn.
    const uint64_t room = (debug_line_capacity - slot.debug_lines_used) & ~uint64_t{1};
    const uint64_t count = std::min<uint64_t>(lines.size(), room);
    if (count > 0) {
      write_buffer(*slot.debug_lines, slot.debug_lines_used * sizeof(DebugLineVertex),
                   std::as_bytes(std::span(lines).first(count)));
      s.debug_view.lines = slot.debug_lines->handle;
      // Views of one frame share the buffer, so each passes on where its own lines begin.
      s.debug_view.lines_first = static_cast<uint32_t>(slot.debug_lines_used);
      s.debug_view.lines_count = static_cast<uint32_t>(count);
      slot.debug_lines_used += count;
    }
  }
  s.debug_view.requested = s.debug_view.lines_count > 0 || debug_lists || !s.debug_view.stencil_channels.empty() ||
                           !s.debug_view.volume_draws.empty();

  // 12. The counted sets' commands go back; the arena is per view.
  give_back();
  stats.gpu_bytes = shadow_memory_bytes(s);
  ShadowVolumeResult result;
  result.view_proj = view_proj;
  result.mask_view = targets.mask.view;
  result.generation = targets.generation;
  // Tells the caller which mask channel belongs to which light; lights beyond the limit have none
  // and are listed apart.
  for (const LightPlan& lp : plan.light_plans) result.lights.push_back({lp.entity, lp.channel});
  result.skipped_lights = plan.skipped_lights;
  return std::optional{std::move(result)};
}

}  // namespace zub::shadow
