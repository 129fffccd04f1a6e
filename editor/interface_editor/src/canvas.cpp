/*
 * Turns the open document into boxes once per call, then walks them in drawing order, handling
 * input and painting in the same step. Includes and sprites come through caches kept in the
 * document, and failures on the way end up in its `canvas_error`. Moves and resizes share the one
 * drag record in the document: it keeps the starting values, each frame rewrites the attributes
 * from them, and `end_interface_drag` has to run afterwards to commit the result. In live mode
 * nothing is edited; hover, focus and press fill `live_classes`, which the style look-up reads.
 */
#include "zub/core/error_naming.hpp"
#include "zub/editor/interface_editor/canvas.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "zub/editor/image_preview.hpp"
#include "zub/editor/interface_editor/rules.hpp"
#include "zub/editor/interface_tree.hpp"
#include "zub/editor/panel_helpers.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/script/editor.hpp"

namespace zub::editor::interface_editor {
namespace {

SpriteUploader& uploader() {
  static SpriteUploader u;
  return u;
}

// Counts the include steps in a box path: "root.0.include.1.include.2" gives 2, a path within the
// open document 0.
std::size_t include_depth(std::string_view path) {
  std::size_t n = 0;
  for (auto at = path.find(".include."); at != std::string_view::npos; at = path.find(".include.", at + 1)) ++n;
  return n;
}

}  // namespace

// Set it before sprites are first drawn: an entry cached without a texture is not loaded again
// until its file changes.
void set_sprite_uploader(SpriteUploader u) { uploader() = std::move(u); }

const xui::Element* included_interface(const EditorState& state, InterfaceDocument& doc, const xui::Element& include,
                                       std::string_view path, IncludePass& pass) {
  auto value = xui::element_attr(include, "interface");
  if (!value) return nullptr;
  // Resolved against the open document even for an include nested in another one, so a name
  // without "/" is looked up beside the open document.
  std::string resolved = resolve_include_path(doc.path, *value);
  // The first test catches an include that leads back to the open document. Included documents
  // that include each other are caught only by the depth: a path with six include steps is still
  // followed, one with seven is refused.
  if (resolved == doc.path || include_depth(path) > 6) {
    doc.canvas_error = "Recursive interface include: " + resolved;
    return nullptr;
  }
  if (!state.project) return nullptr;
  // Nothing outside the project is read, whatever the resources would allow.
  if (auto allowed = check_document_path(resolved); !allowed) {
    doc.canvas_error = allowed.error().chain();
    return nullptr;
  }
  // The first look in a pass fills the slot and later ones reuse it. The slot's shared pointer
  // keeps the tree alive while the layout walks it, even if the cache replaces its entry
  // meanwhile.
  auto [it, fresh] = pass.try_emplace(resolved);
  if (fresh) {
    // Failures become entries too, with `error` set and no root, so a broken include gives its
    // message again without being read and parsed each time.
    it->second = doc.include_cache.get(state.project->resources, resolved, [&] {
      auto entry = std::make_shared<IncludedInterface>();
      auto text = resource::read_resource_text(state.project->resources, resolved);
      if (!text) {
        entry->error = context_naming(text.error(), resolved, resolved).chain();
      } else if (auto root = xui::parse_document(*text)) {
        entry->root = std::move(*root);
      } else {
        entry->error = fmt::format("{}: {}", resolved, root.error().text());
      }
      return std::shared_ptr<const IncludedInterface>(std::move(entry));
    });
  }
  const IncludedInterface& entry = *it->second;
  if (!entry.root) {
    doc.canvas_error = entry.error;
    return nullptr;
  }
  return &*entry.root;
}

namespace {

// Never fails outright: a refused path, an unreadable file or a decoding error gives an entry with
// only `error` set. Without an uploader, or when it returns none, the entry has its size but
// neither texture nor error, and the canvas then paints no picture.
SpriteCacheEntry load_sprite(const resource::Resources& resources, std::string_view path) {
  SpriteCacheEntry entry;
  auto image = [&]() -> Result<resource::ResourceImage> {
    if (auto allowed = check_document_path(path); !allowed) return std::unexpected(allowed.error());
    auto bytes = resource::read_resource_bytes(resources, path);
    if (!bytes) return std::unexpected(bytes.error());
    // The decoders read the declared size first and refuse anything over 16,384 px.
    return preview_svg(*bytes, preview::path_extension(path), path);
  }();
  if (!image) {
    entry.error = context_naming(image.error(), std::string(path), path).chain();
    return entry;
  }
  entry.width = image->width;
  entry.height = image->height;
  if (uploader())
    if (auto texture = uploader()("xui:" + std::string(path), *image)) {
      entry.texture = reinterpret_cast<std::uintptr_t>(texture->id);
      // Held with the id, so that the texture lives as long as the cache entry that refers to it.
      entry.keep_alive = std::move(texture->keep_alive);
    }
  return entry;
}

}  // namespace

const SpriteCacheEntry& sprite_entry(const EditorState& state, InterfaceDocument& doc, std::string_view path) {
  // Static because a reference is returned; it stands for "no project" and has neither error nor
  // texture.
  static const SpriteCacheEntry none;
  if (!state.project) return none;
  const resource::Resources& resources = state.project->resources;
  return doc.texture_cache.get(resources, path, [&] { return load_sprite(resources, path); });
}

void interface_layout(const EditorState& state, InterfaceDocument& doc, CanvasRect design, CanvasRect clip,
                      std::string_view root_path, std::vector<LayoutBox>& out) {
  out.clear();
  if (!doc.tree) return;
  IncludePass pass;
  IncludeLookup lookup = [&](const xui::Element& include, std::string_view path) {
    return included_interface(state, doc, include, path, pass);
  };
  // Set after the walk, so this message replaces one that an include left during the same walk.
  if (!layout_interface(*doc.tree, root_path, design, clip, lookup, out))
    doc.canvas_error = fmt::format("Interface includes hold more than {} elements: the canvas shows the first {}",
                                   kMaxIncludedElements, kMaxIncludedElements);
}

// Does nothing while any button is down, so a whole drag, however many frames it took, becomes one
// commit.
void end_interface_drag(InterfaceDocument& doc) {
  if (!doc.drag || ImGui::IsAnyMouseDown()) return;
  // Read before the reset destroys the record. Committing an ended drag again would record a
  // second step for the same movement.
  const bool ended = doc.drag->ended;  // an undo already made it a step
  doc.drag.reset();
  if (!ended) commit_interface_tree(doc);
}

namespace {

// The total pointer movement since the press, in points. The frame input keeps the
// fractions that ImGui's floored mouse position drops.
ImVec2 drag_delta() {
  // Measured from the press, not from the last frame: callers add it to the drag's starting
  // values. Attributes keep one decimal, so adding 0.04 per frame to the attribute itself would be
  // rounded away each time, while ten such frames measured from the press give 0.4.
  if (const ui::UiContext* ctx = ui::current_ui(); ctx && ctx->input.press_origin && ctx->input.hover)
    return {ctx->input.hover->x - ctx->input.press_origin->x, ctx->input.hover->y - ctx->input.press_origin->y};
  // The zero threshold makes the fallback report small movements too, where ImGui's default would
  // give zero until the pointer has gone far enough.
  return ImGui::GetMouseDragDelta(ImGuiMouseButton_Left, 0.0f);
}

struct Theme {
  ImU32 text, selection, placeholder;
};
Theme theme() {
  bool light = ui::light_theme();
  return {light ? IM_COL32(0x1A, 0x18, 0x22, 255) : IM_COL32(0xFA, 0xF9, 0xFC, 255),
          light ? IM_COL32(0x76, 0x51, 0xD5, 255) : IM_COL32(0x98, 0x75, 0xF5, 255),
          light ? IM_COL32(0x6F, 0x6B, 0x7A, 255) : IM_COL32(0x91, 0x8D, 0x9E, 255)};
}

// Element colours stay premultiplied through parsing and opacity; ImGui's draw list takes straight
// alpha, so they are converted only here.
ImU32 im(ui::Rgba8 c) { return ui::straight(c); }

std::optional<ui::Rgba8> hex(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return ui::parse_hex_color(*text);
}

// Drops the fraction and caps the radius at 255: 7.9 becomes 7.
float whole_corner(float r) { return std::min(std::floor(r), 255.0f); }

// Centres the text block as a whole; wrapped lines are left-aligned within it. Text larger than
// the box spills over equally on both sides. Pass FLT_MAX as `wrap` for a single line.
void centred_text(ImDrawList& dl, ImVec2 min, ImVec2 max, std::string_view text, float size, ImU32 colour,
                  float wrap) {
  ImFont* font = ImGui::GetFont();
  ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
  ImVec2 at{(min.x + max.x - s.x) * 0.5f, (min.y + max.y - s.y) * 0.5f};
  dl.AddText(font, size, at, colour, text.data(), text.data() + text.size(), wrap);
}

// Imitates a blur with stacked translucent rectangles, largest first; where they overlap the alpha
// adds up, so the shadow fades outwards. The first two lengths are the offset, the third the blur,
// and further ones are ignored.
void paint_box_shadow(ImDrawList& dl, const xui::Element& e, ImVec2 min, ImVec2 max, float width, float radius) {
  auto value = style_property(e, "box-shadow");
  if (!value) return;
  std::vector<float> lengths;
  std::optional<ui::Rgba8> colour;
  for (std::string_view token : split_white_space(*value)) {
    if (auto l = parse_interface_length(token, width)) lengths.push_back(*l);
    else if (!colour) colour = ui::parse_hex_color(token);
  }
  // An offset needs both numbers; with fewer there is no shadow.
  if (lengths.size() < 2) return;
  ui::Rgba8 c = colour.value_or(ui::Rgba8{0, 0, 0, 120});
  float blur = lengths.size() > 2 ? lengths[2] : 0.0f;
  // One layer per 4 points of blur, from 1 to 16. A blur of 12 gives three layers with spreads 12,
  // 8 and 4, each with an alpha of about 26 for the default 120. A blur of 0 gives a single layer
  // with no spread.
  int n = std::clamp(static_cast<int>(std::ceil(blur / 4.0f)), 1, 16);
  auto alpha = static_cast<std::uint8_t>(std::clamp(static_cast<float>(c.a) / static_cast<float>(n) * 0.65f, 0.0f, 255.0f));
  for (int i = n; i >= 1; --i) {
    float spread = static_cast<float>(i) * blur / static_cast<float>(n);
    dl.AddRectFilled({min.x + lengths[0] - spread, min.y + lengths[1] - spread},
                     {max.x + lengths[0] + spread, max.y + lengths[1] + spread}, IM_COL32(c.r, c.g, c.b, alpha),
                     std::min(radius + spread, 255.0f));
  }
}

void paint_border(ImDrawList& dl, const xui::Element& e, ImVec2 min, ImVec2 max, float width, float radius,
                  float opacity) {
  auto value = style_property(e, "border");
  if (!value) return;
  std::optional<float> thickness;
  std::optional<ui::Rgba8> colour;
  for (std::string_view token : split_white_space(*value)) {
    // Only the first length is the thickness; later tokens are tried as a colour, and those that
    // are neither are skipped.
    if (!thickness)
      if (auto l = parse_interface_length(token, width)) {
        thickness = std::max(*l, 0.0f);
        continue;
      }
    if (!colour) colour = ui::parse_hex_color(token);
  }
  float t = thickness.value_or(1.0f);
  if (t <= 0) return;
  ui::Rgba8 c = times_opacity(colour.value_or(ui::Rgba8{0, 0, 0, 180}), opacity);
  // Drawn inside the rectangle it outlines.
  float h = t * 0.5f;
  // AddRect centres its line on the rectangle given, so a border 4 wide is moved in by 2 to end
  // exactly at the box's edge.
  dl.AddRect({min.x + h, min.y + h}, {max.x - h, max.y - h}, im(c), radius, 0, t);
}

// The state of one canvas call. Boxes must be passed in layout order, parents first, so that
// children are painted above their parents and win the pointer.
struct Pass {
  EditorState& state;
  InterfaceDocument& doc;
  ImDrawList& dl;
  Theme colours = theme();
  bool live = false;
  ImVec2 clip_min, clip_max;

  // A widget over the box's visible part; the later (inner) one wins where they overlap.
  bool item(ImGuiID id, ImVec2 min, ImVec2 max, bool senses, bool& hovered, bool& held) {
    ImRect bb(ImMax(min, clip_min), ImMin(max, clip_max));
    hovered = held = false;
    if (bb.Min.x >= bb.Max.x || bb.Min.y >= bb.Max.y) return false;
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool pressed = false;
    // Boxes that do not sense presses still register for hovering, but never capture the button.
    if (senses) pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_AllowItemOverlap);
    else hovered = ImGui::ItemHoverable(bb, id);
    // Without this a container, added first, would keep the hover and its children could not be
    // clicked.
    ImGui::SetItemAllowOverlap();
    return pressed;
  }

  void box(const LayoutBox& b) {
    const xui::Element& e = *b.element;
    // Included elements belong to another document, which a commit of this one does not write.
    // With a parse error the tree does not match the text, and a commit would overwrite what was
    // typed.
    const bool editable = !live && !doc.parse_error && !b.included;
    const ImVec2 min{b.rect.min_x, b.rect.min_y}, max{b.rect.max_x, b.rect.max_y};
    const float w = b.rect.width(), h = b.rect.height();

    // Interaction.
    ImGui::PushID("xui_node");
    // The whole path is the id, so elements of the same name stay apart; the pushed prefix keeps
    // it distinct from the resize handle's id for the same path.
    ImGuiID id = ImGui::GetID(b.path.data(), b.path.data() + b.path.size());
    ImGui::PopID();
    bool hovered_item = false, held = false;
    bool senses = editable || (live && e.name == "button");
    bool clicked = item(id, min, max, senses, hovered_item, held);
    // True only on the frame where a drag passes ImGui's threshold, so a slightly shaky click
    // moves nothing. A record already held for this path, even an ended one, blocks a new start
    // until the button is released.
    bool drag_started = editable && held && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
                        !(doc.drag && doc.drag->path == b.path);
    // A click is reported on release, so a drag has to select its element at the start.
    if (editable && (clicked || drag_started)) doc.selected_path = b.path;

    bool hovered = false, focused = false;
    if (live) {
      hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
      focused = ImGui::IsItemFocused();
      // Runs before the style look-up below, so that classes added to this path already show in
      // this frame.
      if (hovered) collect_logic_classes(e.children, "hover", doc.live_classes, b.path);
      if (clicked) collect_logic_classes(e.children, "focus", doc.live_classes, b.path);
    }
    if (editable) {
      if (drag_started) doc.drag = InterfaceDrag{b.path, b.x, b.y, b.width, b.height};
      // An ended drag is ignored, or an undo made with the button still down would be overwritten
      // at once. The resize test keeps a pull on the handle from also moving the element.
      if (held && doc.drag && doc.drag->path == b.path && !doc.drag->ended && !resizing(b.path))
        if (xui::Element* target = element_at_path(*doc.tree, b.path)) {
          ImVec2 d = drag_delta();
          // With a starting x of 10 and the pointer 7 to the right, x becomes "17.0". The box
          // itself was laid out before this and follows on the next frame.
          set_number_attributes(*target, "x", doc.drag->x + d.x, "y", doc.drag->y + d.y);
        }
    }
    const bool selected = editable && doc.selected_path == b.path;

    // Style.
    const float opacity = element_opacity(e);
    std::span<const std::string> classes;
    if (auto it = doc.live_classes.find(b.path); it != doc.live_classes.end()) classes = it->second;
    auto look = [&](std::string_view name) { return resolve_style_property(e, name, hovered, focused, classes); };
    ui::Rgba8 text_colour = hex(look("color")).value_or(ui::premultiplied(colours.text));
    std::optional<std::string_view> fill_text = look("background");
    if (!fill_text) fill_text = look("background-color");
    if (!fill_text) fill_text = look("color");
    std::optional<ui::Rgba8> fill = fill_text ? ui::parse_hex_color(*fill_text) : std::nullopt;
    // Also reached when the chosen text does not parse as a colour.
    if (!fill) fill = default_element_fill(e.name);
    float radius = 8.0f;
    if (auto r = style_property(e, "border-radius"))
      if (auto l = parse_interface_length(*r, w)) radius = *l;
    // At most half the shorter side: a radius of 50 on a 100 by 20 box becomes 10.
    radius = whole_corner(std::clamp(radius, 0.0f, std::min(w, h) * 0.5f));

    // Painting.
    if (e.name != "label") {
      paint_box_shadow(dl, e, min, max, w, radius);
      if (fill) dl.AddRectFilled(min, max, im(times_opacity(*fill, opacity)), radius);
    }
    if (e.name == "image") sprite(e, min, max, radius, opacity, editable);
    paint_border(dl, e, min, max, w, radius, opacity);
    if (selected) {
      dl.AddRect({min.x + 1, min.y + 1}, {max.x - 1, max.y - 1}, colours.selection, radius, 0, 2.0f);
      resize_handle(b, max);
    }
    if (e.name == "label" || e.name == "button") {
      // Looked up only after the resize handle, which may have changed the attributes; a view
      // taken earlier could point at text that has moved.
      auto text = xui::element_attr(e, "text");
      if (!text) text = xui::element_attr(e, "_text");
      std::string_view shown = text ? *text : std::string_view(e.name);
      float size = 18.0f;
      if (auto f = style_property(e, "font-size"))
        if (auto l = parse_interface_length(*f, 16.0f)) size = *l;
      size = std::clamp(size, 1.0f, 256.0f);
      centred_text(dl, min, max, shown, size, im(times_opacity(text_colour, opacity)), std::max(w - 8.0f, 1.0f));
    }

    // Comes last because it may grow the very class list that `classes` views; "pressed" therefore
    // shows from the next frame.
    if (live && clicked && e.name == "button") press(e, b.path);
  }

  // Must build the id exactly as `resize_handle` does, under the same ImGui id stack, or it would
  // never match the active item.
  bool resizing(std::string_view path) const {
    ImGui::PushID("xui_resize");
    ImGuiID id = ImGui::GetID(path.data(), path.data() + path.size());
    ImGui::PopID();
    return ImGui::GetActiveID() == id;
  }

  void resize_handle(const LayoutBox& b, ImVec2 corner) {
    ImVec2 min{corner.x - 10, corner.y - 10}, max{corner.x + 4, corner.y + 4};
    dl.AddRectFilled(min, max, colours.selection, 2.0f);
    ImGui::PushID("xui_resize");
    ImGuiID id = ImGui::GetID(b.path.data(), b.path.data() + b.path.size());
    ImGui::PopID();
    bool hovered = false, held = false;
    // Added after the element's own widget, so the handle wins where the two overlap.
    item(id, min, max, true, hovered, held);
    if (!held) return;
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !(doc.drag && doc.drag->path == b.path))
      doc.drag = InterfaceDrag{b.path, b.x, b.y, b.width, b.height};
    if (doc.drag && doc.drag->path == b.path && !doc.drag->ended)
      if (xui::Element* target = element_at_path(*doc.tree, b.path)) {
        ImVec2 d = drag_delta();
        // Writes both sizes even for a purely horizontal drag, so an unsized element gets both
        // attributes. The floor of 12 keeps the element from vanishing: a width of 100 dragged 95
        // to the left gives 12, not 5.
        set_number_attributes(*target, "width", std::max(12.0f, doc.drag->width + d.x), "height",
                              std::max(12.0f, doc.drag->height + d.y));
      }
  }

  void sprite(const xui::Element& e, ImVec2 min, ImVec2 max, float radius, float opacity, bool editable) {
    auto src = xui::element_attr(e, "src");
    if (!src) src = xui::element_attr(e, "sprite");
    if (!state.project || !src || src->empty()) {
      // The hint is for editing only; live and included images without a source leave just their
      // box.
      if (!editable) return;
      dl.AddRect(min, max, colours.placeholder, 4.0f, 0, 1.0f);
      centred_text(dl, min, max, "Choose a sprite", 12.0f, colours.placeholder, FLT_MAX);
      return;
    }
    const SpriteCacheEntry& entry = sprite_entry(state, doc, *src);
    if (entry.error) {
      dl.AddRectFilled(min, max, IM_COL32(0x5A, 0x18, 0x2A, 255), radius);
      centred_text(dl, min, max, "Missing sprite", 12.0f, IM_COL32(0xFF, 0xBE, 0xC8, 255), FLT_MAX);
      doc.canvas_error = *entry.error;
      return;
    }
    if (entry.texture) {
      // The opacity goes into the tint's alpha, rounded: 0.5 gives 128, and 1 is clamped to 255.
      auto a = static_cast<std::uint8_t>(std::clamp(255.0f * opacity + 0.5f, 0.0f, 255.0f));
      dl.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(entry.texture)), min, max, {0, 0},
                  {1, 1}, IM_COL32(255, 255, 255, a));
    }
  }

  void press(const xui::Element& e, const std::string& path) {
    collect_logic_classes(e.children, "press", doc.live_classes, path);
    // Fetched after the collecting call, which may itself change the map; creates an empty list
    // for a button without classes.
    auto& list = doc.live_classes[path];
    if (!has_pressed_state(list)) list.emplace_back("pressed");
    // Live Preview stops here: it shows the pressed look but runs no script.
    if (!state.playing) return;
    auto script = xui::element_attr(e, "script");
    if (!script) return;
    auto file = button_script_path(*script);
    if (!file) {
      doc.canvas_error = file.error().chain();
      return;
    }
    World& world = state.world();
    // The script runs on the active camera's entity; without an active camera the press has no
    // further effect.
    if (auto camera = gamesys::find_active_camera(world)) script::run_script_function_once(world, *camera, *file, "OnPress");
  }
};

}  // namespace

void interface_editor_canvas(EditorState& state, InterfaceDocument& doc, ImDrawList& painter, CanvasRect design,
                             std::string_view root_path) {
  ImVec2 clip_min = painter.GetClipRectMin(), clip_max = painter.GetClipRectMax();
  CanvasRect clip{clip_min.x, clip_min.y, clip_max.x, clip_max.y};
  // Kept between calls to reuse its memory.
  static thread_local std::vector<LayoutBox> boxes;
  interface_layout(state, doc, design, clip, root_path, boxes);
  Pass pass{state, doc, painter, theme(), doc.live_preview || state.playing, clip_min, clip_max};
  for (const LayoutBox& b : boxes) pass.box(b);
  // The boxes point into element trees that may be replaced before the next call, so none are
  // kept.
  boxes.clear();
}

}  // namespace zub::editor::interface_editor
