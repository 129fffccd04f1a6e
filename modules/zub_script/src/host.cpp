/*
 * Answers what a running script asks of its host: module members, console output, source files,
 * spawning and feature calls. A member call passes from call_member to call_host_member, which
 * checks the entity, then tries dispatch_module_member and after it call_engine_member. An empty
 * outcome means that the next stage should try, while a refusal is an answer and ends the search.
 * Timers, coroutines and diagram events are only queued here, so their effect comes after the
 * member has returned.
 */
#include "zub/script/host.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/events.hpp"
#include "zub/script/members.hpp"
#include "zub/script/save.hpp"

namespace zub::script {

using x::HostResult;
using x::XKind;

namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

bool is_text(std::span<XValue> args, std::size_t i) { return i < args.size() && args[i].is(XKind::String); }

// ---- Time: timers and coroutines

HostResult timer_member(const MemberCall& c) {
  // All checks come before an id is drawn, so a refused call leaves no request behind.
  auto delay = number_arg(c.args, 0, "the delay in seconds");
  if (!delay) return refuse(delay.error());
  if (!is_text(c.args, 1)) return refuse("the method name must be a STRING");
  // The timer records a method name but no entity, so a call aimed at another object could not be
  // carried out as written.
  if (c.entity != c.host.entity) return refuse("timers call this script's own methods");
  double elapsed = c.host.world.resource<core::Time>()->elapsed;
  ScriptTimer timer;
  timer.id = next_script_handle();
  timer.repeat = c.member == "Every";
  double d = *delay;
  // Zero marks a one-shot timer. A repeating one gets at least 0.001 s, as a zero interval would
  // make it due again without time moving on. NaN is tested apart because std::max(d, 0.001)
  // returns its first argument when the comparison fails.
  timer.interval = timer.repeat ? (std::isnan(d) ? 0.001 : std::max(d, 0.001)) : 0.0;
  // An absolute time: After(2, ...) called at 10 s is due at 12. The floor here is 0, not 0.001,
  // so Every(0, ...) is first due at once.
  timer.due = (std::isnan(d) ? 0.0 : std::max(d, 0.0)) + elapsed;
  timer.function = c.args[1].as_text();
  // The text check on argument 1 proves that there are at least two arguments, so begin() + 2 is
  // at most the end.
  timer.arguments.assign(c.args.begin() + 2, c.args.end());
  // Taken before the timer is moved into the request.
  std::uint64_t id = timer.id;
  c.host.requests.push_back(AddTimer{std::move(timer)});
  return XValue::integer(static_cast<std::int64_t>(id));
}

// Queues the start and returns the id that Stop takes, before any of the method has run.
// Everything after the method name is passed on as its arguments.
HostResult start_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("Start(\"Method\", ...)");
  if (c.entity != c.host.entity) return refuse("coroutines run this script's own methods");
  PendingCoroutineStart start;
  start.id = next_script_handle();
  start.function = c.args[0].as_text();
  start.arguments.assign(c.args.begin() + 1, c.args.end());
  std::uint64_t id = start.id;
  c.host.requests.push_back(StartCoroutine{std::move(start)});
  return XValue::integer(static_cast<std::int64_t>(id));
}

// Ids leave as signed integers and are cast back here, which restores the same bits. Whether such
// a timer exists is not checked, and the script gets Null either way.
HostResult cancel_member(const MemberCall& c) {
  auto id = c.args.empty() ? std::nullopt : x::whole_number(c.args[0]);
  if (!id) return refuse("Cancel(timer) takes what After or Every gave back");
  c.host.requests.push_back(CancelTimer{static_cast<std::uint64_t>(*id)});
  return XValue();
}

// Requests keep their order, so a Stop right after its Start stands behind it in the list.
HostResult stop_member(const MemberCall& c) {
  auto id = c.args.empty() ? std::nullopt : x::whole_number(c.args[0]);
  if (!id) return refuse("Stop(coroutine) takes what Start gave back");
  c.host.requests.push_back(StopCoroutine{static_cast<std::uint64_t>(*id)});
  return XValue();
}

// ---- Scene and Entity: names and tags

bool tags_contain(const std::vector<std::string>& tags, std::string_view tag) {
  // Searching, testing and removing all compare through feature_names_match, so they agree on
  // which spellings are the same tag.
  return std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return gamesys::feature_names_match(t, tag); });
}

// Names must match exactly. The two arrays run in parallel, values[i] belonging to dense[i], and
// no match gives an empty list instead of a refusal.
HostResult find_all_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("FindAll(\"Name\")");
  const std::string& wanted = c.args[0].as_text();
  std::vector<Entity> found;
  if (auto names = c.host.world.storage_ref<scene::Name>()) {
    auto dense = names->dense();
    auto values = names->values();
    for (std::size_t i = 0; i < dense.size(); ++i)
      if (values[i].value == wanted) found.push_back(dense[i]);
  }
  return entity_id_values(found);
}

// The same walk over Tags; an entity is listed once even if several of its tags match.
HostResult find_tagged_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("FindTagged(\"Tag\")");
  const std::string& wanted = c.args[0].as_text();
  std::vector<Entity> found;
  if (auto tags = c.host.world.storage_ref<gamesys::Tags>()) {
    auto dense = tags->dense();
    auto values = tags->values();
    for (std::size_t i = 0; i < dense.size(); ++i)
      if (tags_contain(values[i].tags, wanted)) found.push_back(dense[i]);
  }
  return entity_id_values(found);
}

// An object without a Tags component answers false.
HostResult has_tag_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("HasTag(\"Tag\")");
  auto tags = c.host.world.get<gamesys::Tags>(c.entity);
  return XValue::boolean(tags && tags_contain(tags->tags, c.args[0].as_text()));
}

// Serves both AddTag and RemoveTag. Matching tags are erased in either case, so adding a tag that
// is already there moves it to the end in its new spelling and makes no duplicate.
HostResult change_tag_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse(fmt::format("{}(\"Tag\")", c.member));
  World& world = c.host.world;
  // The component has to exist before get_mut. It stays afterwards, so RemoveTag on an untagged
  // object leaves an empty Tags.
  if (!world.has<gamesys::Tags>(c.entity)) world.insert(c.entity, gamesys::Tags{});
  auto tags = world.get_mut<gamesys::Tags>(c.entity);
  const std::string& tag = c.args[0].as_text();
  std::erase_if(tags->tags, [&](const std::string& t) { return gamesys::feature_names_match(t, tag); });
  if (c.member == "AddTag") tags->tags.push_back(tag);
  return XValue();
}

HostResult tags_member(const MemberCall& c) {
  std::vector<XValue> items;
  if (auto tags = c.host.world.get<gamesys::Tags>(c.entity))
    for (const std::string& t : tags->tags) items.push_back(XValue::string(t));
  return x::x_value_list(std::move(items));
}

// ---- Diagram

HostResult emit_member(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("Emit(\"EventName\"[, value])");
  gamesys::DiagramValueSlot value;
  // Without a second argument the slot stays empty, which diagram_value_to_x turns into Null. An
  // explicit Null has no event form and refuses the call.
  if (c.args.size() >= 2) {
    auto converted = event_value_from_x(c.args[1]);
    if (!converted) return refuse("this value can't be sent to a diagram");
    value = std::move(*converted);
  }
  auto events = c.host.world.get_resource_mut<gamesys::DiagramEvents>();
  if (!events) return refuse("diagrams are off");
  events->events.push_back(gamesys::DiagramEvent{c.args[0].as_text(), std::move(value), c.entity});
  return XValue();
}

// ---- the tables

using MemberFn = HostResult (*)(const MemberCall&);

// One entry of a member table. exact_args allows rows of the same name that differ in argument
// count.
struct MemberRow {
  std::string_view module;
  std::string_view member;
  MemberFn run;
  int exact_args = -1;  // the row applies only to this many arguments; -1 any
};

// The first-stage members of the runtime itself; the engine member families
// (members.hpp) answer the rest of both stages.
constexpr std::array kFirstStage = std::to_array<MemberRow>({
    {"Time", "After", timer_member},
    {"Time", "Every", timer_member},
    {"Time", "Cancel", cancel_member},
    {"Time", "Start", start_member},
    {"Time", "Stop", stop_member},
    {"Scene", "FindAll", find_all_member},
    {"Scene", "FindTagged", find_tagged_member},
    {"Entity", "HasTag", has_tag_member},
    {"Entity", "AddTag", change_tag_member},
    {"Entity", "RemoveTag", change_tag_member},
    {"Entity", "Tags", tags_member},
    {"Diagram", "Emit", emit_member},
});

// The first matching row wins, so a row for an exact count must stand before a -1 row of the same
// name. Null tells the caller to look elsewhere.
const MemberRow* find_row(std::span<const MemberRow> rows, const MemberCall& c) {
  for (const MemberRow& row : rows)
    if (row.module.size() == c.module.size() && row.module == c.module && row.member == c.member &&
        (row.exact_args < 0 || std::size_t(row.exact_args) == c.args.size()))
      return &row;
  return nullptr;
}

}  // namespace

// Save claims its whole module: even an unknown member is answered by save_member_call and never
// reaches the table or the engine families.
MemberOutcome dispatch_module_member(const MemberCall& call) {
  if (call.module == "Save") return save::save_member_call(call.host.world, call.member, call.args, call.host.steps);
  if (const MemberRow* row = find_row(kFirstStage, call)) return row->run(call);
  return dispatch_engine_member(call);
}

// The entity is tested once here, so the members can look up and insert components without asking
// again.
HostResult call_host_member(HostContext& host, Entity entity, std::string_view module, std::string_view member,
                            std::span<XValue> args) {
  if (!host.world.is_alive(entity)) return refuse("that object no longer exists");
  MemberCall call{host, entity, module, member, args};
  // The condition asks whether there was an answer, not whether it succeeded, so a refusal from
  // the first stage is returned too and the second stage is not tried.
  if (MemberOutcome first = dispatch_module_member(call)) return std::move(*first);
  if (MemberOutcome second = call_engine_member(call)) return std::move(*second);
  return refuse(fmt::format("unknown module `{}`", module));
}

// Resolving serves only as a test: on success the caller gets the path as it was given, not the
// resolved file.
std::expected<std::string, std::string> project_path_argument(const std::optional<resource::Resources>& resources,
                                                              std::string_view path) {
  if (!resources) return std::unexpected(std::string("no project resources available"));
  if (resources->holds_pack()) return std::string(path);  // pack entries cannot lie outside the game
  if (auto file = resource::resolve_resource_path(*resources, path); !file)
    return std::unexpected(file.error().chain());
  return std::string(path);
}

bool HostContext::is_host_module(std::string_view name) { return x::is_engine_host_module(name); }

// Passes the script's own entity as the target. call_host_member also accepts another one, which
// is why the timer and coroutine members compare the two.
x::HostResult HostContext::call_member(std::string_view module, std::string_view member, std::span<XValue> args) {
  return call_host_member(*this, entity, module, member, args);
}

// The line is labelled with the object's name, or with the entity's text form if it has none.
// Without a Console resource the text is dropped.
void HostContext::display(std::string_view text) {
  std::string source;
  if (auto name = world.get<scene::Name>(entity))
    source = name->value;
  else
    source = entity.to_string();
  if (auto console = world.get_resource_mut<core::Console>())
    console->push(core::console_level::info, std::move(source), std::string(text));
}

// Each kind of failure gives nullopt, so the reason does not reach the caller.
std::optional<std::string> HostContext::read_source(std::string_view path) {
  if (!resources) return std::nullopt;
  // Leaving the project folder is refused like a missing file.
  if (!project_path_argument(resources, path)) return std::nullopt;
  auto text = resource::read_resource_text(*resources, path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

x::HostResult HostContext::spawn(std::span<XValue> args, bool invoke) { return spawn_object(*this, args, invoke); }
x::HostResult HostContext::feature_call(std::string_view name, std::span<XValue> args) {
  return call_feature_function(*this, name, args);
}
x::HostResult HostContext::call_script_method(const x::Feature& feature, std::string_view member,
                                              std::span<XValue> args) {
  return feature_method_call(*this, feature, member, args);
}
x::HostResult HostContext::get_script_field(const x::Feature& feature, std::string_view name) {
  return feature_field_get(*this, feature, name);
}
x::HostResult HostContext::set_script_field(const x::Feature& feature, std::string_view name, XValue value) {
  return feature_field_set(*this, feature, name, std::move(value));
}

}  // namespace zub::script
