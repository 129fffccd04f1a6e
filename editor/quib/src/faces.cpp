/*
 * Turns a mood name into a picture for the assistant panel. An unknown mood becomes "happy", the
 * matching embedded image is decoded to four-channel pixels, and those are uploaded as a texture.
 * The result is kept in the panel's `faces` map under the resolved mood, so later frames reuse it.
 */
#include "zub/editor/quib/faces.hpp"

#include <stb/stb_image.h>

#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/quib/panel.hpp"

namespace zub::editor::quib {

namespace {

struct Face {
  std::string_view mood;
  std::span<const unsigned char> (*bytes)();
};
constexpr Face faces[] = {{"happy", embedded::face_happy}, {"fetch", embedded::face_fetch},
                          {"sniff", embedded::face_sniff}, {"dig", embedded::face_dig},
                          {"zoomies", embedded::face_zoomies}, {"sit", embedded::face_sit}};

}  // namespace

// Returns the table's own view of a string literal, so the result stays valid after the caller's
// argument is gone.
std::string_view face_mood(std::string_view mood) {
  for (const Face& f : faces)
    if (f.mood == mood) return f.mood;
  return "happy";
}

std::optional<resource::ResourceImage> decode_face(std::string_view mood) {
  mood = face_mood(mood);
  for (const Face& f : faces) {
    if (f.mood != mood) continue;
    std::span<const unsigned char> png = f.bytes();
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
    if (!pixels) return std::nullopt;
    resource::ResourceImage image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    // stb_image was asked for 4 channels, so a 96 by 96 face takes 96 * 96 * 4 = 36864 bytes,
    // whatever channel count the file had.
    image.pixels.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(pixels);
    return image;
  }
  return std::nullopt;
}

std::optional<ImTextureID> quib_face_texture(QuibPanel& panel, std::string_view mood) {
  const std::string key(face_mood(mood));
  auto it = panel.faces.find(key);
  if (it == panel.faces.end()) {
    // Decoded once per mood; without a painter (id 0) the face stays away, also later.
    std::optional<preview::PreviewTexture> texture;
    if (auto image = decode_face(key)) assets::upload_preview_texture(texture, *image);
    it = panel.faces.emplace(key, texture.value_or(preview::PreviewTexture{})).first;
  }
  if (it->second.id == 0) return std::nullopt;
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second.id));
}

}  // namespace zub::editor::quib
