#pragma once
// The interface runtime: per-camera state kept across frames (InterfaceRuntime),
// the host's caches (UiHost), the viewport the host program hands in (UiViewport)
// and the tessellated frame handed to the renderer (UiFrame).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/resource/file_cache.hpp"
#include "zub/resource/resources.hpp"
#include "zub/xui/doc.hpp"
#include "zub/xui/fonts.hpp"
#include "zub/xui/layout.hpp"
#include "zub/xui/paint.hpp"

namespace zub::xui {

struct EntityInterfaceState {
  // element id -> classes added by presses, in order, no name twice
  std::map<std::string, std::vector<std::string>, std::less<>> classes;
  // element id -> shown flag, for this camera only
  VisibilityOverrides visibility;
};

struct InterfaceRuntime {
  static constexpr std::string_view type_name = "zub_xui::InterfaceRuntime";
  std::map<ecs::Entity, EntityInterfaceState> states;
};

struct UiFontAtlas {
  std::vector<std::uint8_t> pixels;  // RGBA8 premultiplied, row by row
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t version = 0;  // grows with every change
};

struct UiHost {
  static constexpr std::string_view type_name = "zub_xui::runtime::UiHost";
  TextFacility text_facility;
  TextCache text_cache;
  std::vector<BoxPath> hovered;
  UiFontAtlas atlas;
  std::optional<BoxPath> pressed;
  // By file, read once however it is named; none where the last load failed.
  resource::FileCache<std::shared_ptr<const Element>> documents;
  resource::FileCache<std::pair<float, float>> image_sizes;  // by file, read once however it is named
  std::map<std::string, std::string, std::less<>> reported_errors;
  std::optional<ecs::Entity> camera;
  // Refusals so far (embedded documents or images escaping the project, nesting too
  // deep), reported once each.
  std::map<std::string, bool, std::less<>> reported_refusals;
  // The atlas as last handed to a frame; shared until the atlas changes again.
  std::shared_ptr<const UiFontAtlas> atlas_snapshot;
};

struct UiViewport {
  static constexpr std::string_view type_name = "zub_xui::UiViewport";
  std::pair<float, float> size{0, 0};    // points
  std::pair<float, float> origin{0, 0};  // window pixels
  float pixels_per_point = 1;
  float points_per_pixel = 1;
};

// The viewport of a picture of `width` x `height` pixels at `pixels_per_point`
// (at least 0.1), with the pointer counted from its top-left corner.
UiViewport ui_viewport(std::uint32_t width, std::uint32_t height, float pixels_per_point);

struct UiMesh {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::optional<std::string> image;  // none: the font atlas
  Rect clip;
};

struct UiFrame {
  static constexpr std::string_view type_name = "zub_xui::UiFrame";
  std::vector<UiMesh> meshes;  // paint order
  std::shared_ptr<const UiFontAtlas> font_atlas;
  std::pair<float, float> size{0, 0};
  float pixels_per_point = 1;
  bool pointer_over_ui = false;
};

// Keeps one state per entity that has both Camera and InterfaceAttachment.
void xui_instances(ecs::World& world);

// Records a class for an element of the entity's document (once per name).
void add_class(ecs::World& world, ecs::Entity entity, std::string_view id, std::string_view class_name);

// The document at a resource path, parsed once per file (however it is named) and
// again when it changes; a failure is logged once per distinct message, naming the
// path it was first asked by, and cached like a success.
std::shared_ptr<const Element> load_document(UiHost& host, const resource::Resources& resources, std::string_view path);

}  // namespace zub::xui
