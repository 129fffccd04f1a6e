#include "zub/xui/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <imgui.h>
#include <imgui_freetype.h>

#include "zub/ecs/fatal.hpp"

namespace zub::xui {
namespace {

// Latin with its first extension, general punctuation, the euro sign and arrows.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190, 0x2193, 0};

// Pixel sizes the atlas holds; a text draws with the smallest one at least as large
// as its size in pixels, so glyphs are only ever scaled down a little.
constexpr float kPixelSizes[] = {12, 15, 18, 22, 27, 33, 41, 51, 64, 80};

bool build_atlas(ImFontAtlas& atlas, std::span<const unsigned char> font, std::size_t size_count, std::vector<ImFont*>& out) {
  atlas.Clear();
  out.clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas.TexDesiredWidth = TextFacility::max_atlas_side;
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  for (std::size_t i = 0; i < size_count; ++i) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes live in the program image
    config.OversampleH = config.OversampleV = 1;
    config.PixelSnapH = false;
    // ImGui's signature takes a mutable pointer but only reads when it does not own the data.
    ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(font.data()), static_cast<int>(font.size()),
                                           kPixelSizes[i], &config, kGlyphRanges);
    if (!f) return false;
    out.push_back(f);
  }
  if (!atlas.Build()) return false;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
  return w <= TextFacility::max_atlas_side && h <= TextFacility::max_atlas_side;
}

}  // namespace

std::optional<std::span<const unsigned char>> find_embedded_font(std::string_view name) {
  for (const EmbeddedFont& f : embedded_fonts())
    if (f.name == name) return f.data;
  return std::nullopt;
}

TextFacility::TextFacility() : atlas_(std::make_unique<ImFontAtlas>()) {
  auto font = find_embedded_font("inter_regular");
  if (!font) ecs::fatal("the interface font inter_regular is not built into the program");
  // Fewer sizes when the ladder does not fit the atlas limit.
  for (std::size_t count = std::size(kPixelSizes); count > 0; --count)
    if (build_atlas(*atlas_, *font, count, fonts_)) return;
  ecs::fatal("the interface font atlas could not be built");
}

TextFacility::~TextFacility() = default;
TextFacility::TextFacility(TextFacility&&) noexcept = default;
TextFacility& TextFacility::operator=(TextFacility&&) noexcept = default;

void TextFacility::begin_frame(float pixels_per_point) { pixels_per_point_ = pixels_per_point > 0 ? pixels_per_point : 1; }

ImFont* TextFacility::font_for(float size_points) const {
  float px = size_points * pixels_per_point_;
  for (ImFont* f : fonts_)
    if (f->FontSize >= px) return f;
  return fonts_.back();
}

std::pair<float, float> TextFacility::measure(std::string_view text, float size_points, bool wrap, float wrap_width) const {
  ImFont* font = font_for(size_points);
  float wrap_at = wrap ? std::max(wrap_width, 1.0f) : 0.0f;
  ImVec2 size = font->CalcTextSizeA(size_points, FLT_MAX, wrap_at, text.data(), text.data() + text.size());
  return {size.x, size.y};
}

std::optional<AtlasChange> TextFacility::take_atlas_change() {
  if (atlas_sent_) return std::nullopt;
  atlas_sent_ = true;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas_->GetTexDataAsRGBA32(&pixels, &w, &h);
  AtlasChange change;
  change.width = static_cast<std::uint64_t>(w);
  change.height = static_cast<std::uint64_t>(h);
  change.pixels.resize(change.width * change.height * 4);
  // ImGui writes white with coverage in alpha; the interface works premultiplied.
  for (std::size_t i = 0; i < change.width * change.height; ++i) {
    std::uint8_t a = pixels[i * 4 + 3];
    std::memset(&change.pixels[i * 4], a, 4);
  }
  return change;
}

std::pair<float, float> FacilityMeasurer::measure_text(std::string_view text, float font_size, bool wrap, float wrap_width) {
  if (cache_.sizes.size() > 4096) cache_.sizes.clear();
  // An overflowing layout may ask to wrap at NaN or infinity: neither is a width to break at.
  if (!std::isfinite(wrap_width)) wrap = false;
  auto key = std::make_tuple(std::string(text), font_size, wrap, wrap ? wrap_width : 0.0f, facility_.pixels_per_point());
  auto it = cache_.sizes.find(key);
  if (it != cache_.sizes.end()) return it->second;
  auto size = facility_.measure(text, font_size, wrap, wrap_width);
  cache_.sizes.emplace(std::move(key), size);
  return size;
}

}  // namespace zub::xui
