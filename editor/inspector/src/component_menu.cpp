/*
 * Builds the "Add component" popup and draws the collider, rigid body and path sections. Menu
 * entries insert straight into the world, with starting values from the small builder functions,
 * while the three sections edit a working copy that the caller has to store. Work that needs
 * another part of the editor, such as a new diagram, path sketching or the world settings, is
 * reported through bool references that are set here and not cleared. The collider builders serve
 * both the menu and the section's "Fit to mesh" button, so both give the same shape for a mesh.
 */
#include "zub/editor/inspector/component_menu.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "rows.hpp"
#include "zub/editor/inspector/object_sections.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/picker_files.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/torvel/config_value.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;
using namespace gamesys::physics;

// An entry of the menu: greyed while the entity has the component; a click closes the menu.
bool entry(std::string_view text, bool present) {
  ui::ButtonSpec spec;
  spec.enabled = !present;
  spec.frameless = true;
  spec.padding = ImGui::GetStyle().FramePadding;
  // Testing the flag again makes sure an entry for a component already present cannot report a
  // click, since an insert would replace the edited component with defaults.
  const bool clicked = ui::button(text, spec) && !present;
  if (clicked) ImGui::CloseCurrentPopup();
  return clicked;
}

}  // namespace

// The number is a MeshShape, or 255 for an entity without a Model, which falls to the unit box.
// Plane and quad get a box 0.02 thick along their flat axis, Y for the plane and Z for the quad.
// The torus gets a solid cylinder, so its hole is closed to other bodies.
ColliderShape fitted_collider_shape(std::uint8_t mesh) {
  switch (static_cast<MeshShape>(mesh)) {
    case MeshShape::Sphere: return SphereShape{0.5f};
    case MeshShape::Plane: return BoxShape{{1, 0.02f, 1}};
    case MeshShape::Quad: return BoxShape{{1, 1, 0.02f}};
    case MeshShape::Cylinder: return CylinderShape{1.0f, 0.5f};
    case MeshShape::Torus: return CylinderShape{0.3f, 0.5f};
    default: return BoxShape{{1, 1, 1}};  // Cube, Pyramid, no Model
  }
}

Collider fitted_collider(std::uint8_t mesh) {
  Collider c;
  c.shape = fitted_collider_shape(mesh);
  c.offset = {0, 0, 0};
  c.friction = 0.6f;
  c.restitution = 0.1f;
  c.trigger = false;
  c.layer = 0;
  return c;
}

// The listener is the active camera, so a sound placed on a camera starts without distance falloff
// or panning.
audio::AudioSource new_audio_source(bool on_camera) {
  audio::AudioSource s;
  s.spatial = !on_camera;
  return s;
}

terrain::Terrain new_terrain() {
  terrain::Terrain t;
  t.size = 64;
  t.resolution = 129;
  // The grid holds resolution × resolution heights, so this count has to change together with the
  // resolution. It is filled before terrain_generate runs on it.
  t.heights.assign(129 * 129, 0.0f);
  terrain_generate(t, 1, 6.0f, 0.5f, 0, 0);
  return t;
}

// The numbers follow the order of the collider section's drop-down, which is also the order of the
// shape variant's alternatives. Anything else gives the unit box.
ColliderShape starting_shape(std::size_t kind) {
  switch (kind) {
    case 1: return SphereShape{0.5f};
    case 2: return CapsuleShape{2.0f, 0.5f};
    case 3: return CylinderShape{1.0f, 0.5f};
    default: return BoxShape{{1, 1, 1}};
  }
}

// Carries the size over as one radius. A 2 × 4 × 6 box gives r = 1, so it becomes a sphere of
// radius 1 or a capsule with the values 1 and 3. Going back from the sphere gives a 2 × 2 × 2 box:
// the longer sides are lost.
rig::RigShape converted_rig_shape(const rig::RigShape& current, std::size_t kind) {
  float r = 0;
  // Half the shortest side is the radius of the largest sphere that fits inside the box.
  if (auto* box = std::get_if<rig::RigBox>(&current)) r = std::min({box->size.x, box->size.y, box->size.z}) / 2;
  else if (auto* sphere = std::get_if<rig::RigSphere>(&current)) r = sphere->radius;
  else if (auto* capsule = std::get_if<rig::RigCapsule>(&current)) r = capsule->radius;
  // A shape with zero or negative size still converts to one with a small positive size.
  r = std::max(r, 0.001f);
  switch (kind) {
    case 0: return rig::RigSphere{r};
    case 1: return rig::RigCapsule{r, 3 * r};
    default: return rig::RigBox{{2 * r, 2 * r, 2 * r}};
  }
}

// Call it inside an open drop-down. The position of a name in the list is passed on as the kind,
// so the order must match the switch in converted_rig_shape. The current kind is matched by its
// text, which therefore has to be spelled as in this list. The flag is only set, so one flag can
// gather changes from several rows.
void rig_volume_shape_choices(rig::RigShape& shape, std::string_view current, bool& changed) {
  static constexpr std::string_view names[] = {"Sphere", "Capsule", "Box"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    // The current kind's entry changes nothing.
    if (ui::selectable(names[i], names[i] == current) && names[i] != current) {
      shape = converted_rig_shape(shape, i);
      changed = true;
    }
  }
}

// Names that differ only in case, such as "Box" and "box", count as equal, so a sort that is not
// stable may leave them in either order.
bool lowercase_name_order(std::string_view a, std::string_view b) { return lower_text(a) < lower_text(b); }

// Each declared field gets an entry under its key; a component without fields gives an empty
// object.
json::Object torvel_component_defaults(const torvel::ComponentDef& component) {
  json::Object values;
  for (const torvel::NamedField& f : component.fields) values[f.key] = torvel::config_field_value(f.field);
  return values;
}

// An unknown Torvel or component gives an empty object rather than an error, so a caller cannot
// tell it from a component that declares no fields.
json::Value torvel_component_defaults(std::span<const torvel::Manifest> manifests, std::string_view torvel_id,
                                      std::string_view component_id) {
  for (const torvel::Manifest& m : manifests) {
    if (m.torvel.id != torvel_id) continue;
    for (const torvel::ComponentDef& c : m.component)
      if (c.id == component_id) return json::Value(torvel_component_defaults(c));
  }
  return json::Value(json::Object{});
}

void torvel_component_entries(World& world, Entity entity, std::span<const torvel::Manifest> manifests) {
  const bool any = std::any_of(manifests.begin(), manifests.end(),
                               [](const torvel::Manifest& m) { return !m.component.empty(); });
  // Leaves out the separator and the caption as well when no Torvel declares a component.
  if (!any) return;
  ImGui::Separator();
  ui::label("TORVELS", {10.5f, ui::role_colour(ui::Role::caption)});
  // A local copy, so that an entry added in this loop can be carried on to the entries after it.
  std::optional<scene_file::ExtraData> extra;
  if (auto x = world.get<scene_file::ExtraData>(entity)) extra = *x;
  for (const torvel::Manifest& m : manifests) {
    for (const torvel::ComponentDef& c : m.component) {
      // Presence goes by the component id alone. Two Torvels that declare the same id share one
      // slot, and adding either greys both.
      const bool present = extra && extra->values.contains(c.id);
      // The id keeps entries apart for ImGui when two components have the same display name.
      ImGui::PushID(c.id.c_str());
      const bool clicked = entry("⚡ " + c.name, present);
      if (!c.description.empty()) ui::tooltip_on_hover(c.description + " (from " + m.torvel.name + ")");
      ImGui::PopID();
      if (!clicked) continue;
      // Starts from what the entity already holds, since the insert stores the whole ExtraData;
      // starting from an empty one would drop the other components' values.
      scene_file::ExtraData next = extra.value_or(scene_file::ExtraData{});
      next.values[c.id] = json::Value(torvel_component_defaults(c));
      world.insert(entity, next);
      extra = std::move(next);
    }
  }
}

void add_component_menu(EditorState& state, Entity entity, bool& new_diagram, bool& draw_path) {
  World& world = state.world();
  // 255 stands for "no Model" and leads to the unit box when a collider is fitted below.
  std::uint8_t mesh = 255;
  if (auto m = world.get<Model>(entity)) mesh = static_cast<std::uint8_t>(m->mesh);
  // Read once before the entries, so the collider and physics entries both judge by the state the
  // menu was opened on this frame.
  const bool had_collider = world.has<Collider>(entity);

  if (entry("Model", world.has<Model>(entity))) world.insert(entity, Model{});
  if (entry("Sprite", world.has<Sprite>(entity))) world.insert(entity, Sprite{});
  if (entry("Camera", world.has<Camera>(entity))) world.insert(entity, Camera{});
  // An interface is drawn over a camera's picture, so it goes on cameras only; it
  // starts with the project's first interface document.
  if (entry("Interface", !world.has<Camera>(entity) || world.has<InterfaceAttachment>(entity))) {
    // The project's files are asked for on a click only, not on every frame the menu is open. With
    // no document the attachment starts with an empty name.
    const auto documents = project_picker_files(state, picker_extensions::interface_document);
    world.insert(entity, InterfaceAttachment{documents->empty() ? std::string() : documents->front()});
  }
  // The click is kept in a variable so that the mark comes right after the button it names, before
  // anything else is done.
  const bool particles_clicked = entry("Particle Emitter", world.has<particles::ParticleEmitter>(entity));
  ui::mark_last_item("add_particle_emitter");
  if (particles_clicked) world.insert(entity, particles::ParticleEmitter{});
  if (entry("Fog Emitter", world.has<fog::FogEmitter>(entity))) world.insert(entity, fog::FogEmitter{});
  if (entry("Light", world.has<Light>(entity))) world.insert(entity, Light{});
  // Nothing is inserted here; the flag leaves creating the diagram to the caller.
  if (entry("Diagram (visual logic)", world.has<bridge::Diagram>(entity))) new_diagram = true;
  if (entry("Script", world.has<Script>(entity))) world.insert(entity, Script{});
  ImGui::Separator();
  if (entry("⬚ Collider only (touch / trigger)", had_collider)) world.insert(entity, fitted_collider(mesh));
  if (entry("⚛ Physics (rigid body + collider)", world.has<RigidBody>(entity))) {
    world.insert(entity, RigidBody{});
    // An existing collider stays as it is, so adding physics does not undo a shape or offset set
    // by hand.
    if (!had_collider) world.insert(entity, fitted_collider(mesh));
  }
  if (entry("⛰ Terrain", world.has<terrain::Terrain>(entity))) world.insert(entity, new_terrain());
  if (entry("✨ Post-Processing Volume", world.has<post::PostVolume>(entity))) world.insert(entity, post::PostVolume{});
  if (entry("🌓 Shadow Settings (scene)", world.has<shadow::ShadowSettings>(entity)))
    world.insert(entity, shadow::ShadowSettings{});
  if (entry("♪ Audio Source", world.has<audio::AudioSource>(entity)))
    world.insert(entity, new_audio_source(world.has<Camera>(entity)));
  if (entry("✏ Path (sketch in Canvas)", world.has<PathFollow>(entity))) {
    world.insert(entity, PathFollow{});
    // The new path has just been inserted with its defaults, so the caller is asked to start
    // sketching its points at once.
    draw_path = true;
  }
  torvel_component_entries(world, entity, installed_torvel_manifests());
}

void add_component_button(EditorState& state, Entity entity, bool& new_diagram, bool& draw_path) {
  ui::ButtonSpec spec;
  spec.text = {13, ui::role_colour(ui::Role::accent), ui::FontFamily::medium};
  spec.frameless = true;
  spec.padding = ImGui::GetStyle().FramePadding;
  const bool clicked = ui::button("+  Add component", spec);
  // Has to be read right after the button, while the button is still the last item; the popup is
  // placed around this rectangle.
  const ui::UiRect r = ui::last_item_rect();
  ui::mark_last_item("add_component_menu");
  if (clicked) ImGui::OpenPopup("add_component_popup");
  // The menu stays inside the window: below the button when it fits there, else on the
  // side with more room, never taller than that side, the rest reached by scrolling.
  // Its size is the one it took last frame.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  // The keys and the storage belong to the window holding the button. They are taken before
  // BeginPopup, because inside the popup the current window is another one.
  const ImGuiID height_key = ImGui::GetID("add_component_popup_height");
  const ImGuiID width_key = ImGui::GetID("add_component_popup_width");
  const ImGuiViewport* window = ImGui::GetMainViewport();
  constexpr float margin = 8;
  const float top = window->Pos.y + margin, bottom = window->Pos.y + window->Size.y - margin;
  // Space left on either side, with a gap of 4 pixels to the button. In a window 1080 high with
  // the button from 700 to 724, 344 pixels remain below and 688 above, so a menu 500 high opens
  // upward.
  const float below = bottom - (r.max.y + 4), above = (r.min.y - 4) - top;
  // The stored height is 0 before the first opening, so the menu starts downward and can move up
  // on the next frame.
  const bool upward = storage.GetFloat(height_key, 0) > below && above > below;
  const float right = window->Pos.x + window->Size.x - margin - storage.GetFloat(width_key, 0);
  // The left margin is applied last, so a menu wider than the window keeps its left edge visible
  // and runs over on the right.
  const float x = std::max(std::min(r.min.x, right), window->Pos.x + margin);
  // Placed again on every frame. The pivot of 1 sets the menu's bottom edge, instead of its top,
  // at the given point when it opens upward.
  ImGui::SetNextWindowPos({x, upward ? r.min.y - 4 : r.max.y + 4}, ImGuiCond_Always, {0, upward ? 1.0f : 0.0f});
  ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, std::max(upward ? above : below, 60.0f)});
  if (ImGui::BeginPopup("add_component_popup")) {
    add_component_menu(state, entity, new_diagram, draw_path);
    const ImGuiStyle& style = ImGui::GetStyle();
    // The cursor position counts the scrolled content, so this is the full height even while the
    // menu is cut to the side's limit. The window's own height would make a cut menu look as if it
    // fitted, and it could flip sides. The spacing after the last item is taken off and the bottom
    // padding added.
    storage.SetFloat(height_key, ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y);
    storage.SetFloat(width_key, ImGui::GetWindowWidth());
    ImGui::EndPopup();
  }
}

// Draws the shape rows from the copy after the drop-down and the fit button, so a shape picked
// this frame shows its own fields at once. A mesh of 255 means there is no Model, and the fit
// button is left out.
void collider_section(Collider& copy, std::uint8_t mesh) {
  static constexpr std::string_view kinds[] = {"Box", "Sphere", "Capsule", "Cylinder"};
  ui::vspace(2);
  ui::hint_label("Shape");
  ui::same_line();
  // "Fit to mesh" beside the drop-down while the drop-down still shows its kind whole,
  // else on the next line.
  const float fit_button = mesh != 255 ? ui::button_size("Fit to mesh").x : 0;
  float face = 0;
  for (std::string_view kind : kinds) face = std::max(face, ui::text_size(kind, {}).x);
  // The widest kind name plus the padding on both sides and the square arrow button: the least
  // width at which every name is shown whole.
  face += 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
  const float beside = fit_button > 0 ? fit_button + ImGui::GetStyle().ItemSpacing.x : 0;
  const bool fit_beside = ImGui::GetContentRegionAvail().x - beside - 4 >= face;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - (fit_beside ? beside : 0) - 4, 1.0f));
  // The variant's index picks the name, so the list must keep the order of the variant's
  // alternatives.
  if (logged_combo("##collider_shape", kinds[copy.shape.index()])) {
    // A click on the current kind resets its size too.
    for (std::size_t i = 0; i < std::size(kinds); ++i)
      if (ui::selectable(kinds[i], copy.shape.index() == i)) copy.shape = starting_shape(i);
    ImGui::EndCombo();
  }
  if (mesh != 255) {
    if (fit_beside) ui::same_line();
    else indent_row(66);
    // Fitting replaces shape and offset only; friction, bounce, trigger and layer keep their
    // values.
    if (ui::button("Fit to mesh")) {
      copy.shape = fitted_collider_shape(mesh);
      copy.offset = {0, 0, 0};
    }
  }
  if (auto* box = std::get_if<BoxShape>(&copy.shape)) {
    vector_row("Size", box->size, 0.01f);
  } else if (auto* sphere = std::get_if<SphereShape>(&copy.shape)) {
    ui::hint_label("Radius");
    ui::same_line();
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
    ui::drag_value("##radius", sphere->radius, {.speed = 0.01f, .range = span(0.001f, 1000)});
  } else {
    // Capsule and cylinder are separate types with the same two fields, so pointers let one pair
    // of controls edit either. Box and sphere are handled above, so one of the two lookups
    // succeeds; a further shape kind would need its own branch, or the pointers would stay null.
    float* height = nullptr;
    float* radius = nullptr;
    if (auto* c = std::get_if<CapsuleShape>(&copy.shape)) height = &c->height, radius = &c->radius;
    if (auto* c = std::get_if<CylinderShape>(&copy.shape)) height = &c->height, radius = &c->radius;
    ui::hint_label("Size");
    ui::same_line();
    // Two equal fields with 8 pixels between them, each at least 30 wide in a narrow panel.
    const float w = std::max((ImGui::GetContentRegionAvail().x - 8) / 2, 30.0f);
    ImGui::SetNextItemWidth(w);
    ui::drag_value("##height", *height, {.speed = 0.01f, .range = span(0.001f, 1000), .prefix = "height "});
    ui::same_line();
    ImGui::SetNextItemWidth(w);
    ui::drag_value("##radius", *radius, {.speed = 0.01f, .range = span(0.001f, 1000), .prefix = "radius "});
  }
  vector_row("Offset", copy.offset, 0.01f);
  ui::hint_label("Surface");
  ui::same_line();
  const float w = std::max((ImGui::GetContentRegionAvail().x - 8) / 2, 30.0f);
  ImGui::SetNextItemWidth(w);
  ui::drag_value("##friction", copy.friction, {.speed = 0.01f, .range = span(0, 2), .prefix = "friction "});
  ui::same_line();
  ImGui::SetNextItemWidth(w);
  ui::drag_value("##restitution", copy.restitution, {.speed = 0.01f, .range = span(0, 1), .prefix = "bounce "});
  indent_row(66);
  ui::checkbox("Trigger", copy.trigger);
  ui::tooltip_on_hover("Reports overlaps (OnTrigger) but does not block");
  ui::vspace(4);
}

// The velocity is passed only for display and an empty one hides its row. The collider flag
// decides just the warning.
void rigid_body_section(RigidBody& copy, bool has_collider, std::optional<Vec3> velocity, bool& open_settings) {
  static constexpr std::string_view kinds[] = {"Dynamic", "Kinematic", "Static"};
  ui::vspace(2);
  ui::hint_label("Type");
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    ui::same_line();
    // The chips are matched by number, so their order must be that of BodyKind. A click on the
    // selected chip changes nothing.
    const bool selected = static_cast<std::size_t>(copy.kind) == i;
    if (ui::choice_chip(kinds[i], selected, true) && !selected) copy.kind = static_cast<BodyKind>(i);
  }
  // Mass, gravity and damping are hidden for the other kinds but stay in the copy, so switching to
  // Static and back keeps them.
  if (copy.kind == BodyKind::Dynamic) {
    const auto pair = [](std::string_view caption, std::string_view id_a, float& a, const ui::ValueSpec& sa,
                         std::string_view id_b, float& b, const ui::ValueSpec& sb) {
      ui::hint_label(caption);
      ui::same_line();
      const float w = std::max((ImGui::GetContentRegionAvail().x - 8) / 2, 30.0f);
      ImGui::SetNextItemWidth(w);
      ui::drag_value(id_a, a, sa);
      ui::same_line();
      ImGui::SetNextItemWidth(w);
      ui::drag_value(id_b, b, sb);
    };
    pair("Mass", "##mass", copy.mass, {.speed = 0.05f, .range = span(0.001f, 100000), .suffix = " kg"},
         "##gravity_scale", copy.gravity_scale, {.speed = 0.01f, .range = span(-10, 10), .prefix = "gravity ×"});
    pair("Damping", "##linear_damping", copy.linear_damping, {.speed = 0.01f, .range = span(0, 100), .prefix = "move "},
         "##angular_damping", copy.angular_damping, {.speed = 0.01f, .range = span(0, 100), .prefix = "spin "});
  }
  indent_row(66);
  ui::checkbox("Lock rotation", copy.lock_rotation);
  // The box's width is measured before it is drawn, to decide whether it still fits on this line
  // or has to start a new one.
  same_line_or_wrap(checkbox_width("2D (XY plane)"), 66);
  ui::checkbox("2D (XY plane)", copy.lock_2d);
  same_line_or_wrap(checkbox_width("Fast (CCD)"), 66);
  ui::checkbox("Fast (CCD)", copy.ccd);
  if (!has_collider) ui::label("Needs a Collider to take part in physics.", {11, ui::role_colour(ui::Role::warning)});
  if (velocity) {
    const Vec3 v = *velocity;
    char text[160];
    // The speed is the length of the vector: (3, 4, 0) shows as "3.00, 4.00, 0.00  (5.00 u/s)".
    // The buffer size bounds the text, and a longer one is cut.
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f  (%.2f u/s)", v.x, v.y, v.z, length(v));
    ui::hint_label("Velocity");
    ui::same_line();
    ui::label(text, {11, ui::role_colour(ui::Role::scene_text)});
  }
  indent_row(66);
  if (ui::button("World settings…")) open_settings = true;
  ui::tooltip_on_hover("Gravity, step rate (Project settings)");
  ui::vspace(4);
}

// Works on the world directly instead of a copy. The check before the insert keeps an existing
// body's settings from being replaced by defaults. No collider is added here.
void add_physics_row(World& world, Entity entity) {
  indent_row(66);
  if (ui::button("⚛ Add Physics") && !world.has<RigidBody>(entity)) world.insert(entity, RigidBody{});
  ui::tooltip_on_hover("Make it fall, bounce and get pushed");
}

void path_section(PathFollow& copy, bool& draw_path) {
  static constexpr std::string_view modes[] = {"Once", "Loop", "Ping-pong"};
  ui::vspace(2);
  ui::hint_label("Points");
  ui::same_line();
  ui::label(std::to_string(copy.points.size()), {13, ui::role_colour(ui::Role::scene_text)});
  ui::same_line();
  if (ui::button("✏ Sketch")) draw_path = true;
  ui::tooltip_on_hover("Canvas mode: drag in the viewport (Shift extends)");
  ui::same_line();
  // Only the points go; speed, end mode and switches stay. The count was drawn earlier in the row,
  // so it shows 0 from the next frame on.
  if (ui::button("Clear")) copy.points.clear();
  ui::hint_label("Speed");
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  ui::drag_value("##path_speed", copy.speed, {.speed = 0.05f, .range = span(0.01f, 1000), .suffix = " u/s"});
  ui::hint_label("At end");
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    ui::same_line();
    // As with the body kinds, a chip's position is cast to the enum, so the names must follow the
    // order of PathLoop.
    const bool selected = static_cast<std::size_t>(copy.mode) == i;
    if (ui::choice_chip(modes[i], selected, true) && !selected) copy.mode = static_cast<PathLoop>(i);
  }
  indent_row(66);
  ui::checkbox("Play on start", copy.playing);
  same_line_or_wrap(checkbox_width("Face direction"), 66);
  ui::checkbox("Face direction", copy.face_direction);
  same_line_or_wrap(checkbox_width("Smooth"), 66);
  ui::checkbox("Smooth", copy.smooth);
  ui::tooltip_on_hover("Follow a smooth curve through the points");
  ui::label("Follows the line as well as it can: colliders block it; physics objects fly it in 3D and land when it ends.",
            {11, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0});
  ui::vspace(4);
}

}  // namespace zub::editor::inspector
