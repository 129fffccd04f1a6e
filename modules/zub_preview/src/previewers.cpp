// The previewers and the choice among them by extension.

#include "zub/preview/previewers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include <stb/stb_image_resize.h>

#include "zub/audio/decode.hpp"
#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/preview/model_import.hpp"
#include "zub/resource/image_decode.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/model/model_asset.hpp"
#include "zub/render/shapes.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/model_loading.hpp"
#include "zub/scene/transform.hpp"
#include "temporary_paths.hpp"

namespace zub::preview {
namespace {

namespace fs = std::filesystem;

// The extension lists hold lower-case names without the dot, the form path_extension returns.
// one_of compares exactly, so an entry in upper case would not match.
constexpr std::array<std::string_view, 18> image_extensions = {
    "png", "jpg", "jpeg", "gif", "bmp", "ico", "tif", "tiff", "tga",
    "dds", "hdr", "pnm", "pbm", "pgm", "ppm", "qoi", "webp", "svg"};
constexpr std::array<std::string_view, 4> model_extensions = {"zmodel", "gltf", "glb", "obj"};
// These formats go through import_model_with_blender first; preview_model then reads the manifest
// the conversion leaves behind.
constexpr std::array<std::string_view, 3> converted_extensions = {"fbx", "stl", "usdz"};
constexpr std::array<std::string_view, 10> video_extensions = {"mp4", "m4v", "mov", "avi", "mkv",
                                                               "mpg", "mpeg", "ogv", "wmv", "webm"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// The view borrows the bytes, so the buffer must outlive it; text_or_binary_content copies the
// text out before its buffer goes away.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Result<PreviewContent> image_content(const resource::Resources& resources, std::string_view path) {
  auto image = preview_image(resources, path);
  if (!image) return std::unexpected(image.error());
  return PreviewContent(ImageContent{std::nullopt, fit_preview_image(std::move(*image))});
}

Result<PreviewContent> font_content(const resource::Resources& resources, std::string_view path) {
  auto read = read_preview_bytes(resources, path, font_read_limit);
  if (!read) return std::unexpected(read.error());
  // Unlike text, a font is not shown from its first part: a file that runs past the limit is
  // refused before preview_font sees the bytes.
  if (read->longer) return fail("This font exceeds the 32 MiB preview limit");
  auto image = preview_font(read->bytes);
  if (!image) return std::unexpected(image.error());
  return PreviewContent(ImageContent{std::nullopt, std::move(*image)});
}

// Reduces a decoded sound to a short row of peaks plus its length in seconds. The samples
// themselves do not go into the result.
Result<PreviewContent> sound_content(const resource::Resources& resources, std::string_view path) {
  auto read = read_preview_bytes(resources, path, sound_read_limit);
  if (!read) return std::unexpected(read.error());
  if (read->longer) return fail("This audio file exceeds the 64 MiB preview limit");
  auto sound = audio::decode_sound_file(read->bytes, path_extension(path));
  if (!sound) return std::unexpected(sound.error());
  const std::size_t frames = sound->frames.size();
  // Rounding the division up keeps the number of peaks at or below sound_peak_count. If that count
  // were 100, 250 frames would give slices of (250 + 99) / 100 = 3 frames and 84 peaks, the last
  // covering one frame. The floor of 1 keeps the loop below advancing; a sound with no frames
  // yields no peaks.
  const std::size_t slice = std::max<std::size_t>(1, (frames + sound_peak_count - 1) / sound_peak_count);
  SoundContent out;
  for (std::size_t start = 0; start < frames; start += slice) {
    float peak = 0;
    // One peak covers both channels: it is the largest absolute sample on either side within the
    // slice. The bound is clamped because the last slice may be shorter than the others.
    for (std::size_t i = start; i < std::min(frames, start + slice); ++i)
      peak = std::max({peak, std::fabs(sound->frames[i][0]), std::fabs(sound->frames[i][1])});
    out.peaks.push_back(peak);
  }
  // Dividing in double keeps long sounds precise, and the floor of 1 avoids a division by zero
  // when the decoder reports a rate of 0.
  out.duration = static_cast<float>(double(frames) / std::max<std::uint32_t>(sound->sample_rate, 1));
  return PreviewContent(std::move(out));
}

Result<PreviewContent> model_content(const resource::Resources& resources, std::string_view path) {
  auto model = preview_model(resources, path);
  if (!model) return std::unexpected(model.error());
  return PreviewContent(ModelContent{std::move(model->triangles), model->total});
}

// Converts the model into a fresh temporary folder, then previews the result as an ordinary model.
// The triangles are copied into the returned content, so it does not depend on the folder's files
// afterwards.
Result<PreviewContent> converted_model_content(const resource::Resources& resources, std::string_view path,
                                               const Abandoned& abandoned) {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("{}", ec.message());
  auto made = make_temporary_folder(temp);
  if (!made) return std::unexpected(made.error());
  RemovedFolder folder(*made);
  auto source = resource::resolve_resource_for_reading(resources, path);
  if (!source) return std::unexpected(source.error());
  // The source path is made absolute so that it does not depend on the working directory. The
  // abandoned callback goes along so the import can learn that the result is no longer wanted.
  auto manifest = import_model_with_blender(fs::absolute(*source), folder.path, abandoned);
  if (!manifest) return std::unexpected(manifest.error());
  std::string name = manifest->filename().string();
  if (name.empty() || !is_valid_utf8(name)) return fail("Missing converted model name");
  // The converted model is looked up by bare file name in a Resources rooted at the temporary
  // folder, not in the caller's project. That is why the name must be non-empty, valid UTF-8.
  auto model = preview_model(resource::Resources{folder.path, nullptr}, name);
  if (!model) return std::unexpected(model.error());
  return PreviewContent(ModelContent{std::move(model->triangles), model->total});
}

Vec3 corner(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }
std::array<float, 3> array_of(Vec3 v) { return {v.x, v.y, v.z}; }

// World matrices by entity id: parents first, whatever their place in the file; a
// parent missing from the file, or a loop of parents, counts as no parent.
std::unordered_map<std::uint32_t, Mat4> fab_world_matrices(const gamesys::SceneFile& fab) {
  // emplace keeps the first entry, so when several entities share an id, a parent reference
  // resolves to the first of them in the file.
  std::unordered_map<std::uint32_t, const gamesys::EntityData*> by_id;
  for (const auto& e : fab.entities) by_id.emplace(e.id, &e);
  std::unordered_map<std::uint32_t, Mat4> world;
  for (const auto& e : fab.entities) {
    // The chain runs from this entity up to its highest ancestor without a matrix yet. The walk
    // ends at a root, or at an entity whose parent is already in world and can be used as it is.
    std::vector<const gamesys::EntityData*> chain{&e};
    while (true) {
      const gamesys::EntityData* top = chain.back();
      if (!top->parent || world.contains(*top->parent)) break;
      auto parent = by_id.find(*top->parent);
      // The search through the chain is what ends a loop. With A parented to B and B to A,
      // starting at A gives the chain A, B and stops there. B is then placed as a root and A is
      // placed under B.
      if (parent == by_id.end() || std::find(chain.begin(), chain.end(), parent->second) != chain.end()) break;
      chain.push_back(parent->second);
    }
    // Walking the chain backwards places each ancestor before its child, so the parent lookup
    // below finds a finished matrix.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const gamesys::EntityData* d = *it;
      if (world.contains(d->id)) continue;
      Mat4 local = scene::transform_matrix(d->transform);
      auto parent = d->parent ? world.find(*d->parent) : world.end();
      // The parent goes on the left: a point is taken by the local transform first and by the
      // parent's matrix after. Each entity's own id ends up in the map, which fab_content relies
      // on when it calls at().
      world.emplace(d->id, parent != world.end() ? parent->second * local : local);
    }
  }
  return world;
}

// Gathers the geometry of the visible entities into one triangle list in the Fab's world space.
// Unlike sample_model_meshes, it does not recentre or rescale the combined result.
Result<PreviewContent> fab_content(const resource::Resources& resources, std::string_view path) {
  auto text = resource::read_resource_text(resources, path);
  if (!text) return std::unexpected(text.error());
  auto fab = gamesys::read_scene_file(*text);
  if (!fab) return std::unexpected(fab.error());
  auto world = fab_world_matrices(*fab);
  ModelContent out;
  for (const auto& e : fab->entities) {
    // Matrices were computed for every entity beforehand, so one without a model, or with a hidden
    // one, still moves its children. Hiding a parent does not hide the children's models.
    if (!e.model || !e.model->visible) continue;
    const gamesys::Model& model = *e.model;
    const Mat4& m = world.at(e.id);
    auto place = [&](const std::array<float, 3>& p) { return array_of(transform_point(m, corner(p))); };
    // An empty mesh_asset selects a built-in shape, whose triangles take the model's colour
    // directly. A loaded asset has colours of its own, and there the model's colour is multiplied
    // in as a tint.
    if (model.mesh_asset.empty()) {
      render::ShapeMesh shape = render::shape_mesh(model.mesh);
      auto at = [&](std::uint32_t i) {
        const float* p = shape.vertices[i].position;
        return place({p[0], p[1], p[2]});
      };
      for (std::size_t i = 0; i + 2 < shape.indices.size(); i += 3)
        out.triangles.push_back({{model.color.x, model.color.y, model.color.z, model.color.w},
                                 at(shape.indices[i]), at(shape.indices[i + 1]), at(shape.indices[i + 2])});
      out.total_triangles += shape.indices.size() / 3;
      continue;
    }
    // preview_model returns the part centred on the origin with its longest side scaled to 1, and
    // the entity's matrix is applied to that. One part that fails to load fails the whole Fab
    // preview, with the asset named in the error.
    auto part = preview_model(resources, model.mesh_asset);
    if (!part) return std::unexpected(part.error().context(fmt::format("loading Fab model {}", model.mesh_asset)));
    const std::array<float, 4> tint{model.color.x, model.color.y, model.color.z, model.color.w};
    for (PreviewTriangle t : part->triangles) {
      for (int c = 0; c < 4; ++c) t.color[c] *= tint[c];
      t.a = place(t.a), t.b = place(t.b), t.c = place(t.c);
      out.triangles.push_back(t);
    }
    // This adds the part's full count, not the number of sampled triangles, so the total can be
    // larger than the list that is drawn.
    out.total_triangles += part->total;
  }
  if (out.total_triangles == 0) return fail("The Fab has no 3D model geometry to preview");
  return PreviewContent(std::move(out));
}

// Hands over a path instead of decoded content. canonical resolves symbolic links and fails when
// the file does not exist, so a missing video is reported here.
Result<PreviewContent> video_content(const resource::Resources& resources, std::string_view path) {
  auto file = resource::resolve_resource_for_reading(resources, path);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  fs::path canonical = fs::canonical(*file, ec);
  if (ec) return fail("{}: {}", file->string(), ec.message());
  VideoContent video;
  video.path = std::move(canonical);
  return PreviewContent(std::move(video));
}

// Valid UTF-8 but for a character cut at the very end: how many bytes it took.
std::size_t cut_character_length(std::string_view text) {
  // A UTF-8 character has at most four bytes, so a cut one leaves at most three. Continuation
  // bytes are skipped until the lead byte tells the full length. A tail of F0 9F 98 reaches F0 at
  // back = 3, which wants 4 bytes, so 3 is returned; a tail ending in an ASCII letter returns 0.
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    std::size_t at = text.size() - back;
    auto lead = static_cast<unsigned char>(text[at]);
    if ((lead & 0xC0) == 0x80) continue;
    std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return want > back ? back : 0;
  }
  return 0;
}

// The fallback for whatever build_asset_preview does not recognise: the content, not the name,
// decides between text and bytes. An empty file counts as empty plain text.
Result<PreviewContent> text_or_binary_content(const resource::Resources& resources, std::string_view path) {
  auto read = read_preview_bytes(resources, path, text_read_limit);
  if (!read) return std::unexpected(read.error());
  std::string_view text = as_text(read->bytes);
  // Only a read stopped by the limit can have split a character, so only then is the tail trimmed.
  // A complete file that ends in half a character is treated as binary. The shortened text is
  // validated again, since the fault may lie earlier in it.
  if (read->longer && !is_valid_utf8(text)) {
    std::size_t cut = cut_character_length(text);
    if (cut && is_valid_utf8(text.substr(0, text.size() - cut))) text.remove_suffix(cut);
  }
  // A NUL is valid UTF-8, so it needs its own test; a file containing one is shown as bytes.
  if (is_valid_utf8(text) && text.find('\0') == std::string_view::npos) {
    std::string ext = path_extension(path);
    TextKind kind = ext == "x" || ext == "zx" ? TextKind::Script : ext == "md" ? TextKind::Markdown : TextKind::Plain;
    return PreviewContent(TextContent{std::string(text), read->longer, kind});
  }
  BinaryContent binary;
  // The binary view keeps fewer bytes when the read returned more than binary_kept_bytes, and the
  // flag records that some were dropped.
  binary.truncated = read->bytes.size() > binary_kept_bytes;
  binary.bytes.assign(read->bytes.begin(), read->bytes.begin() + std::min(read->bytes.size(), binary_kept_bytes));
  return PreviewContent(std::move(binary));
}

}  // namespace

// Returns the part after the last dot of the file name, with ASCII letters lowered: "art/Hero.PNG"
// gives "png" and "a.tar.gz" gives "gz". Both slash kinds separate folders, so a dot in a folder
// name is not taken for an extension.
std::string path_extension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".config" gives an empty result. The
  // name ".." needs its own test because its last dot is at index 1.
  if (name == ".." || dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  if (!is_valid_utf8(ext)) return {};
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Reads at most limit bytes and reports through longer whether the file goes on. Callers choose
// what that means: images, fonts and sounds are refused, while text is shown cut short.
Result<PreviewBytes> read_preview_bytes(const resource::Resources& resources, std::string_view path,
                                        std::size_t limit) {
  auto file = resource::resolve_resource_for_reading(resources, path);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  // A FIFO or a device would stall the preview thread.
  if (!fs::is_regular_file(*file, ec)) return fail("reading {}: not a regular file", file->string());
  resource::FileReadStep step{};
  auto read = resource::read_regular_file_start(*file, limit, &step);
  if (!read) {
    switch (step) {
      case resource::FileReadStep::open: return fail("opening {}: {}", file->string(), read.error().chain());
      case resource::FileReadStep::memory: return fail("reading {}: out of memory", file->string());
      case resource::FileReadStep::size:  // a start is read whatever the file's size
      case resource::FileReadStep::read: break;
    }
    return fail("reading {}: {}", file->string(), read.error().chain());
  }
  return PreviewBytes{std::move(read->bytes), read->longer};
}

// Raster files take this path too: preview_svg picks the decoder from the extension. The image
// comes back at its decoded size; image_content is what shrinks it.
Result<resource::ResourceImage> preview_image(const resource::Resources& resources, std::string_view path) {
  auto read = read_preview_bytes(resources, path, image_read_limit);
  if (!read) return std::unexpected(read.error());
  if (read->longer) return fail("This image exceeds the 64 MiB input limit");
  return preview_svg(read->bytes, path_extension(path), path);
}

resource::ResourceImage fit_preview_image(resource::ResourceImage image, std::uint32_t side) {
  if (std::max(image.width, image.height) <= side) return image;
  // The smaller ratio makes both sides fit while keeping the proportions. With side 256, a
  // 1024x512 image has ratios 0.25 and 0.5, takes 0.25 and becomes 256x128. The floor of 1 below
  // keeps a very thin image from rounding to a side of zero.
  double ratio = std::min(double(side) / image.width, double(side) / image.height);
  auto w = static_cast<std::uint32_t>(std::max(1.0, std::round(image.width * ratio)));
  auto h = static_cast<std::uint32_t>(std::max(1.0, std::round(image.height * ratio)));
  resource::ResourceImage out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  // The 4 and 3 name four channels with alpha at index 3, so colours are weighted by alpha while
  // filtering and transparent pixels do not bleed into the edges. The zero strides mean tightly
  // packed rows.
  stbir_resize_uint8_generic(image.pixels.data(), int(image.width), int(image.height), 0, out.pixels.data(), int(w),
                             int(h), 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                             nullptr);
  return out;
}

// Normalises the meshes together and thins their triangles to about model_triangle_budget. One
// centre and one scale serve all meshes, so the parts keep their relative places and sizes.
Result<ModelPreview> sample_model_meshes(const std::vector<PreviewMesh>& meshes) {
  std::uint64_t total = 0;
  // The inverted infinite bounds let the first finite point set both ends. If there is none, lo +
  // hi is not a number and the check below rejects the model.
  Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const PreviewMesh& mesh : meshes) {
    total += mesh.indices.size() / 3;
    for (const auto& p : mesh.positions) {
      Vec3 v = corner(p);
      // A single infinite or NaN position would spoil the bounds of the whole model, so it is left
      // out here; triangles that use it are dropped later.
      if (!is_finite(v)) continue;
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
  }
  Vec3 centre = (lo + hi) * 0.5f;
  float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
  // Only the longest side has to be above zero, so a flat model passes while a single point fails.
  // This also guards the division by size.
  if (!is_finite(centre) || !std::isfinite(size) || !(size > 0)) return fail("The model has invalid or empty bounds");
  // Rounded up, so that taking every step-th triangle stays near the budget. With a budget of 1000
  // and 2500 triangles, step is 3499 / 1000 = 3 and one mesh yields 834.
  const std::uint64_t step = total == 0 ? 1 : (total + model_triangle_budget - 1) / model_triangle_budget;
  ModelPreview out;
  out.total = total;
  // Sampling restarts at triangle 0 in each mesh, so even a tiny mesh keeps a triangle. Each mesh
  // may therefore add one beyond its share, which is why the mesh count is added.
  out.triangles.reserve(std::min<std::uint64_t>(total, model_triangle_budget + meshes.size()));
  for (const PreviewMesh& mesh : meshes) {
    const std::size_t count = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < count; t += step) {
      std::array<Vec3, 3> c;
      bool usable = true;
      for (int k = 0; k < 3 && usable; ++k) {
        std::uint32_t i = mesh.indices[t * 3 + k];
        // The index is checked before the position is read; an index out of range or a non-finite
        // corner drops the whole triangle.
        usable = i < mesh.positions.size() && is_finite(corner(mesh.positions[i]));
        // Moves the centre to the origin and makes the longest side 1. For bounds of 0 to 4 in x
        // and 0 to 2 in y, x ends up within -0.5 to 0.5 and y within -0.25 to 0.25.
        if (usable) c[k] = (corner(mesh.positions[i]) - centre) * (1.0f / size);
      }
      if (usable) out.triangles.push_back({mesh.color, array_of(c[0]), array_of(c[1]), array_of(c[2])});
    }
  }
  if (out.triangles.empty()) return fail("The model has no readable triangles");
  return out;
}

// Brings both kinds of model to a common list of PreviewMesh, which sample_model_meshes then
// normalises. A zmodel contributes a single frame; other formats contribute all their parts.
Result<ModelPreview> preview_model(const resource::Resources& resources, std::string_view path) {
  std::vector<PreviewMesh> meshes;
  if (path_extension(path) == "zmodel") {
    auto asset = render::read_model_manifest(resources, path);
    if (!asset) return std::unexpected(asset.error());
    auto has_mesh = [](const std::vector<std::optional<std::string>>& frame) {
      return std::any_of(frame.begin(), frame.end(), [](const auto& f) { return f.has_value(); });
    };
    const std::vector<std::optional<std::string>>* frame = nullptr;
    // The rest frame is preferred, but only when its index is in range and it has at least one
    // mesh. Otherwise the loop below takes the first frame that has one.
    if (asset->rest && *asset->rest < asset->frames.size() && has_mesh(asset->frames[*asset->rest]))
      frame = &asset->frames[*asset->rest];
    for (std::size_t i = 0; !frame && i < asset->frames.size(); ++i)
      if (has_mesh(asset->frames[i])) frame = &asset->frames[i];
    if (!frame) return fail("The model has no visible geometry");
    // Slots pair a frame's mesh with the material of the same index. An empty slot is skipped, and
    // a slot without a material is not shown.
    for (std::size_t slot = 0; slot < frame->size() && slot < asset->materials.size(); ++slot) {
      if (!(*frame)[slot]) continue;
      auto vertices = render::load_model_asset_mesh(resources, path, *(*frame)[slot]);
      if (!vertices) return std::unexpected(vertices.error());
      PreviewMesh mesh;
      const Vec4& c = asset->materials[slot].color;
      mesh.color = {c.x, c.y, c.z, c.w};
      for (const auto& v : *vertices) mesh.positions.push_back({v.position[0], v.position[1], v.position[2]});
      mesh.indices.resize(mesh.positions.size());
      // The loaded vertices are a plain run of triangles, three at a time, so counting indices 0,
      // 1, 2 and on give them the indexed form the sampler expects.
      for (std::size_t i = 0; i < mesh.indices.size(); ++i) mesh.indices[i] = static_cast<std::uint32_t>(i);
      meshes.push_back(std::move(mesh));
    }
  } else {
    auto parts = resource::load_model(resources, path);
    if (!parts) return std::unexpected(parts.error());
    for (const resource::ModelPart& part : *parts) {
      resource::PartGeometry placed = resource::placed_geometry(part);
      meshes.push_back({std::move(placed.positions), std::move(placed.indices), part.color});
    }
  }
  return sample_model_meshes(meshes);
}

// The first match decides, and the name alone picks the branch up to the text fallback. A file
// without an extension matches none of the lists.
Result<PreviewContent> build_asset_preview(const resource::Resources& resources, std::string_view path,
                                           const Abandoned& abandoned) {
  const std::string ext = path_extension(path);
  if (one_of(image_extensions, ext)) return image_content(resources, path);
  if (ext == "ttf" || ext == "otf") return font_content(resources, path);
  if (one_of(model_extensions, ext)) return model_content(resources, path);
  if (one_of(converted_extensions, ext)) return converted_model_content(resources, path, abandoned);
  if (ext == "zfab") return fab_content(resources, path);
  if (one_of(video_extensions, ext)) return video_content(resources, path);
  if (gamesys::is_sound_file(path)) return sound_content(resources, path);
  return text_or_binary_content(resources, path);
}

// Starts the build on its own thread and returns at once, holding either the receiving end or the
// reason the thread did not start. poll_asset_preview later replaces the loading state with the
// outcome.
AssetPreview spawn_asset_preview_worker(resource::Resources resources, std::string path, PreviewBuilder build) {
  AssetPreview preview;
  preview.path = path;
  // The worker sends exactly one message, so room for one lets it finish without waiting for a
  // poll.
  auto [tx, rx] = core::make_channel<PreviewMessage>(1);
  // The sender and resources sit behind a shared pointer so the closure stays copyable and can
  // still move them out, although its call operator is const.
  auto job = std::make_shared<std::pair<core::Sender<PreviewMessage>, resource::Resources>>(std::move(tx),
                                                                                          std::move(resources));
  auto started = core::spawn_named_thread("zub-asset-preview", [job, path, build = std::move(build)] {
    // Owned by this frame, so the channel closes when the body ends, also by an exception.
    core::Sender<PreviewMessage> outcome = std::move(job->first);
    resource::Resources mine = std::move(job->second);
    // The callback refers to the sender on this frame, so it must not be kept beyond the build
    // call. It turns true once the channel is no longer connected.
    Abandoned abandoned = [&outcome] { return !outcome.connected(); };
    outcome.send(build(mine, path, abandoned));
  });
  if (started) preview.content = LoadingContent{std::move(rx)};
  else preview.content = ErrorContent{started.error().chain()};
  return preview;
}

// Returns true while the result is still pending, so the caller knows to poll again. Once the
// content has been settled, further calls change nothing and return false.
bool poll_asset_preview(AssetPreview& preview) {
  auto* loading = std::get_if<LoadingContent>(&preview.content);
  if (!loading) return false;
  std::optional<PreviewMessage> message;
  switch (loading->channel.try_recv(message)) {
    case core::RecvStatus::empty: return true;
    case core::RecvStatus::value:
      // Assigning the content destroys the LoadingContent that loading points into, so loading
      // must not be used after this. The message is a local and survives the assignment.
      if (*message) preview.content = std::move(**message);
      else preview.content = ErrorContent{message->error().chain()};
      break;
    // A channel closed without a message means the worker ended before sending, for instance by an
    // exception, so a fixed error replaces the endless loading state.
    case core::RecvStatus::closed: preview.content = ErrorContent{std::string(preview_lost_message)}; break;
  }
  return false;
}

// Finds the last line that is neither blank nor equal to except; an empty except excludes nothing.
// For "a\r\nb\n\n" with except "b" it returns "a". The line is returned with its indentation.
std::optional<std::string> last_nonblank_line(std::string_view bytes, std::string_view except) {
  std::string text = utf8_lossy(bytes);
  std::optional<std::string_view> last;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    // The carriage return is removed only as part of a line ending, and before the comparison, so
    // except matches lines of either style.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!trim_white_space(line).empty() && (except.empty() || line != except)) last = line;
  }
  if (!last) return std::nullopt;
  // last points into the local text, so the line is copied before that goes away.
  return std::string(*last);
}

}  // namespace zub::preview
