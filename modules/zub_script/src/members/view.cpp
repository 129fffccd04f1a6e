// Camera, Debug, Interface and Cinematic: what the player sees. Drawing, interface
// overrides and cinematic commands are left in their resources for the systems
// that own them.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "members/common.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"

namespace zub::script::members {
namespace {

using gamesys::Camera;
using gamesys::Orthographic;
using gamesys::Perspective;

// ---- Camera

std::optional<std::string> needs_camera(const MemberCall& c) {
  // Like the other needs_ hooks in this file, returns nothing to let the call go on, or the text
  // of the refusal.
  if (c.host.world.has<Camera>(c.entity)) return std::nullopt;
  return std::string("this object has no Camera");
}

HostResult cam_active(const MemberCall& c) {
  return XValue::boolean(gamesys::find_active_camera(c.host.world) == c.entity);
}
HostResult cam_make_active(const MemberCall& c) {
  // Rewrites the flag on each camera rather than on one, so the previously active camera is
  // switched off in the same pass.
  for (Entity e : c.host.world.entities_with<Camera>()) c.host.world.get_mut<Camera>(e)->active = e == c.entity;
  return null_value();
}

// Gives a pointer into cam, usable only as long as the caller holds its access to the camera. On a
// mismatch the message names the members that suit the projection the camera does have.
template <class Kind>
std::expected<Kind*, std::string> projection_of(Camera& cam) {
  if (auto* p = std::get_if<Kind>(&cam.projection)) return p;
  if constexpr (std::is_same_v<Kind, Orthographic>)
    return std::unexpected(std::string("this camera is perspective; use FieldOfView / SetFieldOfView"));
  else
    return std::unexpected(std::string("this camera is orthographic; use Size / SetSize"));
}

// Serves both Size and SetSize and tells them apart by the member name. The projection is checked
// first, so even reading Size on a perspective camera is refused.
HostResult cam_size(const MemberCall& c) {
  auto cam = c.host.world.get_mut<Camera>(c.entity);
  if (!cam) return refuse("this object has no Camera");
  auto p = projection_of<Orthographic>(*cam);
  if (!p) return refuse(p.error());
  if (c.member == "Size") return XValue::number((*p)->height);
  // The height is kept at 0.01 or more because the screen conversions divide by it: SetSize(0)
  // stores 0.01. NaN is caught separately, since comparing with it can't be relied on to pick the
  // limit.
  auto n = number_arg(c.args, 0, "the size");
  if (!n) return refuse(n.error());
  (*p)->height = std::isnan(*n) ? 0.01f : std::max(*n, 0.01f);
  return null_value();
}
HostResult cam_fov(const MemberCall& c) {
  auto cam = c.host.world.get_mut<Camera>(c.entity);
  if (!cam) return refuse("this object has no Camera");
  auto p = projection_of<Perspective>(*cam);
  if (!p) return refuse(p.error());
  if (c.member == "FieldOfView") return XValue::number((*p)->fov_y);
  // Kept between 1 and 179 degrees, so 200 becomes 179; at 180 the tangent of the half angle used
  // by the screen conversions has no finite value. NaN would pass through clamp unchanged and is
  // stored as 1 instead.
  auto n = number_arg(c.args, 0, "the field of view");
  if (!n) return refuse(n.error());
  (*p)->fov_y = std::isnan(*n) ? 1.0f : std::clamp(*n, 1.0f, 179.0f);
  return null_value();
}

struct CameraView {
  bool orthographic = false;
  float value = 0;  // fov_y in degrees, or the orthographic height
  Quat rotation;
  Vec3 position;
  // Stand in when there is no Input resource or its screen size isn't positive, so the conversions
  // always have a size to divide by.
  float width = 1280, height = 720;
};

// Gathers what both screen conversions need. An object without a Camera falls back to the active
// camera, so a script can call them from an object that isn't a camera.
std::expected<CameraView, std::string> camera_view(const MemberCall& c) {
  Entity camera = c.entity;
  if (!c.host.world.has<Camera>(camera)) {
    auto active = gamesys::find_active_camera(c.host.world);
    if (!active) return std::unexpected(std::string("there's no active camera"));
    camera = *active;
  }
  CameraView view;
  {
    auto cam = c.host.world.get<Camera>(camera);
    if (!cam) return std::unexpected(std::string("that object has no Camera"));
    if (auto* o = std::get_if<Orthographic>(&cam->projection)) {
      view.orthographic = true;
      view.value = o->height;
    } else {
      view.value = std::get<Perspective>(cam->projection).fov_y;
    }
  }
  // Built from the parent chain, so a camera mounted on another object is seen where it stands in
  // the world, not at its local position.
  Mat4 m = world_matrix(c.host.world, camera);
  view.rotation = matrix_rotation(m);
  view.position = translation_of(m);
  if (auto in = c.host.world.get_resource<input::Input>(); in && in->screen_size.x > 0 && in->screen_size.y > 0) {
    view.width = in->screen_size.x;
    view.height = in->screen_size.y;
  }
  return view;
}

// For a unit quaternion this is the inverse rotation, which takes world directions into camera
// space.
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

HostResult cam_world_to_screen(const MemberCall& c) {
  auto view = camera_view(c);
  if (!view) return refuse(view.error());
  auto point = vector_arg(c.args, 0, "the point");
  if (!point) return refuse(point.error());
  // q is the point as seen from the camera, which looks along -z, so a point in front has a
  // negative q.z.
  Vec3 q = rotate(conjugate(view->rotation), *point - view->position);
  float aspect = view->width / std::max(view->height, 1.0f);
  // Half the height visible at the point's depth: constant for an orthographic camera, growing
  // with distance for a perspective one. The small floor avoids a division by zero for a point
  // level with the camera.
  float half = view->orthographic ? view->value * 0.5f
                                  : std::tan(view->value * 0.017453292f * 0.5f) * std::max(std::fabs(q.z), 0.000001f);
  // Both run from -1 to 1 across the view. With a 90 degree view on 1280x720, a point at (0, 2,
  // -2) in camera space has half = 2, nx = 0 and ny = 1, which lands on pixel (640, 0) with depth
  // 2.
  float nx = q.x / (aspect * half), ny = q.y / half;
  // y is flipped because screen rows count downwards. The third value is the distance ahead; it is
  // negative for a point behind the camera, which still gets x and y, so callers need its sign to
  // tell.
  return vector_value({(nx + 1) * 0.5f * view->width, (1 - ny) * 0.5f * view->height, -q.z});
}
HostResult cam_screen_to_ray(const MemberCall& c) {
  auto view = camera_view(c);
  if (!view) return refuse(view.error());
  auto screen = vector_arg(c.args, 0, "the screen position");
  if (!screen) return refuse(screen.error());
  float w = view->width, h = view->height, aspect = w / std::max(h, 1.0f);
  // The reverse of cam_world_to_screen: pixel (0, 0) gives (-1, 1) and the middle of the screen
  // gives (0, 0).
  float nx = screen->x / w * 2 - 1, ny = 1 - screen->y / h * 2;
  Vec3 origin, direction;
  if (view->orthographic) {
    // Orthographic rays are parallel, so the pixel moves the origin and not the direction. With
    // height 10 on 1280x720, the right edge starts about 8.89 units to the side.
    origin = view->position + rotate(view->rotation, {nx * aspect * view->value * 0.5f, ny * view->value * 0.5f, 0});
    direction = rotate(view->rotation, {0, 0, -1});
  } else {
    float t = std::tan(view->value * 0.017453292f * 0.5f);
    origin = view->position;
    // Perspective rays share the camera's position and fan out from it. Normalising makes a
    // distance along the ray a true length.
    direction = normalize(rotate(view->rotation, {nx * aspect * t, ny * t, -1}));
  }
  return x::x_value_object({{"Origin", vector_value(origin)}, {"Direction", vector_value(direction)}});
}

// ---- Debug

double debug_start_elapsed(const MemberCall& c) { return c.host.world.resource<core::Time>()->elapsed; }

struct DrawStyle {
  Vec4 colour;
  double until;
};
// The duration is the fourth argument of Line, Ray and Sphere alike. If it is missing or not a
// number it counts as 0, so the line's end time is the current time; with 12.5 seconds elapsed and
// a duration of 2, until is 14.5.
DrawStyle draw_style(const MemberCall& c, double elapsed) {
  double duration = c.args.size() > 3 && c.args[3].is_number() ? c.args[3].number_value() : 0.0;
  return {optional_colour_argument(c.args), elapsed + duration};
}
// Copies each line into the DebugLines resource, so the callers may pass a span over their own
// local variables.
HostResult add_lines(const MemberCall& c, std::span<const std::pair<Vec3, Vec3>> lines, DrawStyle style) {
  auto debug = c.host.world.get_resource_mut<gamesys::DebugLines>();
  if (!debug) return refuse("debug drawing is off");
  for (const auto& [from, to] : lines) debug->lines.push_back({from, to, style.colour, style.until});
  return null_value();
}
HostResult debug_line(const MemberCall& c) {
  double elapsed = debug_start_elapsed(c);
  auto from = vector_arg(c.args, 0, "from");
  if (!from) return refuse(from.error());
  auto to = vector_arg(c.args, 1, "to");
  if (!to) return refuse(to.error());
  std::pair<Vec3, Vec3> line{*from, *to};
  return add_lines(c, {&line, 1}, draw_style(c, elapsed));
}
HostResult debug_ray(const MemberCall& c) {
  double elapsed = debug_start_elapsed(c);
  auto origin = vector_arg(c.args, 0, "the origin");
  if (!origin) return refuse(origin.error());
  auto direction = vector_arg(c.args, 1, "the direction");
  if (!direction) return refuse(direction.error());
  // The direction is not normalised, so its length is the length of the line: (0, 0, -5) draws
  // five units.
  std::pair<Vec3, Vec3> line{*origin, *origin + *direction};
  return add_lines(c, {&line, 1}, draw_style(c, elapsed));
}
HostResult debug_sphere(const MemberCall& c) {
  double elapsed = debug_start_elapsed(c);
  auto center = vector_arg(c.args, 0, "the center");
  if (!center) return refuse(center.error());
  auto radius = number_arg(c.args, 1, "the radius");
  if (!radius) return refuse(radius.error());
  // Each pair spans the plane of one circle: xy, yz and zx. Together the three circles suggest a
  // sphere.
  constexpr std::array<std::pair<Vec3, Vec3>, 3> axes = {
      std::pair{Vec3{1, 0, 0}, Vec3{0, 1, 0}}, std::pair{Vec3{0, 1, 0}, Vec3{0, 0, 1}},
      std::pair{Vec3{0, 0, 1}, Vec3{1, 0, 0}}};
  // Three circles of 24 segments make 72 lines; the size must follow if either number changes, as
  // n is not checked against it.
  std::array<std::pair<Vec3, Vec3>, 72> lines;
  std::size_t n = 0;
  for (const auto& [a_axis, b_axis] : axes)
    for (int i = 0; i < 24; ++i) {
      // Each segment covers 15 degrees. The last one, i = 23, ends at a full turn, which closes
      // the circle.
      float a = float(i) / 24 * 6.2831855f, b = float(i + 1) / 24 * 6.2831855f;
      lines[n++] = {*center + (a_axis * std::cos(a) + b_axis * std::sin(a)) * *radius,
                    *center + (a_axis * std::cos(b) + b_axis * std::sin(b)) * *radius};
    }
  return add_lines(c, lines, draw_style(c, elapsed));
}
HostResult debug_clock(const MemberCall&) {
  using clock = std::chrono::steady_clock;
  // Set on the first call and shared by all scripts, so that call returns nearly 0 and later ones
  // the seconds since then. A steady clock doesn't jump when the system time is changed.
  static const clock::time_point start = clock::now();
  return XValue::number(std::chrono::duration<double>(clock::now() - start).count());
}

// ---- Interface

std::optional<std::string> needs_element(const MemberCall& c) {
  // The ui_ handlers read args[0] as text and use InterfaceOverrides without checking either, so
  // this has to pass before they run.
  if (!is_text(c.args, 0)) return fmt::format("{}(\"element-id\", ...)", c.member);
  if (!c.host.world.has_resource<gamesys::InterfaceOverrides>()) return std::string("interfaces are off");
  return std::nullopt;
}
std::string colour_text(Vec4 colour) {
  auto channel = [](float v) {
    // Must come first: clamp passes NaN through, and converting NaN to an integer is undefined.
    if (std::isnan(v)) return 0;
    // The fraction is cut off, not rounded, so 0.5 becomes 127. The colour (1, 0.5, 0, 1) comes
    // out as #ff7f00ff, with alpha last.
    return static_cast<int>(std::clamp(std::clamp(v, 0.0f, 1.0f) * 255.0f, 0.0f, 255.0f));
  };
  return fmt::format("#{:02x}{:02x}{:02x}{:02x}", channel(colour.x), channel(colour.y), channel(colour.z),
                     channel(colour.w));
}
HostResult ui_visibility(const MemberCall& c) {
  // Handles both Show and Hide: Show stores true, the other name false, and a later call for the
  // same element replaces the earlier value.
  c.host.world.get_resource_mut<gamesys::InterfaceOverrides>()->visibility[c.args[0].as_text()] = c.member == "Show";
  return null_value();
}
HostResult ui_set_text(const MemberCall& c) {
  std::string text;
  // Without a second argument the text is set to empty, which clears the element. A value that
  // can't be turned into text is refused before the override is changed.
  if (c.args.size() >= 2) {
    auto t = value_text(c.host, c.args[1]);
    if (!t) return refuse(std::move(t.error()));
    text = std::move(*t);
  }
  c.host.world.get_resource_mut<gamesys::InterfaceOverrides>()->set_property(c.args[0].as_text(), "text",
                                                                              std::move(text));
  return null_value();
}
HostResult ui_set_colour(const MemberCall& c) {
  // Taking the rest after the first argument is valid because needs_element has made sure that the
  // first one exists.
  auto colour = colour_argument(c.args.subspan(1));
  if (!colour) return refuse(colour.error());
  c.host.world.get_resource_mut<gamesys::InterfaceOverrides>()->set_property(
      c.args[0].as_text(), c.member == "SetColor" ? "color" : "background", colour_text(*colour));
  return null_value();
}

// ---- Cinematic

std::optional<std::string> needs_cinematics(const MemberCall& c) {
  // The handlers below use the guard from control without testing it, so they depend on this
  // check.
  if (c.host.world.has_resource<gamesys::CinematicControl>()) return std::nullopt;
  return std::string("cinematics are off");
}
// Gives exclusive access for as long as the guard lives. Handlers that need it more than once keep
// it in a variable instead of asking again.
ecs::ExclusiveGuard<gamesys::CinematicControl> control(const MemberCall& c) {
  return c.host.world.get_resource_mut<gamesys::CinematicControl>();
}
HostResult cin_play(const MemberCall& c) {
  auto cin = control(c);
  if (!cin->available) return refuse("install the Cinematics Torvel (Project → Torvel Manager)");
  if (!is_text(c.args, 0)) return refuse("Play(\"CinematicName\")");
  cin->commands.push_back(gamesys::PlayCinematic{c.args[0].as_text()});
  // Set at once, so Playing and Current already report the new cinematic before the queued command
  // has been carried out.
  cin->current = c.args[0].as_text();
  return null_value();
}
HostResult cin_stop(const MemberCall& c) {
  // Only queues the command; current isn't cleared here, so Playing can still be true right after
  // Stop.
  control(c)->commands.push_back(gamesys::StopCinematic{});
  return null_value();
}
HostResult cin_skip(const MemberCall& c) {
  control(c)->commands.push_back(gamesys::SkipShot{});
  return null_value();
}
HostResult cin_shot(const MemberCall& c) { return XValue::integer(static_cast<std::int64_t>(control(c)->shot)); }
HostResult cin_time(const MemberCall& c) { return XValue::number(control(c)->time); }
HostResult cin_playing(const MemberCall& c) { return XValue::boolean(control(c)->current.has_value()); }
HostResult cin_current(const MemberCall& c) {
  auto cin = control(c);
  // When nothing is playing the script gets a default XValue rather than an empty string.
  return cin->current ? XValue::string(*cin->current) : XValue();
}
HostResult cin_available(const MemberCall& c) { return XValue::boolean(control(c)->available); }

// Several names share one handler that compares c.member with a literal, such as "Size",
// "FieldOfView", "Show" or "SetColor". Renaming one of these rows means changing the handler too,
// or it takes the other branch.
constexpr auto kRows = std::to_array<MemberRow>({
    {Stage::First, "Camera", "Active", cam_active},
    {Stage::First, "Camera", "MakeActive", cam_make_active},
    {Stage::First, "Camera", "Size", cam_size},
    {Stage::First, "Camera", "SetSize", cam_size},
    {Stage::First, "Camera", "FieldOfView", cam_fov},
    {Stage::First, "Camera", "SetFieldOfView", cam_fov},
    {Stage::First, "Camera", "WorldToScreen", cam_world_to_screen},
    {Stage::First, "Camera", "ScreenToRay", cam_screen_to_ray},
    {Stage::First, "Debug", "Line", debug_line},
    {Stage::First, "Debug", "Ray", debug_ray},
    {Stage::First, "Debug", "Sphere", debug_sphere},
    {Stage::First, "Debug", "Clock", debug_clock},
    {Stage::First, "Interface", "Show", ui_visibility},
    {Stage::First, "Interface", "Hide", ui_visibility},
    {Stage::First, "Interface", "SetText", ui_set_text},
    {Stage::First, "Interface", "SetColor", ui_set_colour},
    {Stage::First, "Interface", "SetBackground", ui_set_colour},
    {Stage::First, "Cinematic", "Play", cin_play},
    {Stage::First, "Cinematic", "Stop", cin_stop},
    {Stage::First, "Cinematic", "Skip", cin_skip},
    {Stage::First, "Cinematic", "Shot", cin_shot},
    {Stage::First, "Cinematic", "Time", cin_time},
    {Stage::First, "Cinematic", "Playing", cin_playing},
    {Stage::First, "Cinematic", "Current", cin_current},
    {Stage::First, "Cinematic", "Available", cin_available},
});

// Camera leaves its first hook empty and puts needs_camera in the second, since WorldToScreen and
// ScreenToRay must also work on objects without a Camera. Interface and Cinematic use the first
// hook, as their handlers rely on the check.
constexpr auto kRules = std::to_array<ModuleRule>({
    {Stage::First, "Camera", nullptr, needs_camera},
    {Stage::First, "Debug"},
    {Stage::First, "Interface", needs_element},
    {Stage::First, "Cinematic", needs_cinematics},
});

}  // namespace

// The arrays have static storage, so the spans stay valid whenever the member table is first
// built.
std::span<const MemberRow> view_rows() { return kRows; }
std::span<const ModuleRule> view_rules() { return kRules; }

}  // namespace zub::script::members
