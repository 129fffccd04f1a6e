// Log, Time, Input, Path, Sprite, Model and Light: members that read or set one
// resource or one component.

#include <algorithm>
#include <array>
#include <cmath>

#include "members/common.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/input/input.hpp"

namespace zub::script::members {
namespace {

using gamesys::Light;
using gamesys::Model;
using gamesys::Sprite;
using gamesys::physics::PathFollow;
using input::Input;

// std::max alone would hand a NaN back, because every comparison with NaN is false, so NaN is
// turned into the lower bound first. With a bound of 0, -2 becomes 0, 3 stays 3 and NaN becomes 0.
float at_least(float v, float low) { return std::isnan(v) ? low : std::max(v, low); }
// std::clamp passes NaN through as well, so it is mapped to `low` before clamping. In the range 0
// to 1, 1.7 gives 1 and NaN gives 0.
float clamp_to(float v, float low, float high) { return std::isnan(v) ? low : std::clamp(v, low, high); }
XValue colour_list(Vec4 c) {
  return x::x_value_list({XValue::number(c.x), XValue::number(c.y), XValue::number(c.z), XValue::number(c.w)});
}
// `absent` is used only when the script passed no argument at all. Callers choose it per member,
// so LockMouse() means TRUE while SetVisible() means FALSE. Arguments after the first are ignored.
bool flag_or(std::span<const XValue> args, bool absent) { return args.empty() ? absent : truth_value(args[0]); }

// ---- Log

HostResult log_member(const MemberCall& c) {
  // The line is built before the member name is examined, so a failing argument is reported ahead
  // of an unknown member.
  auto text = console_line(c.host, c.args);
  if (!text) return refuse(std::move(text.error()));
  core::ConsoleLevel level = c.member == "Info"   ? core::console_level::info
                             : c.member == "Warn" ? core::console_level::warning
                             : c.member == "Error" ? core::console_level::error
                                                   : 255;
  // 255 marks "no level matched". This branch is reached because kRules also sends Log's unknown
  // member names here, and it only works while no real console level has the value 255.
  if (level == 255) return refuse(fmt::format("unknown member `{}`", c.member));
  // The label comes from the entity running the script, not from `c.entity`.
  std::string source = entity_label(c.host.world, c.host.entity);
  // Without a Console resource the message is dropped and the call still succeeds with null, so
  // logging can't make a script fail there.
  if (auto console = c.host.world.get_resource_mut<core::Console>())
    console->push(level, std::move(source), std::move(*text));
  return null_value();
}

// ---- Time

HostResult time_delta(const MemberCall& c) { return XValue::number(c.host.world.resource<core::Time>()->delta); }
// Time has no precondition in kRules, so this and the other Time members count on the Time
// resource being present.
HostResult time_frame(const MemberCall& c) {
  return XValue::integer(static_cast<std::int64_t>(c.host.world.resource<core::Time>()->frame));
}
HostResult time_scale(const MemberCall& c) { return XValue::number(c.host.world.resource<core::Time>()->time_scale); }
HostResult time_elapsed(const MemberCall& c) { return XValue::number(c.host.world.resource<core::Time>()->elapsed); }
HostResult time_set_scale(const MemberCall& c) {
  // The kind is tested directly, so a value that isn't already a number, such as the text "2", is
  // refused rather than converted.
  if (c.args.empty() || !c.args[0].is_number()) return refuse("SetScale(scale) expects a number");
  c.host.world.resource_mut<core::Time>()->time_scale = static_cast<float>(c.args[0].number_value());
  return null_value();
}

// ---- Input

std::optional<std::string> needs_input(const MemberCall& c) {
  // An empty optional means "go ahead" and a text is the reason for refusal. The check is used
  // twice: as the second-stage rule in kRules and inside with_input for the first-stage rows.
  if (c.host.world.has_resource<Input>()) return std::nullopt;
  return std::string("input is not available");
}

// One body serves Down, Pressed and Released; the table picks the query at compile time, and each
// choice becomes a plain function that fits MemberFn.
template <bool (*Query)(const Input&, std::string_view)>
HostResult input_key(const MemberCall& c) {
  auto key = key_name_argument(c.args, c.member);
  if (!key) return refuse(key.error());
  // The resource is dereferenced without a test because needs_input has already run for every
  // second-stage Input member.
  return XValue::boolean(Query(*c.host.world.get_resource<Input>(), *key));
}
HostResult input_axis(const MemberCall& c) {
  // Exactly two texts are required. The order matters, since the first key is handed on as the
  // negative side and the second as the positive one.
  if (c.args.size() != 2 || !is_text(c.args, 0) || !is_text(c.args, 1))
    return refuse("Axis(\"Negative\", \"Positive\") expects two key names");
  return XValue::number(input::input_axis(*c.host.world.get_resource<Input>(), c.args[0].as_text(), c.args[1].as_text()));
}
HostResult input_mouse(const MemberCall& c) {
  Vec2 p = c.host.world.get_resource<Input>()->mouse_position;
  // Script vectors have three components, so screen positions and deltas carry a z of 0.
  return vector_value({p.x, p.y, 0});
}
HostResult input_mouse_delta(const MemberCall& c) {
  Vec2 p = c.host.world.get_resource<Input>()->mouse_delta;
  return vector_value({p.x, p.y, 0});
}
HostResult input_scroll(const MemberCall& c) { return XValue::number(c.host.world.get_resource<Input>()->scroll); }

// Keys may be given one by one, in lists, or mixed: Bind("Jump", "Space", ["W", "Up"]) collects
// Space, W and Up in that order. They are gathered completely before the binding call, so an error
// part-way leaves the existing bindings as they were.
HostResult input_bind(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("Bind(\"Action\", \"Key\", ...)");
  std::vector<std::string> keys;
  for (const XValue& v : c.args.subspan(1)) {
    // A single value is viewed as a span of length one, so that lists and lone names share the
    // inner loop without copying anything.
    std::span<const XValue> named = v.is(XKind::Index) ? std::span<const XValue>(v.as_list().items) : std::span(&v, 1);
    // Each list is charged to the script's step budget by its length before its items are
    // converted, so one long list can't do unmetered work.
    if (auto e = c.host.steps.spend(named.size())) return refuse(std::move(*e));
    for (const XValue& item : named) {
      auto key = value_text(c.host, item);
      if (!key) return refuse(std::move(key.error()));
      keys.push_back(std::move(*key));
    }
  }
  input::input_bind(*c.host.world.get_resource_mut<Input>(), c.args[0].as_text(), keys);
  return null_value();
}
HostResult input_unbind(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("Unbind(\"Action\")");
  input::input_unbind(*c.host.world.get_resource_mut<Input>(), c.args[0].as_text());
  return null_value();
}
HostResult input_bound(const MemberCall& c) {
  // A missing or non-text action isn't refused; it is looked up as an empty action name.
  std::string action = is_text(c.args, 0) ? c.args[0].as_text() : std::string();
  std::vector<XValue> items;
  for (const std::string& k : input::input_bound_keys(*c.host.world.get_resource<Input>(), action))
    items.push_back(XValue::string(k));
  return x::x_value_list(std::move(items));
}
// Gives the lowercase prefix for the analog names. Only ASCII capitals are folded, a missing or
// non-text argument means "left", and any other text is passed on unchecked.
std::string stick_side(std::span<const XValue> args) {
  std::string side = is_text(args, 0) ? args[0].as_text() : std::string("Left");
  for (char& ch : side)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return side;
}
HostResult input_stick(const MemberCall& c) {
  std::string side = stick_side(c.args);
  auto in = c.host.world.get_resource<Input>();
  // The side is joined with the axis letter, so Stick("Right") reads "rightx" and "righty". These
  // spellings have to agree with the names input_analog knows.
  return vector_value({input::input_analog(*in, fmt::format("{}x", side)), input::input_analog(*in, fmt::format("{}y", side)), 0});
}
HostResult input_trigger(const MemberCall& c) {
  // Uses the same prefix as the sticks: Trigger() reads "lefttrigger" and Trigger("RIGHT") reads
  // "righttrigger".
  return XValue::number(
      input::input_analog(*c.host.world.get_resource<Input>(), fmt::format("{}trigger", stick_side(c.args))));
}
HostResult input_touches(const MemberCall& c) {
  std::vector<XValue> items;
  for (const input::Touch& t : c.host.world.get_resource<Input>()->touches)
    items.push_back(XValue::vector(t.position.x, t.position.y, 0));
  return x::x_value_list(std::move(items));
}
HostResult input_touch_count(const MemberCall& c) {
  return XValue::integer(static_cast<std::int64_t>(c.host.world.get_resource<Input>()->touches.size()));
}
HostResult input_lock_mouse(const MemberCall& c) {
  // LockMouse() with no argument locks; LockMouse(FALSE) is the way to unlock.
  c.host.world.get_resource_mut<Input>()->cursor_locked = flag_or(c.args, true);
  return null_value();
}
HostResult input_show_mouse(const MemberCall& c) {
  // The resource stores "hidden" while the script says "show", hence the negation. ShowMouse()
  // with no argument makes the cursor visible.
  c.host.world.get_resource_mut<Input>()->cursor_hidden = !flag_or(c.args, true);
  return null_value();
}
HostResult input_mouse_locked(const MemberCall& c) {
  return XValue::boolean(c.host.world.get_resource<Input>()->cursor_locked);
}
HostResult input_screen_size(const MemberCall& c) {
  Vec2 s = c.host.world.get_resource<Input>()->screen_size;
  return vector_value({s.x, s.y, 0});
}
HostResult input_any_pressed(const MemberCall& c) {
  // Null tells the script that no key was pressed, so this is not reported as an error.
  if (auto key = input::input_any_pressed(*c.host.world.get_resource<Input>())) return XValue::string(*key);
  return null_value();
}
// First-stage Input members check the resource themselves: the module is not owned whole.
template <MemberFn Run>
HostResult with_input(const MemberCall& c) {
  // The Input rule in kRules belongs to the second stage, so rows of the first stage need this
  // check before Run dereferences the resource. A new first-stage Input member has to be wrapped
  // in the same way.
  if (auto refused = needs_input(c)) return refuse(*refused);
  return Run(c);
}

// ---- Path

std::optional<std::string> needs_path(const MemberCall& c) {
  // Runs as the Path rule before any of the module's members, which is why the functions below use
  // the component without testing it.
  if (c.host.world.has<PathFollow>(c.entity)) return std::nullopt;
  return std::string("entity has no sketched path");
}
HostResult path_play(const MemberCall& c) {
  c.host.world.get_mut<PathFollow>(c.entity)->playing = true;
  return null_value();
}
// Serves both Stop and Pause in the table. Only the playing flag changes; the rest of the
// component, including its speed, is left alone.
HostResult path_stop(const MemberCall& c) {
  c.host.world.get_mut<PathFollow>(c.entity)->playing = false;
  return null_value();
}
HostResult path_playing(const MemberCall& c) { return XValue::boolean(c.host.world.get<PathFollow>(c.entity)->playing); }
HostResult path_speed(const MemberCall& c) { return XValue::number(c.host.world.get<PathFollow>(c.entity)->speed); }
HostResult path_points(const MemberCall& c) {
  return XValue::integer(static_cast<std::int64_t>(c.host.world.get<PathFollow>(c.entity)->points.size()));
}
HostResult path_set_speed(const MemberCall& c) {
  if (c.args.empty()) return refuse("SetSpeed(speed)");
  // The number is converted before the component is fetched for writing, so a bad argument changes
  // nothing. Unlike the animation and light setters, no lower bound is applied.
  auto s = number_argument(c.args[0], "speed");
  if (!s) return refuse(s.error());
  c.host.world.get_mut<PathFollow>(c.entity)->speed = *s;
  return null_value();
}

// ---- Sprite

std::optional<std::string> needs_sprite(const MemberCall& c) {
  if (c.host.world.has<Sprite>(c.entity)) return std::nullopt;
  return std::string("entity has no sprite");
}
// Returned as a list of four numbers, because a script vector has no place for the alpha
// component.
HostResult sprite_color(const MemberCall& c) { return colour_list(c.host.world.get<Sprite>(c.entity)->color); }
HostResult sprite_set_color(const MemberCall& c) {
  auto colour = colour_argument(c.args);
  if (!colour) return refuse(colour.error());
  c.host.world.get_mut<Sprite>(c.entity)->color = *colour;
  return null_value();
}
HostResult sprite_set_size(const MemberCall& c) {
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  // The size is taken from x and y; the z of the vector argument is ignored.
  c.host.world.get_mut<Sprite>(c.entity)->size = {v->x, v->y};
  return null_value();
}
// The pointer to member selects which bool is written, so SetFlipX, SetFlipY and SetVisible share
// this body. Called without an argument, each of them sets its flag to FALSE.
template <bool Sprite::*Field>
HostResult sprite_flag(const MemberCall& c) {
  (*c.host.world.get_mut<Sprite>(c.entity)).*Field = flag_or(c.args, false);
  return null_value();
}

// ---- Model

std::optional<std::string> needs_model_second(const MemberCall& c) {
  // Guards only the second-stage members SetColor and SetVisible. The first-stage Model members go
  // through with_model, which refuses with a different text.
  if (c.host.world.has<Model>(c.entity)) return std::nullopt;
  return std::string("entity has no model");
}
HostResult model_set_color(const MemberCall& c) {
  auto colour = colour_argument(c.args);
  if (!colour) return refuse(colour.error());
  c.host.world.get_mut<Model>(c.entity)->color = *colour;
  return null_value();
}
HostResult model_set_visible(const MemberCall& c) {
  c.host.world.get_mut<Model>(c.entity)->visible = flag_or(c.args, false);
  return null_value();
}

// First-stage animation members: "this object has no Model" before anything.
using ModelFn = HostResult (*)(const MemberCall&, Model&);
template <ModelFn Run>
HostResult with_model(const MemberCall& c) {
  // The component is fetched once and its guard stays alive while Run works. Run should therefore
  // use the Model reference it is given and not fetch the same component from the world again.
  auto model = c.host.world.get_mut<Model>(c.entity);
  if (!model) return refuse("this object has no Model");
  return Run(c, *model);
}
// Every call starts from time 0, even if the same animation is already playing. Without a text
// argument the animation name becomes empty.
HostResult anim_play(const MemberCall& c, Model& m) {
  m.animation = is_text(c.args, 0) ? c.args[0].as_text() : std::string();
  m.animation_enabled = true;
  m.animation_time = 0.0;
  return null_value();
}
HostResult anim_pause(const MemberCall&, Model& m) {
  // The test asks whether a time has been set at all, not whether it is zero. A time of 2.5 is
  // kept, so Resume can carry on from there, and only an unset time becomes 0.
  if (!m.animation_time) m.animation_time = 0.0;
  m.animation_enabled = false;
  return null_value();
}
// Leaves the time untouched, which is what separates Resume from Play.
HostResult anim_resume(const MemberCall&, Model& m) {
  m.animation_enabled = true;
  return null_value();
}
HostResult anim_loop(const MemberCall&, Model& m) { return XValue::boolean(m.animation_loop); }
HostResult anim_set_loop(const MemberCall& c, Model& m) {
  m.animation_loop = flag_or(c.args, false);
  return null_value();
}
HostResult anim_playing(const MemberCall&, Model& m) { return XValue::boolean(m.animation_enabled); }
HostResult model_visible(const MemberCall&, Model& m) { return XValue::boolean(m.visible); }
HostResult model_color(const MemberCall&, Model& m) { return colour_list(m.color); }
HostResult anim_name(const MemberCall&, Model& m) { return XValue::string(m.animation); }
// A time that was never set reads as 0; reading it doesn't set it.
HostResult anim_time(const MemberCall&, Model& m) { return XValue::number(m.animation_time.value_or(0.0)); }
HostResult anim_set_time(const MemberCall& c, Model& m) {
  auto t = number_arg(c.args, 0, "the time");
  if (!t) return refuse(t.error());
  // Negative and NaN times become 0. Whether the animation is playing isn't changed, so a paused
  // one can be moved to a given time.
  m.animation_time = at_least(*t, 0.0f);
  return null_value();
}
HostResult anim_speed(const MemberCall&, Model& m) { return XValue::number(m.animation_speed); }
HostResult anim_set_speed(const MemberCall& c, Model& m) {
  if (!m.animation_time) m.animation_time = 0.0;
  auto s = number_arg(c.args, 0, "the speed");
  if (!s) return refuse(s.error());
  // Speeds can't go below 0, so -1 is stored as 0 and there is no playing backwards through this
  // member.
  m.animation_speed = at_least(*s, 0.0f);
  return null_value();
}

// ---- Light

std::optional<std::string> needs_light(const MemberCall& c) {
  if (c.host.world.has<Light>(c.entity)) return std::nullopt;
  return std::string("this object has no Light");
}
// Returns an exclusive guard. The setters use it as a temporary, so access ends with the
// statement; keeping it in a variable would hold the Light exclusively for longer.
ecs::ExclusiveGuard<Light> light_of(const MemberCall& c) { return c.host.world.get_mut<Light>(c.entity); }

// A light's colour is a vector of three, unlike the four-number lists of Sprite and Model.
HostResult light_color(const MemberCall& c) { return vector_value(c.host.world.get<Light>(c.entity)->color); }
HostResult light_set_color(const MemberCall& c) {
  auto colour = colour_argument(c.args);
  if (!colour) return refuse(colour.error());
  // The colour argument is parsed with four components, and the alpha is dropped here because a
  // light doesn't store one.
  light_of(c)->color = {colour->x, colour->y, colour->z};
  return null_value();
}
HostResult light_brightness(const MemberCall& c) { return XValue::number(c.host.world.get<Light>(c.entity)->intensity); }
HostResult light_set_brightness(const MemberCall& c) {
  auto n = number_arg(c.args, 0, "brightness");
  if (!n) return refuse(n.error());
  light_of(c)->intensity = at_least(*n, 0.0f);
  return null_value();
}
HostResult light_cast_shadows(const MemberCall& c) {
  return XValue::boolean(c.host.world.get<Light>(c.entity)->cast_shadows);
}
HostResult light_set_cast_shadows(const MemberCall& c) {
  light_of(c)->cast_shadows = flag_or(c.args, true);
  return null_value();
}
HostResult light_soft(const MemberCall& c) {
  return XValue::boolean(c.host.world.get<Light>(c.entity)->shadow.soft.enabled);
}
HostResult light_set_soft(const MemberCall& c) {
  {
    // The guard from light_of is released at the end of this statement, so the second light_of
    // call below never overlaps with it.
    light_of(c)->shadow.soft.enabled = flag_or(c.args, true);
  }
  // The light size is optional: SetSoftShadows(TRUE) leaves the stored size as it is, and
  // SetSoftShadows(TRUE, -1) stores 0.
  if (c.args.size() >= 2) {
    auto n = number_arg(c.args, 1, "light size");
    if (!n) return refuse(n.error());
    light_of(c)->shadow.soft.light_size = at_least(*n, 0.0f);
  }
  return null_value();
}
// light_technique indexes this array with the enum's numeric value, so the names must stay in the
// order of the technique enumerators. A new enumerator needs an entry here and a mention in the
// usage text of SetShadowTechnique.
constexpr std::array<std::string_view, 5> kTechniques = {"Inherit", "Disabled", "ShadowMap", "Volume", "RayTraced"};
HostResult light_technique(const MemberCall& c) {
  return XValue::string(kTechniques[std::size_t(c.host.world.get<Light>(c.entity)->shadow.technique)]);
}
HostResult light_set_technique(const MemberCall& c) {
  if (!is_text(c.args, 0))
    return refuse("SetShadowTechnique(\"Inherit\" | \"Disabled\" | \"ShadowMap\" | \"Volume\" | \"RayTraced\")");
  // The accepted spellings are decided by the parser, not by kTechniques. An unknown name is
  // refused before the light is touched.
  auto technique = gamesys::parse_shadow_technique(c.args[0].as_text());
  if (!technique) return refuse(fmt::format("unknown shadow technique \"{}\"", c.args[0].as_text()));
  light_of(c)->shadow.technique = *technique;
  return null_value();
}
HostResult light_shadow_intensity(const MemberCall& c) {
  return XValue::number(c.host.world.get<Light>(c.entity)->shadow.intensity);
}
HostResult light_set_shadow_intensity(const MemberCall& c) {
  auto n = number_arg(c.args, 0, "intensity");
  if (!n) return refuse(n.error());
  // Kept between 0 and 1, so 1.5 is stored as 1 and NaN as 0.
  light_of(c)->shadow.intensity = clamp_to(*n, 0.0f, 1.0f);
  return null_value();
}

// No row sets exact_args, so each one accepts any number of arguments and the function itself has
// to check them. The stage is part of a row's meaning: Input and Model have members in both
// stages, and a first-stage row isn't covered by its module's second-stage rule. That is why those
// rows use with_input or with_model, while Light is first-stage throughout and has one rule.
constexpr auto kRows = std::to_array<MemberRow>({
    {Stage::Second, "Log", "Info", log_member},
    {Stage::Second, "Log", "Warn", log_member},
    {Stage::Second, "Log", "Error", log_member},
    {Stage::Second, "Time", "Delta", time_delta},
    {Stage::Second, "Time", "Frame", time_frame},
    {Stage::Second, "Time", "Scale", time_scale},
    {Stage::Second, "Time", "Elapsed", time_elapsed},
    {Stage::Second, "Time", "SetScale", time_set_scale},
    {Stage::Second, "Input", "Down", input_key<input::input_is_down>},
    {Stage::Second, "Input", "Pressed", input_key<input::input_was_pressed>},
    {Stage::Second, "Input", "Released", input_key<input::input_was_released>},
    {Stage::Second, "Input", "Axis", input_axis},
    {Stage::Second, "Input", "Mouse", input_mouse},
    {Stage::Second, "Input", "MouseDelta", input_mouse_delta},
    {Stage::Second, "Input", "Scroll", input_scroll},
    {Stage::First, "Input", "Bind", with_input<input_bind>},
    {Stage::First, "Input", "Unbind", with_input<input_unbind>},
    {Stage::First, "Input", "Bound", with_input<input_bound>},
    {Stage::First, "Input", "Stick", with_input<input_stick>},
    {Stage::First, "Input", "Trigger", with_input<input_trigger>},
    {Stage::First, "Input", "Touches", with_input<input_touches>},
    {Stage::First, "Input", "TouchCount", with_input<input_touch_count>},
    {Stage::First, "Input", "LockMouse", with_input<input_lock_mouse>},
    {Stage::First, "Input", "ShowMouse", with_input<input_show_mouse>},
    {Stage::First, "Input", "MouseLocked", with_input<input_mouse_locked>},
    {Stage::First, "Input", "ScreenSize", with_input<input_screen_size>},
    {Stage::First, "Input", "AnyPressed", with_input<input_any_pressed>},
    {Stage::Second, "Path", "Play", path_play},
    {Stage::Second, "Path", "Stop", path_stop},
    {Stage::Second, "Path", "Pause", path_stop},
    {Stage::Second, "Path", "Playing", path_playing},
    {Stage::Second, "Path", "Speed", path_speed},
    {Stage::Second, "Path", "Points", path_points},
    {Stage::Second, "Path", "SetSpeed", path_set_speed},
    {Stage::Second, "Sprite", "Color", sprite_color},
    {Stage::Second, "Sprite", "SetColor", sprite_set_color},
    {Stage::Second, "Sprite", "SetSize", sprite_set_size},
    {Stage::Second, "Sprite", "SetFlipX", sprite_flag<&Sprite::flip_x>},
    {Stage::Second, "Sprite", "SetFlipY", sprite_flag<&Sprite::flip_y>},
    {Stage::Second, "Sprite", "SetVisible", sprite_flag<&Sprite::visible>},
    {Stage::Second, "Model", "SetColor", model_set_color},
    {Stage::Second, "Model", "SetVisible", model_set_visible},
    {Stage::First, "Model", "Play", with_model<anim_play>},
    {Stage::First, "Model", "Pause", with_model<anim_pause>},
    {Stage::First, "Model", "Resume", with_model<anim_resume>},
    {Stage::First, "Model", "Loop", with_model<anim_loop>},
    {Stage::First, "Model", "SetLoop", with_model<anim_set_loop>},
    {Stage::First, "Model", "Playing", with_model<anim_playing>},
    {Stage::First, "Model", "Visible", with_model<model_visible>},
    {Stage::First, "Model", "Color", with_model<model_color>},
    {Stage::First, "Model", "Animation", with_model<anim_name>},
    {Stage::First, "Model", "AnimationTime", with_model<anim_time>},
    {Stage::First, "Model", "SetAnimationTime", with_model<anim_set_time>},
    {Stage::First, "Model", "AnimationSpeed", with_model<anim_speed>},
    {Stage::First, "Model", "SetAnimationSpeed", with_model<anim_set_speed>},
    {Stage::First, "Light", "Color", light_color},
    {Stage::First, "Light", "SetColor", light_set_color},
    {Stage::First, "Light", "Brightness", light_brightness},
    {Stage::First, "Light", "SetBrightness", light_set_brightness},
    {Stage::First, "Light", "CastShadows", light_cast_shadows},
    {Stage::First, "Light", "SetCastShadows", light_set_cast_shadows},
    {Stage::First, "Light", "SoftShadows", light_soft},
    {Stage::First, "Light", "SetSoftShadows", light_set_soft},
    {Stage::First, "Light", "ShadowTechnique", light_technique},
    {Stage::First, "Light", "SetShadowTechnique", light_set_technique},
    {Stage::First, "Light", "ShadowIntensity", light_shadow_intensity},
    {Stage::First, "Light", "SetShadowIntensity", light_set_shadow_intensity},
});

// Log builds its text before it looks at the member name, so its unknown members
// go through the same function.
constexpr auto kRules = std::to_array<ModuleRule>({
    {Stage::Second, "Log", nullptr, nullptr, log_member},
    {Stage::Second, "Time"},
    {Stage::Second, "Input", needs_input},
    {Stage::Second, "Path", needs_path},
    {Stage::Second, "Sprite", needs_sprite},
    {Stage::Second, "Model", needs_model_second},
    {Stage::First, "Light", needs_light},
});

}  // namespace

// The span points into a constant table with static lifetime, so callers may keep it.
std::span<const MemberRow> basic_rows() { return kRows; }
std::span<const ModuleRule> basic_rules() { return kRules; }

}  // namespace zub::script::members
