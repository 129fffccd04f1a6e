// Model files read into one vertex list, one index list and per-frame part
// ranges; bounds without loading geometry; the model cache's look-ups.
#include "zub/render/model/loaded_model.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include <fmt/format.h>


namespace zub::render {
namespace {

// Turns model files into LoadedModel values and keeps them in a cache keyed by resource identity.
// load_model_file takes either the manifest route, which joins part files into one vertex list, or
// the plain route, which reads a single mesh; both end in frames made of index ranges.
// refresh_model_cache loads, stamps and drops entries, while the look-ups just read what it left,
// so a model must have gone through a refresh before it can be found. Loading reports failure as
// an error, the look-ups as null or nullopt.
Error too_large() { return Error("out of range integral type conversion attempted"); }

// A part file named by several frames or slots is read once and its range reused. With part A of 6
// vertices and then B of 3, A gets first 0, count 6 and B gets first 6, count 3, wherever they are
// named again.
Result<LoadedModel> load_asset(const resource::Resources& res, std::string_view path) {
  auto asset = read_model_manifest(res, path);
  if (!asset) return std::unexpected(std::move(asset.error()));
  LoadedModel out;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>, std::less<>> loaded;
  for (const auto& frame : asset->frames) {
    std::vector<FramePart> parts;
    for (std::size_t slot = 0; slot < frame.size(); ++slot) {
      if (!frame[slot]) continue;
      const std::string& name = *frame[slot];
      auto found = loaded.find(name);
      if (found == loaded.end()) {
        auto part = load_mesh_part(res, path, name);
        if (!part) return std::unexpected(std::move(part.error()));
        std::size_t base = out.vertices.size();
        std::size_t count = part->size();
        constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
        // Both values are held to 32 bits before they are added, so the sums below cannot wrap
        // where size_t has 64 bits, and the casts to uint32_t further down lose nothing.
        if (base > limit || count > limit) return std::unexpected(too_large());
        if (base + count > limit) return fail("imported mesh exceeds index limits");
        if (base + count > resource::max_model_vertices)
          return std::unexpected(resource::too_many_model_vertices(path, base + count));
        out.vertices.insert(out.vertices.end(), part->begin(), part->end());
        // Vertices are not shared, so index n is simply n and a part's range fits the vertex list
        // and the index list alike.
        for (std::size_t i = 0; i < count; ++i) out.indices.push_back(static_cast<std::uint32_t>(base + i));
        found = loaded.emplace(name, std::pair{static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(count)})
                    .first;
      }
      // The slot is stored because empty slots are skipped: a part's place in the list need not be
      // its material's index.
      parts.push_back({slot, found->second.first, found->second.second});
    }
    out.frames.push_back(std::move(parts));
  }
  if (out.vertices.empty()) return fail("imported model has no geometry");
  // Moved last, since the loop above walks asset->frames and refers to the names in it.
  out.asset = std::move(*asset);
  return out;
}

// A plain model becomes one frame with one part over all its indices. Its asset stays unset, which
// is how later code tells it from a manifest model.
Result<LoadedModel> load_plain(const resource::Resources& res, std::string_view path) {
  auto mesh = load_plain_model(res, path);
  if (!mesh) return std::unexpected(std::move(mesh.error()));
  LoadedModel out;
  auto count = static_cast<std::uint32_t>(mesh->indices.size());
  out.vertices = std::move(mesh->vertices);
  out.indices = std::move(mesh->indices);
  out.frames.push_back({FramePart{0, 0, count}});
  return out;
}

}  // namespace

Result<LoadedModel> load_model_file(const resource::Resources& res, std::string_view path) {
  return resource::within_model_memory(
      path, [&] { return is_model_asset_path(path) ? load_asset(res, path) : load_plain(res, path); });
}

// "models/fox.zmodel" with "body.bin" gives "models/body.bin"; a manifest path without a slash
// gives the bare name.
std::string part_path(std::string_view manifest_path, std::string_view name) {
  std::size_t slash = manifest_path.rfind('/');
  if (slash == std::string_view::npos) return std::string(name);
  return fmt::format("{}/{}", manifest_path.substr(0, slash), name);
}

Result<std::vector<ModelVertex>> load_mesh_part(const resource::Resources& res, std::string_view manifest_path,
                                                std::string_view name) {
  auto bytes = resource::read_resource_bytes(res, part_path(manifest_path, name));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // A vertex is eight 4-byte floats, 32 bytes, and a triangle is three of them, 96 bytes. So 192
  // bytes make 6 vertices, while 100 bytes or an empty file are refused.
  if (bytes->empty() || bytes->size() % 96 != 0) return fail("invalid triangle data in {}", name);
  std::vector<ModelVertex> out(bytes->size() / sizeof(ModelVertex));
  for (std::size_t i = 0; i < out.size(); ++i) {
    float f[8];
    for (int k = 0; k < 8; ++k) {
      std::uint32_t bits = 0;
      const std::uint8_t* p = bytes->data() + i * 32 + k * 4;
      // The bytes are put together as little-endian whatever the host's own order, then copied as
      // bits into the float. NaN and infinity fail the whole part, which keeps them out of the
      // vertex list.
      bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
      std::memcpy(&f[k], &bits, 4);
      if (!std::isfinite(f[k])) return fail("invalid vertex in {}", name);
    }
    out[i] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7]}};
  }
  return out;
}

Result<ObjMesh> load_obj_file(const std::filesystem::path& file) {
  // Read as the project reads its models, the folder standing in for the project.
  auto mesh = load_plain_model(resource::Resources{file.parent_path(), nullptr}, file.filename().string());
  if (!mesh) return std::unexpected(std::move(mesh.error()).context(fmt::format("loading {}", file.string())));
  return mesh;
}

// The box starts inside out, so the first vertex sets both corners: (1, 0, 0) and (-2, 3, 0) give
// (-2, 0, 0) to (1, 3, 0). Without the empty test that inverted box would be returned.
std::optional<ModelBox> vertex_bounds(std::span<const ModelVertex> vertices) {
  if (vertices.empty()) return std::nullopt;
  constexpr float big = std::numeric_limits<float>::max();
  ModelBox box{Vec3{big, big, big}, Vec3{-big, -big, -big}};
  for (const ModelVertex& v : vertices)
    for (int k = 0; k < 3; ++k) {
      box[0][k] = std::min(box[0][k], v.position[k]);
      box[1][k] = std::max(box[1][k], v.position[k]);
    }
  return box;
}

// Reads from the resources on each call and does not consult the model cache. A manifest states
// its bounds, so its parts stay unread; a plain model has to be loaded to be measured. Any failure
// gives nullopt without a reason.
std::optional<ModelBox> model_bounds(const ecs::World& world, std::string_view path) {
  if (path.empty()) return std::nullopt;
  auto res = world.get_resource<resource::Resources>();
  if (!res) return std::nullopt;
  if (is_model_asset_path(path)) {
    auto asset = read_model_manifest(*res, path);
    if (!asset) return std::nullopt;
    return asset->bounds;
  }
  auto mesh = load_plain_model(*res, path);
  if (!mesh) return std::nullopt;
  return vertex_bounds(mesh->vertices);
}

namespace {

// Normalising the resolved path lets spellings such as "a/./b" and "a/b" share one entry in the
// cache's names.
std::optional<std::string> resolved_name(const resource::Resources& res, std::string_view path) {
  auto file = resource::resolve_resource_path(res, path);
  if (!file) return std::nullopt;
  return file->lexically_normal().generic_string();
}

// Last used in frame 6, an entry is dropped from frame 10 on; at frame 9 it stays. The first test
// keeps used + 4 from wrapping.
bool unused_for_four_frames(std::uint64_t used, std::uint64_t frame) {
  return used <= UINT64_MAX - 4 && frame >= used + 4;
}

}  // namespace

// The known name is tried first, so a path in use keeps the key it was given at refresh. Look-ups
// do not stamp last_used and so do not keep an entry alive.
std::optional<std::string> model_cache_key(const ModelCache& cache, const resource::Resources& res,
                                           std::string_view path) {
  auto name = resolved_name(res, path);
  if (!name) return std::nullopt;
  if (auto known = cache.names.find(*name); known != cache.names.end()) return known->second.key;
  return resource::resource_identity(res, path);
}

const LoadedModel* find_cached_model(const ModelCache& cache, const resource::Resources& res, std::string_view path) {
  auto key = model_cache_key(cache, res, path);
  if (!key) return nullptr;
  auto found = cache.entries.find(*key);
  if (found == cache.entries.end()) return nullptr;
  const LoadedModel& m = found->second.model;
  // A failed load leaves an entry with an empty model, which is reported here like a missing one.
  if (m.vertices.empty() && m.indices.empty()) return nullptr;
  return &m;
}

std::optional<ModelBox> cached_model_bounds(const ModelCache& cache, const resource::Resources& res,
                                            std::string_view path) {
  auto key = model_cache_key(cache, res, path);
  if (!key) return std::nullopt;
  auto found = cache.entries.find(*key);
  if (found == cache.entries.end()) return std::nullopt;
  return found->second.bounds;
}

// Paths that do not resolve are left out, and paths with equal identities appear once.
std::set<std::string> wanted_model_paths(const resource::Resources& res, const std::vector<std::string>& paths) {
  std::set<std::string> out;
  for (const std::string& p : paths)
    if (resolved_name(res, p)) out.insert(resource::resource_identity(res, p));
  return out;
}

// Call with a frame number that does not go backwards: the stamps are compared with it. Loading
// and stamping come before dropping, so a path wanted now survives even if it was idle for many
// frames.
ModelCacheChanges refresh_model_cache(ModelCache& cache, const resource::Resources& res,
                                      const std::vector<std::string>& paths, std::uint64_t frame) {
  ModelCacheChanges changes;
  for (const std::string& path : paths) {
    auto name = resolved_name(res, path);
    if (!name) continue;
    // A name is looked up once while it stays in use: the file it was is the file it is.
    auto [known, added] = cache.names.try_emplace(*name);
    if (added) known->second.key = resource::resource_identity(res, path);
    known->second.last_used = frame;
    const std::string& key = known->second.key;
    auto found = cache.entries.find(key);
    if (found == cache.entries.end()) {
      auto model = load_model_file(res, path);
      CachedModel entry;
      entry.name = *name;
      if (model) {
        entry.model = std::move(*model);
        entry.bounds = entry.model.asset ? std::optional<ModelBox>(entry.model.asset->bounds)
                                         : vertex_bounds(entry.model.vertices);
        changes.loaded.push_back(key);
      } else {
        changes.failed.emplace_back(*name, std::move(model.error()));
      }
      // Failed loads are stored as well, so a bad file is reported once and not read again until
      // its entry has been dropped.
      found = cache.entries.emplace(key, std::move(entry)).first;
    }
    found->second.last_used = frame;
  }
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (unused_for_four_frames(it->second.last_used, frame)) {
      // The key is copied out before erase destroys it.
      changes.dropped.push_back(it->first);
      it = cache.entries.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(cache.names, [&](const auto& n) { return unused_for_four_frames(n.second.last_used, frame); });
  return changes;
}

}  // namespace zub::render
