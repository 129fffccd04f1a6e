/*
 * Builds one interface picture per call and stores it in the world as a UiFrame. The active
 * camera's document, the cinematic overlay and the script overrides are merged into one tree,
 * which is laid out, matched against the pointer, painted and tessellated. UiHost carries the
 * caches, the font atlas and the hover and press state from one picture to the next. Cached
 * documents are shared, so the tree is copied before it is changed. Press events are collected
 * during the picture and applied only after the host has been released.
 */
#include "zub/xui/frame.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <stb/stb_image.h>

#include "zub/core/app.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/resource/jpeg_check.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::xui {
namespace {

// Parsed on first use and then shared. It stands in when there is an overlay but no usable camera
// document, so the overlay has a root to be added to.
std::shared_ptr<const Element> builtin_document() {
  static const std::shared_ptr<const Element> doc = [] {
    auto root = parse_document("<interface />");
    if (!root) ecs::fatal("empty interface: " + root.error().text());
    return std::make_shared<const Element>(std::move(*root));
  }();
  return doc;
}

// Gives empty frames a real atlas of size 0 by 0, so font_atlas is not null there either.
std::shared_ptr<const UiFontAtlas> empty_atlas() {
  static const auto atlas = std::make_shared<const UiFontAtlas>();
  return atlas;
}

// Stores a frame without meshes instead of leaving the resource alone, so the previous picture
// does not stay on screen.
void insert_empty_frame(ecs::World& world, const UiViewport& viewport) {
  world.insert_resource(UiFrame{{}, empty_atlas(), viewport.size, viewport.pixels_per_point, false});
}

// The caption goes into a double-quoted attribute, where a bare quote would end the value.
// parse_document decodes it again, so the label shows the caption as given.
std::string escape_caption(std::string_view caption) {
  std::string out;
  for (char c : caption) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Reads only the dimensions, without decoding the pixels. Every failure gives 0 by 0. The size
// limit is there because stb takes the length as an int, and JPEG tables are checked before stb
// sees the bytes.
std::pair<float, float> image_header_size(const resource::Resources& resources, std::string_view path) {
  auto bytes = resource::read_resource_bytes(resources, path);
  if (!bytes || bytes->empty() || bytes->size() > std::size_t(INT32_MAX)) return {0, 0};
  if (!resource::check_jpeg_huffman_tables(*bytes)) return {0, 0};
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes->data(), static_cast<int>(bytes->size()), &w, &h, &comp)) return {0, 0};
  return {float(w), float(h)};
}

// A change without a position replaces the atlas, which is resized and zeroed first; one with a
// position is a patch. Patches are clipped to the atlas: 20 pixels wide at x 90 in an atlas 100
// wide copies 10 per row, while the source still advances by 20. The new version number makes the
// next snapshot a fresh copy.
void apply_atlas_change(UiFontAtlas& atlas, const AtlasChange& change) {
  if (!change.position) {
    atlas.width = change.width;
    atlas.height = change.height;
    atlas.pixels.assign(atlas.width * atlas.height * 4, 0);
  }
  auto [px, py] = change.position.value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
  for (std::uint64_t j = 0; j < change.height; ++j) {
    std::uint64_t y = py + j;
    if (y >= atlas.height || px >= atlas.width) continue;
    std::uint64_t n = std::min(change.width, atlas.width - px);
    std::copy_n(change.pixels.begin() + std::ptrdiff_t(j * change.width * 4), n * 4,
                atlas.pixels.begin() + std::ptrdiff_t((y * atlas.width + px) * 4));
  }
  ++atlas.version;
}

// A path or nesting the frame refused: a warning and a Console line, once per message.
void report_refusal(ecs::World& world, UiHost& host, const std::string& message) {
  // The same refusal comes up again with every picture; emplace reports a message already known
  // and ends the call there.
  if (!host.reported_refusals.emplace(message, true).second) return;
  log::get("zub_xui::runtime")->warn("interface {}", message);
  if (auto console = world.get_resource_mut<core::Console>()) console->push(core::console_level::error, "interface", message);
}

}  // namespace

// Writes a float in plain decimals, never with an exponent. For 1.5e-07 the digits are 15 and the
// point lands at 1 - 7 = -6, so six zeros go in front and the result is 0.00000015. For 1e+20 the
// point lands at 21 and 20 zeros follow the 1.
std::string short_float(float v) {
  std::string s = fmt::format("{}", v);
  std::size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  // Exponent form: keep its (shortest) digits and move the point instead.
  int exponent = std::stoi(s.substr(e + 1));
  std::string digits = s.substr(0, e);
  bool negative = digits.starts_with('-');
  if (negative) digits.erase(0, 1);
  std::size_t dot = digits.find('.');
  long point = long(dot == std::string::npos ? digits.size() : dot) + exponent;
  if (dot != std::string::npos) digits.erase(dot, 1);
  std::string out;
  if (point <= 0) out = "0." + std::string(std::size_t(-point), '0') + digits;
  else if (std::size_t(point) >= digits.size()) out = digits + std::string(std::size_t(point) - digits.size(), '0');
  else out = digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
  return negative ? "-" + out : out;
}

std::string cinematic_overlay_markup(std::string_view caption, float letterbox, float fade) {
  // Both values are clamped to 0..1. A letterbox of 0.5 gives bars of 5.5 percent, the lower one
  // starting at 94.5; a fade of 0.5 gives 127.5, rounded to 128 and written as 80 in hex.
  float bar = std::clamp(letterbox, 0.0f, 1.0f) * 11.0f;
  long alpha_round = std::lround(std::clamp(fade, 0.0f, 1.0f) * 255.0f);
  auto alpha = static_cast<std::uint8_t>(std::clamp(alpha_round, 0L, 255L));
  std::string out = "<interface>";
  if (bar > 0.01f) {
    out += fmt::format(
        "<panel id=\"__cinematic-top\" style=\"position: absolute; x: 0; y: 0; width: 100%; height: {}%; "
        "background: #000000ff; border-radius: 0;\" />",
        short_float(bar));
    out += fmt::format(
        "<panel id=\"__cinematic-bottom\" style=\"position: absolute; x: 0; y: {}%; width: 100%; height: {}%; "
        "background: #000000ff; border-radius: 0;\" />",
        short_float(100.0f - bar), short_float(bar));
  }
  if (!caption.empty()) {
    // The band takes the height of its lines, its bottom at 97 % of the frame, so a
    // small frame cuts nothing off; the label spans the band and wraps at its width,
    // not at the width of its own text, which can break a line that fits.
    out += fmt::format(
        "<panel id=\"__cinematic-caption\" style=\"position: absolute; anchor: bottom; bottom: 3%; width: 100%; "
        "padding: 0; background: #00000000; border-radius: 0;\" align=\"center\"><label text=\"{}\" "
        "font-size=\"1.35em\" color=\"#f4f6ffff\" style=\"width: 100%; text-align: center;\" /></panel>",
        escape_caption(caption));
  }
  // Comes last in the markup, behind the bars and the caption. A fade that rounds to zero adds no
  // panel.
  if (alpha != 0) {
    out += fmt::format(
        "<panel id=\"__cinematic-fade\" style=\"position: absolute; x: 0; y: 0; width: 100%; height: 100%; "
        "background: #000000{:02x}; border-radius: 0;\" />",
        alpha);
  }
  out += "</interface>";
  return out;
}

// Changes the tree in place, so it must be given a private copy and not a cached document. Unlike
// find_element_by_id it does not stop at the first match: all elements carrying the id get the
// override.
void apply_attribute_overrides(Element& root, const AttributeOverrides& attributes) {
  if (auto id = element_attr(root, "id"); id && !id->empty()) {
    if (auto it = attributes.find(std::string(*id)); it != attributes.end())
      for (const auto& [name, value] : it->second) set_attribute(root, name, value);
  }
  for (Element& child : root.children) apply_attribute_overrides(child, attributes);
}

// Without a viewport or resources it returns and leaves any earlier UiFrame as it was. Every other
// path stores exactly one new frame.
void xui_update_with(ecs::World& world, const ScriptFunctionRunner& run_script) {
  // 1-3: viewport, resources, host.
  UiViewport viewport;
  {
    // The value is copied out inside its own block, so the handle is gone before the world is
    // changed further down.
    auto v = world.get_resource<UiViewport>();
    if (!v) return;
    viewport = *v;
  }
  resource::Resources resources;
  {
    auto r = world.get_resource<resource::Resources>();
    if (!r) return;
    resources = *r;
  }

  // 4: the active camera and its document.
  std::optional<ecs::Entity> camera = gamesys::find_active_camera(world);
  // Stays empty when there is no camera, it is inactive in the hierarchy, its Interface feature is
  // disabled, or its attachment names no asset.
  std::optional<std::string> document_path;
  if (camera && scene::is_active_in_hierarchy(world, *camera) && !gamesys::feature_disabled(world, *camera, "Interface")) {
    if (auto attachment = world.get<gamesys::InterfaceAttachment>(*camera); attachment && !attachment->asset.empty())
      document_path = attachment->asset;
  }

  // 5-6: the cinematic overlay.
  std::optional<gamesys::CinematicOverlay> overlay;
  if (auto o = world.get_resource<gamesys::CinematicOverlay>()) {
    // An overlay with nothing visible counts as none, so it does not cause the host and its fonts
    // to be built.
    if (o->letterbox > 0.001f || o->fade > 0.001f || !o->caption.empty()) overlay = *o;
  }
  if (!document_path && !overlay) {
    insert_empty_frame(world, viewport);
    return;
  }
  // Made once there is something to lay out: its fonts take a while to build.
  if (!world.has_resource<UiHost>()) world.insert_resource(UiHost{});

  // 7: working copies of the overrides.
  EntityInterfaceState camera_state;
  // A copy, so what is merged in below lasts for this picture only and the stored state of the
  // camera is untouched.
  if (camera) {
    if (auto runtime = world.get_resource<InterfaceRuntime>())
      if (auto it = runtime->states.find(*camera); it != runtime->states.end()) camera_state = it->second;
  }
  AttributeOverrides attributes;
  if (auto overrides = world.get_resource<gamesys::InterfaceOverrides>()) {
    attributes = overrides->properties;
    // Overrides win over the camera's own flags: an element the camera state hides is shown when
    // the override says so.
    for (const auto& [id, shown] : overrides->visibility) camera_state.visibility.insert_or_assign(id, shown);
  }

  // 8: input.
  InterfaceInput input = read_interface_input(world, viewport);

  std::vector<PressEvent> events;
  {
    // 9-24: the host is borrowed for the whole picture.
    auto host = world.resource_mut<UiHost>();
    // Two pictures without a camera count as the same. On a change, hover and press are dropped
    // because their box paths belong to the previous camera's layout.
    bool same_camera = host->camera.has_value() == camera.has_value() && (!camera || *host->camera == *camera);
    if (!same_camera) {
      host->camera = camera;
      host->hovered.clear();
      host->pressed.reset();
    }

    std::shared_ptr<const Element> document;
    if (document_path) {
      document = load_document(*host, resources, *document_path);
      // A document that failed to load ends the picture only when there is no overlay; otherwise
      // the overlay is drawn over the built-in empty document.
      if (!document && !overlay) {
        insert_empty_frame(world, viewport);
        return;
      }
    }
    if (!document) document = builtin_document();

    if (overlay) {
      if (auto extra = parse_document(cinematic_overlay_markup(overlay->caption, overlay->letterbox, overlay->fade))) {
        // The document may be the cached one, and adding to it directly would pile up overlay
        // panels picture after picture. The panels become the last children of the root, after the
        // document's own.
        auto copy = std::make_shared<Element>(*document);
        for (Element& c : extra->children) copy->children.push_back(std::move(c));
        document = std::move(copy);
      }
    }
    // Runs after the overlay is merged, so overrides can reach the overlay's elements by id as
    // well.
    if (!attributes.empty()) {
      auto copy = std::make_shared<Element>(*document);
      apply_attribute_overrides(*copy, attributes);
      document = std::move(copy);
    }

    std::string folder;
    if (document_path) {
      if (auto slash = document_path->rfind('/'); slash != std::string::npos) folder = document_path->substr(0, slash);
    }

    // Must precede layout: the scale picks the font size used for measuring and is part of the
    // text cache key.
    host->text_facility.begin_frame(viewport.pixels_per_point);
    FacilityMeasurer measurer(host->text_facility, host->text_cache);
    std::vector<std::string> embed_errors;
    EmbedLoader loader = [&](std::string_view target) -> std::shared_ptr<const Element> {
      std::string path = target.find('/') == std::string_view::npos && !folder.empty()
                             ? fmt::format("{}/{}", folder, target)
                             : std::string(target);
      // A path from the document must not lead out of the project.
      if (auto inside = resource::resolve_resource_path(resources, path); !inside) {
        // Only gathered here, while layout is running, and reported afterwards together with the
        // errors of the layout itself.
        embed_errors.push_back(fmt::format("embedded interface refused: {}", inside.error().chain()));
        return nullptr;
      }
      auto text = resource::read_resource_text(resources, path);
      if (!text) return nullptr;
      auto root = parse_document(*text);
      if (!root) return nullptr;
      return std::make_shared<const Element>(std::move(*root));
    };
    Rect view{0, 0, viewport.size.first, viewport.size.second};
    InterfaceLayout layout = layout_interface(*document, view, measurer, loader, camera_state.visibility);
    // Named after the document that holds the embed (the overlay alone has none).
    std::string holder = document_path.value_or("overlay");
    for (const std::string& e : embed_errors) report_refusal(world, *host, fmt::format("{}: {}", holder, e));
    for (const std::string& e : layout.embed_errors) report_refusal(world, *host, fmt::format("{}: {}", holder, e));

    // Hover and press are updated from this picture's boxes before the style provider is made, so
    // a hover style appears in the same picture and not one later.
    PointerResult pointer = update_pointer_state(*host, layout.boxes, input);
    events = std::move(pointer.events);
    StyleStateProvider states = make_style_state_provider(host->hovered, host->pressed, camera_state.classes);

    // 18: natural sizes of this frame's images, read once per path.
    std::vector<std::pair<std::string, std::pair<float, float>>> image_list;
    std::vector<std::string> refused_images;  // paint their placeholder
    for (const LayoutBox& b : layout.boxes) {
      if (b.element.name != "image") continue;
      // sprite is read only when src is absent; an empty src means no image.
      auto path = element_attr(b.element, "src");
      if (!path) path = element_attr(b.element, "sprite");
      if (!path || path->empty()) continue;
      if (std::any_of(image_list.begin(), image_list.end(), [&](const auto& i) { return i.first == *path; })) continue;
      if (std::find(refused_images.begin(), refused_images.end(), *path) != refused_images.end()) continue;
      // A path from the document must not lead out of the project.
      if (auto inside = resource::resolve_resource_path(resources, *path); !inside) {
        report_refusal(world, *host, fmt::format("{}: image refused: {}", holder, inside.error().chain()));
        refused_images.emplace_back(*path);
        continue;
      }
      image_list.emplace_back(std::string(*path),
                              host->image_sizes.get(resources, *path, [&] { return image_header_size(resources, *path); }));
    }
    std::vector<std::string> used_images;
    // Numbers images in the order painting first asks for them: the first path gets 0, the next
    // new one 1, and a repeated path its old number. The meshes carry this number, so used_images
    // must not be reordered before they are resolved. A path without a known size gets 0 by 0, a
    // refused one no image.
    ImageResolver images = [&](std::string_view path) -> std::optional<ResolvedImage> {
      if (std::find(refused_images.begin(), refused_images.end(), path) != refused_images.end()) return std::nullopt;
      auto at = std::find(used_images.begin(), used_images.end(), path);
      if (at == used_images.end()) at = used_images.insert(used_images.end(), std::string(path));
      ResolvedImage out{static_cast<std::uint64_t>(at - used_images.begin()), 0, 0};
      for (const auto& [p, size] : image_list)
        if (p == path) std::tie(out.width, out.height) = size;
      return out;
    };

    std::vector<ClippedShape> shapes = paint_interface(layout, host->text_facility, states, images);
    std::vector<ClippedMesh> primitives = tessellate_interface(shapes, host->text_facility, viewport.pixels_per_point);

    // Taken after painting and tessellation, just before the frame needs the atlas. The facility
    // hands a change out once, so it has to be stored in the host here.
    if (auto change = host->text_facility.take_atlas_change()) apply_atlas_change(host->atlas, *change);
    // Frames share one immutable copy of the pixels, made again only when the version has moved; a
    // frame handed out earlier keeps the copy it has.
    if (!host->atlas_snapshot || host->atlas_snapshot->version != host->atlas.version)
      host->atlas_snapshot = std::make_shared<const UiFontAtlas>(host->atlas);

    UiFrame frame;
    // Meshes keep the order of the tessellator, which is the paint order. Empty ones are left out,
    // and so is one whose image number has no path.
    for (ClippedMesh& m : primitives) {
      if (m.indices.empty()) continue;
      UiMesh mesh{std::move(m.vertices), std::move(m.indices), std::nullopt, m.clip};
      if (m.image) {
        if (*m.image >= used_images.size()) continue;
        mesh.image = used_images[*m.image];
      }
      frame.meshes.push_back(std::move(mesh));
    }
    frame.font_atlas = host->atlas_snapshot;
    frame.size = viewport.size;
    frame.pixels_per_point = viewport.pixels_per_point;
    frame.pointer_over_ui = pointer_over_ui(pointer.under_pointer);
    world.insert_resource(std::move(frame));
  }

  // 25: presses, with no borrow held.
  if (camera && document_path) apply_press_events(world, *camera, *document_path, resources, events, run_script);
}

}  // namespace zub::xui
