// The scene upload: once per frame, before recording, the renderer's GPU copies
// of what the world names are brought up to date. It never fails; whatever it
// cannot do is logged (and, for project files, written to the Console).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <span>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/core/app.hpp"
#include "zub/core/text.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/lights/lights.hpp"
#include "zub/resource/image_decode.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"
#include "draw/large_lists.hpp"
#include "frame_internal.hpp"
#include "volume_shadows.hpp"
#include "water_ray_upload.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::render {

using namespace zub::graphics;
using Clock = std::chrono::steady_clock;

namespace {

auto log() { return zub::log::get("zub_render::vulkan"); }

}  // namespace

// The lookup takes two steps, name to file and file to entry, so two names of one file get the
// same shader. Null means the name was not resolved or its file has no entry. A returned entry may
// still be building or may have failed, so its module has to be tested before use. The pointer
// leads into the cache and must not be kept across an upload, which may erase the entry.
const MaterialShader* material_shader_of(const VulkanRenderer& r, std::string_view path) {
  auto name = r.material_names.find(path);
  if (name == r.material_names.end()) return nullptr;
  auto shader = r.material_shaders.find(name->second);
  return shader != r.material_shaders.end() ? &shader->second : nullptr;
}

// An empty name, a name not loaded yet and a texture that failed all fall back to white_set, so
// drawing code can bind the result without a test of its own.
VkDescriptorSet texture_set_of(const VulkanRenderer& r, std::string_view path) {
  if (path.empty()) return r.white_set;
  auto name = r.textures.find(path);
  if (name == r.textures.end()) return r.white_set;
  auto file = r.texture_files.find(name->second);
  return file != r.texture_files.end() ? file->second.set : r.white_set;
}

// The line goes to the log in any case; a world without a Console resource just gets no second
// copy.
void report_to_console(ecs::World& world, const std::string& text) {
  log()->error("{}", text);
  if (auto console = world.get_resource_mut<core::Console>()) console->keep(core::console_level::error, "render", text);
}

// The gap must be longer than 700 ms: at exactly 700 ms the answer is still no, at 701 ms it is
// yes. Shader and texture checks each keep their own last time.
bool file_check_due(Clock::time_point last, Clock::time_point now) {
  return now > last && now - last > std::chrono::nanoseconds(700'000'000);
}

// A file that appears or vanishes counts as changed; one that was absent and still is does not. A
// missing file is therefore not tried again until it turns up.
bool file_time_changed(const std::optional<FileTime>& cached, const std::optional<FileTime>& now) {
  if (!cached && !now) return false;
  if (cached && now) return *cached != *now;
  return true;
}

Result<std::vector<uint32_t>> material_shader_words(std::span<const uint8_t> bytes, std::string_view path) {
  constexpr uint8_t spirv_magic[4] = {0x03, 0x02, 0x23, 0x07};
  // Bytes that open with the SPIR-V magic number in little-endian order are taken as compiled
  // words and skip the GLSL compiler; anything else, including input shorter than four bytes, is
  // treated as source text.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), spirv_magic, 4) == 0) return check_material_shader(bytes);
  if (bytes.size() > material_shader_size_limit) return fail("material shader exceeds the size limit");
  std::string text(bytes.begin(), bytes.end());
  // The marker goes last, so diagnostics keep the file's own line numbers.
  if (text.find("//! entry") == std::string::npos) text += "\n//! entry fragment fs_main\n";
  auto words = compile_project_glsl(text, path);
  // The caller's line names the file; keep the diagnostic under it, not a second path.
  if (!words) return std::unexpected(words.error().cause() ? *words.error().cause() : words.error());
  // The check takes bytes, so the word count is multiplied by four: 300 words are passed as 1200
  // bytes.
  return check_material_shader(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(words->data()), words->size() * 4));
}

namespace {

// ---- material shaders ----

std::set<std::string, std::less<>> wanted_material_paths(const ecs::World& world) {
  std::set<std::string, std::less<>> wanted;
  if (auto models = world.storage_ref<gamesys::Model>()) {
    const std::span<const gamesys::Model> values = models->values();
    // Each part fills a set of its own, so the parts share nothing they write to. The sets are
    // joined afterwards.
    auto pieces = walk_in_parts(values.size(), [&](std::size_t from, std::size_t to) {
      std::set<std::string, std::less<>> named;
      // Remembers the path inserted last, so a run of models with the same shader costs one string
      // compare each instead of a set lookup. It points into the model storage, which stays
      // borrowed through `models` for the whole walk.
      const std::string* last = nullptr;
      for (std::size_t k = from; k < to; ++k)
        if (const std::string& path = values[k].fragment_shader; !path.empty() && !(last && *last == path))
          named.insert(*(last = &path));
      return named;
    });
    // merge moves the nodes over without copying strings; paths already in `wanted` stay behind in
    // the piece and go with it.
    for (auto& piece : pieces) wanted.merge(piece);
  }
  for (const std::string& path : extra_material_paths(world)) wanted.insert(path);
  return wanted;
}

// The files of the grass shaders the world names, as the material names found them.
std::set<std::string, std::less<>> grass_material_files(const VulkanRenderer& r, const ecs::World& world) {
  std::set<std::string, std::less<>> files;
  // Reads material_names, so the names must have been resolved before this is called; a path
  // without an entry there is left out.
  for (const std::string& path : extra_material_paths(world))
    if (auto name = r.material_names.find(path); name != r.material_names.end()) files.insert(name->second);
  return files;
}

// Checks the bytes and builds the module and the pipelines of the formats known so far,
// on a worker: what the driver does for a project's shader never holds the frame loop.
void start_material_build(VulkanRenderer& r, const Gfx& gfx, const std::string& file, const std::string& path,
                          std::vector<uint8_t> bytes, bool grass, MaterialShader& entry) {
  // Each start takes a fresh serial, kept in both the entry and the job. If a file is loaded as 5
  // and again as 6 before the first build ends, collect_material_builds sees 5 against 6 and
  // discards the older result.
  entry.serial = ++r.material_serial;
  entry.building = true;
  MaterialPipelineInputs in{gfx.device, r.builtin_module, r.pipeline_layout, r.sample_count};
  // A copy of the formats known now. The worker must not read the renderer's own set, which the
  // frame loop may change meanwhile.
  std::vector<uint32_t> formats(r.material_formats.begin(), r.material_formats.end());
  // Everything is captured by value, so the job does not refer to the renderer or to the caller's
  // strings. Errors come back as lines in `failures`, because the worker has no access to the
  // world's Console.
  auto work = [in, path, bytes = std::move(bytes), formats, grass] {
    MaterialBuild build;
    auto words = material_shader_words(bytes, path);
    auto module = words ? create_shader_module_from_words(in.device, *words)
                        : Result<VkShaderModule>(std::unexpected(words.error()));
    if (!module) {
      build.failures.push_back(fmt::format("material shader {}: {}", path, module.error().chain()));
      return build;
    }
    build.module = *module;
    build.words = std::make_shared<const std::vector<uint32_t>>(std::move(*words));
    for (uint32_t format : formats) build_material_format(in, path, *module, format, grass, build);
    return build;
  };
  // The future of std::async waits in its destructor, so removing a job that is still running
  // would stall the frame; collect_material_builds erases jobs after their result has been taken.
  r.material_jobs.push_back({file, entry.serial, std::async(std::launch::async, std::move(work))});
}

// Loads the file `path` names (known as `file`) for every name of it.
void load_material_shader(VulkanRenderer& r, const Gfx& gfx, ecs::World& world, const resource::Resources& res,
                          const std::string& file, const std::string& path, std::optional<FileTime> time) {
  // The old entry has to go first, since emplace below does not overwrite an existing key. The
  // device is waited for because frames still in flight may be using its pipelines.
  if (auto old = r.material_shaders.find(file); old != r.material_shaders.end()) {
    vkDeviceWaitIdle(gfx.device);
    release_material_shader(old->second, gfx);
    r.material_shaders.erase(old);
  }
  MaterialShader entry;
  entry.name = path;
  // The time is kept even when loading fails. The entry then stays without a module, and the file
  // is not compiled again until its time changes.
  entry.file_time = time;
  auto bytes = resource::read_resource_bytes(res, path);
  // A read error does not start a job; it falls through to the direct path below, which reports it
  // and stores the failed entry.
  if (bytes && r.build_materials_aside) {
    const bool for_grass = grass_material_files(r, world).contains(file);
    start_material_build(r, gfx, file, path, std::move(*bytes), for_grass, entry);
    r.material_shaders.emplace(file, std::move(entry));
    // content_version is part of the key in upload_textures, so raising it makes the wanted
    // textures be collected again.
    ++r.content_version;
    return;
  }
  Result<std::vector<uint32_t>> words = bytes ? material_shader_words(*bytes, path)
                                              : Result<std::vector<uint32_t>>(std::unexpected(bytes.error()));
  Result<VkShaderModule> module = words ? create_shader_module_from_words(gfx, *words)
                                        : Result<VkShaderModule>(std::unexpected(words.error()));
  if (module) {
    entry.module = *module;
  } else {
    report_to_console(world, fmt::format("material shader {}: {}", path, module.error().chain()));
  }
  r.material_shaders.emplace(file, std::move(entry));
  ++r.content_version;
}

// Moves the finished builds into their entries; a build for an entry that has since been
// dropped or loaded again is destroyed. `wait`: every build is waited for.
void collect_material_builds(VulkanRenderer& r, const Gfx& gfx, ecs::World* world, bool wait) {
  for (auto job = r.material_jobs.begin(); job != r.material_jobs.end();) {
    // A zero wait merely asks whether the job is done, so a slow build stays in the list for a
    // later frame. With `wait` set the question is skipped and get() blocks.
    if (!wait && job->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++job;
      continue;
    }
    MaterialBuild build = job->done.get();
    auto entry = r.material_shaders.find(job->file);
    // Without a world, as in the tear-down, every result is discarded.
    if (!world || entry == r.material_shaders.end() || entry->second.serial != job->serial) {
      discard_material_build(build, gfx.device);
    } else {
      MaterialShader& shader = entry->second;
      shader.building = false;
      if (build.module) {
        shader.module = build.module;
        shader.words = build.words;
        // The entry owns the module from here on; clearing it in the build keeps the discard below
        // from destroying it.
        build.module.reset();
      }
      // Moves over the pipelines whose format the entry does not have yet. A format that is
      // already there keeps its pipeline, which may be in use, and the duplicate remains in the
      // build. The iterator is advanced before the extract, which would otherwise leave it inside
      // the removed node.
      auto take = [](auto& into, auto& from) {
        for (auto it = from.begin(); it != from.end();) {
          if (into.contains(it->first)) ++it;  // kept for discard below
          else into.insert(from.extract(it++));
        }
      };
      take(shader.mesh_pipelines, build.mesh_pipelines);
      take(shader.instanced_pipelines, build.instanced_pipelines);
      take(shader.grass_pipelines, build.grass_pipelines);
      discard_material_build(build, gfx.device);
      for (const std::string& line : build.failures) report_to_console(*world, line);
      ++r.content_version;
    }
    job = r.material_jobs.erase(job);
  }
}

// Collects finished builds, resolves the wanted names to files, drops the entries no name leads
// to, then loads what is new or changed. The names come before the loads because the grass test
// looks files up through them.
void upload_material_shaders(VulkanRenderer& r, const Gfx& gfx, ecs::World& world, const resource::Resources& res) {
  collect_material_builds(r, gfx, &world, false);
  // The paths are gathered again when the world, its component changes or its entity count differ.
  // The last part of the key stays 0, since loaded content does not alter which shaders are named.
  if (const WorldUploadKey key{&world, world.component_changes(), world.entity_count(), 0}; r.material_paths_key != key) {
    r.material_paths = wanted_material_paths(world);
    r.material_paths_key = key;
  }
  const auto& wanted = r.material_paths;
  // With other resources the same name may mean another file, so every identity is asked again and
  // every cached shader is dropped.
  bool project_changed = !r.upload_resources || !resource::resources_equal(*r.upload_resources, res);
  // The file each wanted name is, asked once while the name stays wanted.
  std::map<std::string, std::string, std::less<>> names;
  for (const std::string& path : wanted) {
    auto known = project_changed ? r.material_names.end() : r.material_names.find(path);
    names.emplace(path, known != r.material_names.end() ? known->second : resource::resource_identity(res, path));
  }
  r.material_names = std::move(names);
  std::set<std::string_view> wanted_files;
  for (const auto& [path, file] : r.material_names) wanted_files.insert(file);
  // Holds copies of the names, because erasing an entry destroys the key a view would point to.
  std::vector<std::string> stale;
  for (const auto& [file, entry] : r.material_shaders)
    if (project_changed || !wanted_files.contains(file)) stale.push_back(file);
  if (!stale.empty()) {
    vkDeviceWaitIdle(gfx.device);
    for (const std::string& file : stale) {
      release_material_shader(r.material_shaders.at(file), gfx);
      r.material_shaders.erase(file);
    }
  }
  r.upload_resources = res;
  auto now = Clock::now();
  bool compare = file_check_due(r.last_shader_check, now);
  if (compare) r.last_shader_check = now;
  bool moved = false;
  for (auto& [path, file] : r.material_names) {
    auto time = resource::resource_modified_time(res, path);
    auto found = r.material_shaders.find(file);
    // A file without an entry is loaded at once; one that has an entry is compared only when the
    // check is due.
    if (found != r.material_shaders.end() && (!compare || !file_time_changed(found->second.file_time, time))) continue;
    if (found != r.material_shaders.end()) {
      // Changed: the name may lead to another file now (one saved in its place).
      std::string now_file = resource::resource_identity(res, path);
      moved |= now_file != file;
      file = std::move(now_file);
      auto other = r.material_shaders.find(file);
      // Another name of that file loaded it already.
      if (other != r.material_shaders.end() && !file_time_changed(other->second.file_time, time)) continue;
    }
    load_material_shader(r, gfx, world, res, file, path, time);
  }
  if (!moved) return;
  // A file none of the names leads to any more.
  wanted_files.clear();
  for (const auto& [path, file] : r.material_names) wanted_files.insert(file);
  stale.clear();
  for (const auto& [file, entry] : r.material_shaders)
    if (!wanted_files.contains(file)) stale.push_back(file);
  if (stale.empty()) return;
  vkDeviceWaitIdle(gfx.device);
  for (const std::string& file : stale) {
    release_material_shader(r.material_shaders.at(file), gfx);
    r.material_shaders.erase(file);
  }
}

// ---- textures ----

void check_project_root(VulkanRenderer& r, const Gfx& gfx, const resource::Resources& res) {
  // The first call also passes this test, with empty caches, and simply records the root.
  if (r.project_root && *r.project_root == res.root) return;
  for (auto& [file, texture] : r.texture_files) {
    vkDeviceWaitIdle(gfx.device);
    vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &texture.set);
    destroy_image(gfx, texture.image);
  }
  r.textures.clear();
  r.texture_files.clear();
  r.failed_textures.clear();
  r.project_root = res.root;
  // The root is not part of the key, so without this reset the list collected for the old project
  // could be used on.
  r.wanted_textures_key.reset();
}

// The decoded bytes of the cached texture files other than `file`.
uint64_t texture_bytes_besides(const VulkanRenderer& r, std::string_view file) {
  // Counts four bytes a pixel: a 1024x1024 image is 4,194,304 bytes. The sum starts in 64 bits, so
  // large sides do not overflow. The file itself is left out because a reload replaces its image.
  uint64_t held = 0;
  for (const auto& [name, texture] : r.texture_files)
    if (name != file) held += uint64_t{texture.image.width} * texture.image.height * 4;
  return held;
}

// Waits for the device, as a frame in flight may still sample the image. The cache entry is left
// holding dead handles, so the caller must erase it right after.
void release_texture(VulkanRenderer& r, const Gfx& gfx, CachedTexture& texture) {
  vkDeviceWaitIdle(gfx.device);
  vkFreeDescriptorSets(gfx.device, r.descriptor_pool, 1, &texture.set);
  destroy_image(gfx, texture.image);
}

// Files whose names have all moved on to other files (one was replaced by a new one).
void drop_unnamed_texture_files(VulkanRenderer& r, const Gfx& gfx) {
  std::set<std::string_view> named;
  for (const auto& [path, file] : r.textures) named.insert(file);
  for (auto it = r.texture_files.begin(); it != r.texture_files.end();) {
    if (named.contains(it->first)) {
      ++it;
      continue;
    }
    release_texture(r, gfx, it->second);
    it = r.texture_files.erase(it);
  }
}

// True when the name may have left a file no other name holds.
bool load_texture(VulkanRenderer& r, const Gfx& gfx, ecs::World& world, const resource::Resources& res,
                  const std::string& path, std::optional<FileTime> time) {
  // The first failure of a path goes to the Console; later ones just record the new file time
  // until a load succeeds or the project root changes. A name that had an image keeps it.
  auto refuse = [&](const Error& error) {
    if (!r.failed_textures.contains(path)) report_to_console(world, error.chain());
    r.failed_textures[path] = time;
    return false;
  };
  // Another name of a file loaded already (and not changed since) shares its image.
  const std::string file = resource::resource_identity(res, path);
  if (auto known = r.texture_files.find(file);
      known != r.texture_files.end() && !file_time_changed(known->second.file_time, time)) {
    // The old file must be read before the assignment below overwrites it. A name seen for the
    // first time has left nothing, so it returns false.
    auto before = r.textures.find(path);
    const bool moved = before != r.textures.end() && before->second != file;
    r.textures.insert_or_assign(path, file);
    r.failed_textures.erase(path);
    ++r.content_version;
    return moved;
  }
  auto bytes = resource::read_resource_bytes(res, path);
  if (!bytes) return refuse(bytes.error());
  const std::span<const uint8_t> data(bytes->data(), bytes->size());
  // Decoded no larger than the device draws, and weighed by that size before anything is decoded.
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties(gfx.physical_device, &properties);
  const uint32_t max_side = properties.limits.maxImageDimension2D;
  // If the header gives no size, this test is skipped and the image goes straight to the decoder.
  if (auto declared = resource::declared_image_size(data)) {
    const resource::ImageSize size = resource::fitted_image_size(*declared, max_side);
    // The fitted size is what counts, not the one in the file. The message gives whole MiB,
    // rounded down: a budget of 3,000,000 bytes reads as 2 MiB, while one under 1 MiB is given in
    // bytes.
    if (texture_bytes_besides(r, file) + size.rgba_bytes() > r.texture_budget)
      return refuse(Error(fmt::format("texture {} is {}x{}: the loaded textures would pass their budget of {}", path,
                                      size.width, size.height,
                                      r.texture_budget >= (1u << 20) ? fmt::format("{} MiB", r.texture_budget >> 20)
                                                                     : fmt::format("{} bytes", r.texture_budget))));
  }
  auto decoded = resource::decode_image(data, path, max_side);
  if (!decoded) return refuse(decoded.error());
  // Swapping with an empty temporary gives the memory back, which clear() need not do. `data`
  // points at nothing from here on and must not be read again.
  resource::Bytes().swap(*bytes);  // the file is not needed beside its pixels
  auto image = create_texture(gfx, decoded->width, decoded->height, decoded->pixels, true, path);
  Result<VkDescriptorSet> set =
      image ? create_texture_set(r, gfx, image->view) : Result<VkDescriptorSet>(std::unexpected(image.error()));
  // Either step may have failed. When it was the set, the new image has no owner yet and is
  // destroyed here. The time is kept so that a new name is not tried again each frame.
  if (!set) {
    if (image) destroy_image(gfx, *image);
    log()->error("texture {}: {}", path, set.error().chain());
    r.failed_textures[path] = time;
    return false;
  }
  // The old image goes only now that its successor is complete, so a failed reload leaves it
  // drawable. It must be erased before the emplace, which would not replace it.
  if (auto old = r.texture_files.find(file); old != r.texture_files.end()) {
    release_texture(r, gfx, old->second);
    r.texture_files.erase(old);
  }
  r.texture_files.emplace(file, CachedTexture{*image, *set, time});
  r.textures.insert_or_assign(path, file);
  r.failed_textures.erase(path);
  ++r.content_version;
  log()->info("texture loaded: {}", path);
  return true;
}

void upload_textures(VulkanRenderer& r, const Gfx& gfx, ecs::World& world, const resource::Resources& res) {
  check_project_root(r, gfx, res);
  // Includes content_version, so anything loaded since the last collection leads to a new one.
  const WorldUploadKey key{&world, world.component_changes(), world.entity_count(), r.content_version};
  if (r.wanted_textures_key != key) {
    r.wanted_textures = collect_wanted_textures(r, world, res);
    r.wanted_textures_key = key;
  }
  // A copy, because the images of this frame's interface are added below and must not stay in the
  // cached list.
  std::vector<std::string> wanted = r.wanted_textures;
  if (auto frame = world.get_resource<xui::UiFrame>())
    for (const xui::UiMesh& mesh : frame->meshes)
      if (mesh.image && !trim_white_space(*mesh.image).empty() &&
          std::find(wanted.begin(), wanted.end(), *mesh.image) == wanted.end())
        wanted.push_back(*mesh.image);
  upload_ui_font_atlas(r, gfx, world);
  auto now = Clock::now();
  bool compare = file_check_due(r.last_texture_check, now);
  if (compare) r.last_texture_check = now;
  bool changed = false;
  // A name never tried is loaded at once. Loaded and failed names are looked at again when the
  // check is due, and then loaded only if their file time differs.
  for (const std::string& path : wanted) {
    auto cached = r.textures.find(path);
    if (!compare && cached != r.textures.end()) continue;
    auto time = resource::resource_modified_time(res, path);
    if (cached != r.textures.end()) {
      // at() relies on every file in `textures` having an entry in `texture_files`; load_texture
      // sets both, and files are dropped only when no name leads to them.
      if (!compare || !file_time_changed(r.texture_files.at(cached->second).file_time, time)) continue;
    } else if (auto failed = r.failed_textures.find(path); failed != r.failed_textures.end()) {
      if (!compare || !file_time_changed(failed->second, time)) continue;
    }
    changed |= load_texture(r, gfx, world, res, path, time);
  }
  // Done after the loop, since a file one name has left may be taken up by a later name in the
  // same pass.
  if (changed) drop_unnamed_texture_files(r, gfx);
}

// ---- lights ----

// "position", "position and range", "position, colour and range".
std::string spoken_list(std::span<const std::string_view> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name gets " and ", the ones between get a comma; a single name gets neither, and no
    // names give an empty string.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// Reports a light once for as long as it stays non-finite. The list is replaced by this frame's
// lights each time, so one that recovers and then breaks again is reported again.
void report_non_finite_lights(VulkanRenderer& r, ecs::World& world) {
  std::vector<ecs::Entity> now;
  for (const lights::NonFiniteLight& light : lights::non_finite_lights(world)) {
    now.push_back(light.entity);
    if (std::find(r.reported_lights.begin(), r.reported_lights.end(), light.entity) != r.reported_lights.end())
      continue;
    auto name = world.get<scene::Name>(light.entity);
    // Chooses the wording by count: none listed gives "its values are not finite", one gives "its
    // position is not finite", two give "its position and range are not finite".
    const std::string what = light.values.empty()      ? std::string("values are")
                             : light.values.size() == 1 ? spoken_list(light.values) + " is"
                                                        : spoken_list(light.values) + " are";
    report_to_console(world, fmt::format("light {}: its {} not finite; it is skipped",
                                         name && !name->value.empty() ? name->value : fmt::format("{}", light.entity),
                                         what));
  }
  r.reported_lights = std::move(now);
}

}  // namespace

// The order matters. Ray structures are built from the uploaded meshes, so they follow them, and
// only after a new gather. Textures come last, so that content_version already includes what the
// shader step changed in this upload.
void upload_scene(VulkanRenderer& r, Gfx& gfx, ecs::World& world) {
  for (const std::string& line : r.pending_reports) report_to_console(world, line);
  r.pending_reports.clear();
  report_non_finite_lights(r, world);
  const bool gathered = gather_water_rays(r, gfx, world);
  upload_world_meshes(r, gfx, world);
  if (gathered) upload_ray_scene(r, gfx, world);
  upload_water_ray_buffers(r, gfx);
  std::optional<resource::Resources> res;
  // Copied out of the world, so that no borrow is held while the later steps take the world as
  // mutable.
  if (auto found = world.get_resource<resource::Resources>()) res = *found;
  // Without resources no file can be resolved, so the shaders and their names are dropped.
  // Resetting upload_resources makes the next project count as changed. Builds still running find
  // no entry later and are discarded. The cached textures stay until another root comes.
  if (!res) {
    prepare_volume_shadows(r, gfx, world, nullptr);
    r.water_ray_scene.reset();
    drop_water_ray_buffers(r, gfx);
    if (!r.material_shaders.empty()) {
      vkDeviceWaitIdle(gfx.device);
      for (auto& [file, shader] : r.material_shaders) release_material_shader(shader, gfx);
      r.material_shaders.clear();
    }
    r.material_names.clear();
    r.upload_resources.reset();
    return;
  }
  upload_material_shaders(r, gfx, world, *res);
  upload_models(r, gfx, world, *res);
  prepare_volume_shadows(r, gfx, world, &*res);
  upload_textures(r, gfx, world, *res);
}

// Does not wait for the device itself, so the caller must have made sure that no frame in flight
// uses these objects.
void release_upload_caches(VulkanRenderer& r, const Gfx& gfx) {
  // Comes first and blocks until every worker is done, since the workers still create objects on
  // the device; what they made is destroyed.
  collect_material_builds(r, gfx, nullptr, true);
  for (auto& [file, shader] : r.material_shaders) release_material_shader(shader, gfx);
  r.material_shaders.clear();
  r.material_names.clear();
  // Just the images are destroyed; the descriptor sets remain allocated until their pool is reset
  // or destroyed.
  for (auto& [file, texture] : r.texture_files) destroy_image(gfx, texture.image);
  r.textures.clear();
  r.texture_files.clear();
  r.failed_textures.clear();
  if (r.ui_pass) {
    // The atlas image is reached through the pass, so it is destroyed before the pass is.
    if (r.ui_pass->font_atlas) destroy_image(gfx, r.ui_pass->font_atlas->image);
    destroy_ui_pass(*r.ui_pass, gfx);
    r.ui_pass.reset();
  }
  release_world_meshes(r, gfx);
}

}  // namespace zub::render
