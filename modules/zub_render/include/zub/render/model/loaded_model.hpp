#pragma once
// Model files (model assets and plain OBJ, glTF or GLB files) loaded for drawing, their bounds, and
// the CPU side of the renderer's model cache.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/ecs/world.hpp"
#include "zub/render/model/model_asset.hpp"
#include "zub/render/model/obj.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

// One material slot's range of the index list within one frame.
struct FramePart {
  std::uint64_t slot = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const FramePart&, const FramePart&) = default;
};

struct LoadedModel {
  std::optional<ModelAsset> asset;  // absent for a plain model file
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;  // 0, 1, 2, ...
  std::vector<std::vector<FramePart>> frames;
};

// Reads a model asset or a plain model file (load_plain_model), chosen by the extension.
Result<LoadedModel> load_model_file(const resource::Resources& res, std::string_view path);

// The resource path of a file beside the manifest ("/" only separates).
std::string part_path(std::string_view manifest_path, std::string_view name);

Result<std::vector<ModelVertex>> load_mesh_part(const resource::Resources& res, std::string_view manifest_path,
                                                std::string_view name);
inline Result<std::vector<ModelVertex>> load_model_asset_mesh(const resource::Resources& res,
                                                              std::string_view manifest_path, std::string_view name) {
  return load_mesh_part(res, manifest_path, name);
}

// Reads a plain model file from a file-system path as load_plain_model reads one of
// the project, the files it names looked up beside it; errors say "loading {file}".
Result<ObjMesh> load_obj_file(const std::filesystem::path& file);

using ModelBox = std::array<Vec3, 2>;  // min, max

// The model-space box of a model file, or nothing on any failure. Reads the file:
// a caller asking often holds a ModelCache, whose entries keep their box.
std::optional<ModelBox> model_bounds(const ecs::World& world, std::string_view path);

// The box over the vertices; nothing without vertices.
std::optional<ModelBox> vertex_bounds(std::span<const ModelVertex> vertices);

// ---- the model cache

// One model of the cache. A failed load is kept with empty vertices and indices so
// that it is not retried every frame.
struct CachedModel {
  LoadedModel model;
  std::uint64_t last_used = 0;     // renderer frame number
  std::optional<ModelBox> bounds;  // as model_bounds gives it, kept for picking
  std::string name;                // resolved path it was first loaded by, for messages
};

// Loaded models by file (resource_identity), however many names reach one. The
// renderer owns one and keeps its GPU buffers beside it under the same keys.
struct ModelCache {
  std::unordered_map<std::string, CachedModel> entries;
  // The file each name (resolved path) was found to be, so that look-ups ask the
  // system nothing; kept and dropped with the entries' use.
  struct Name {
    std::string key;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<std::string, Name> names;
};

// The cache key of a resource path: the file it names, as the cache's last refresh
// found it, else as it is now; nothing when the path does not resolve.
std::optional<std::string> model_cache_key(const ModelCache& cache, const resource::Resources& res,
                                           std::string_view path);

// The cached model of a resource path; nothing when the path does not resolve, the
// model is not cached, or its load failed.
const LoadedModel* find_cached_model(const ModelCache& cache, const resource::Resources& res, std::string_view path);

// The box of a cached, loaded model; nothing when the path does not resolve, the
// model is not cached, its load failed or it has no box.
std::optional<ModelBox> cached_model_bounds(const ModelCache& cache, const resource::Resources& res,
                                            std::string_view path);

// The cache keys of the model paths a frame names; unresolvable ones are dropped.
std::set<std::string> wanted_model_paths(const resource::Resources& res, const std::vector<std::string>& paths);

// What one refresh of the cache did, by cache key, for the renderer's GPU side.
struct ModelCacheChanges {
  std::vector<std::string> loaded;                    // new entries with geometry
  std::vector<std::pair<std::string, Error>> failed;  // resolved path of new entries whose load failed
  std::vector<std::string> dropped;                   // stale entries removed
};

// Loads the models of `paths` (resource paths) that the cache lacks, each file once
// however it is named, marks every wanted entry as used in `frame`, and drops the
// entries unused for four frames. A failed load stays cached, empty, so it is not
// retried while it is wanted.
ModelCacheChanges refresh_model_cache(ModelCache& cache, const resource::Resources& res,
                                      const std::vector<std::string>& paths, std::uint64_t frame);

// Entries in order, split into stale (frame >= last use + 4) and live ones.
template <class Entry>
struct StaleSplit {
  std::vector<Entry> stale;
  std::vector<Entry> live;
};
template <class Entry, class LastUse>
StaleSplit<Entry> split_stale_models(std::vector<Entry> entries, std::uint64_t frame, LastUse last_use) {
  StaleSplit<Entry> out;
  for (Entry& e : entries) {
    std::uint64_t used = last_use(e);
    bool stale = used <= UINT64_MAX - 4 ? frame >= used + 4 : false;
    (stale ? out.stale : out.live).push_back(std::move(e));
  }
  return out;
}

}  // namespace zub::render
