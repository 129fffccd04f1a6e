// Member syntax on feature values: a built-in feature forwards to its host module
// on the feature's object; a script feature reaches that object's live script.

#include "members/common.hpp"
#include "zub/script/members.hpp"

namespace zub::script {
namespace members {
namespace {

constexpr std::string_view kSelf =
    "this is the script that's running; use its fields and methods directly instead of through GetFeature";
constexpr std::string_view kUnreachable = "scripts aren't reachable here";

// Picks the most specific message for a script that can't be reached: the running script itself,
// then an object that has the feature but no usable entry in host.instances, then an object
// without the feature. A caller that has already ruled itself out passes false for is_self.
std::string script_feature_missing_error(HostContext& host, Entity object, std::string_view name, bool is_self) {
  if (is_self) return std::string(kSelf);
  std::string label = entity_label(host.world, object);
  if (has_script_feature(host.world, object, name))
    return fmt::format("{}'s {} script is busy (it's the one calling you) or hasn't started yet", label, name);
  return fmt::format("{} has no {} script", label, name);
}

// The methods of the class and of its RIDE ancestors.
bool class_has_method(const x::Class* cls, std::string_view name) {
  // The guard ends the walk after 64 classes even if the parent chain loops. A class without a
  // decl is stepped over and its parents are still searched.
  for (std::size_t guard = 0; cls && guard < 64; ++guard, cls = cls->parent.get())
    if (cls->decl)
      for (const auto& method : cls->decl->methods)
        if (method->name.str() == name) return true;
  return false;
}

// Runs after a field lookup has failed, so a method of the same name earns a hint to call it. The
// value must hold an Instance, which feature_field_get checks first.
std::string no_field_error(const XValue& value, std::string_view field) {
  const x::Class* cls = value.as_instance().cls.get();
  if (class_has_method(cls, field)) return fmt::format("`{0}` is a method; call it with {0}(...)", field);
  return fmt::format("`{}` has no field `{}`", cls->name(), field);
}

// Null covers three cases: no instance map, no entry for the object, or an entry whose script
// doesn't match the name. The pointer leads into the map's own entry, so it is good only until
// that entry is extracted or erased.
ScriptInstance* matching_instance(HostContext& host, Entity object, std::string_view name) {
  if (!host.instances) return nullptr;
  auto it = host.instances->find(object);
  if (it == host.instances->end() || !script_instance_matches(it->second, name)) return nullptr;
  return &it->second;
}

struct Target {
  Entity object;
  // Borrowed from the feature's text, so a Target must not outlive the x::Feature it came from.
  std::string_view name;
  std::string canonical;
  bool builtin = false;
};

// Liveness is tested before the name is looked at, so a feature kept after its object died gives
// the same error for every kind of access.
std::expected<Target, std::string> target_of(HostContext& host, const x::Feature& feature) {
  Target t{entity_from_id(feature.object), feature.name->text, {}, false};
  if (!host.world.is_alive(t.object)) return std::unexpected(std::string("that object no longer exists"));
  t.canonical = canonical_feature_name(t.name);
  t.builtin = is_builtin_feature(t.canonical);
  return t;
}

}  // namespace
}  // namespace members

x::HostResult feature_field_get(HostContext& host, const x::Feature& feature, std::string_view name) {
  using namespace members;
  auto t = target_of(host, feature);
  if (!t) return refuse(t.error());
  // Answered ahead of the built-in test, so "Enabled" works alike for built-in and script features
  // and needs no live instance.
  if (name == "Enabled") return read_feature_enabled(host, t->object, t->name);
  // A Particles feature forwards like the others and meets "unknown module".
  if (t->builtin)
    return call_host_member(host, t->object, t->canonical, name, {});
  if (!host.instances) return refuse(std::string(kUnreachable));
  if (ScriptInstance* instance = matching_instance(host, t->object, t->name)) {
    if (!instance->value || !instance->value->is(XKind::Instance))
      return refuse("this script has no class to read fields from");
    if (auto v = x::instance_get_field(instance->value->as_instance(), name)) return std::move(*v);
    return refuse(no_field_error(*instance->value, name));
  }
  return refuse(script_feature_missing_error(host, t->object, t->name, t->object == host.entity));
}

x::HostResult feature_field_set(HostContext& host, const x::Feature& feature, std::string_view name, XValue value) {
  using namespace members;
  auto t = target_of(host, feature);
  if (!t) return refuse(t.error());
  if (name == "Enabled") return write_feature_enabled(host, t->object, t->name, value);
  if (t->builtin) {
    // A write turns into a setter call: assigning the field Size calls the member SetSize with the
    // value as its only argument.
    std::string setter = fmt::format("Set{}", name);
    XValue args[1] = {std::move(value)};
    auto r = call_host_member(host, t->object, t->canonical, setter, args);
    if (!r) return r;
    // Whatever the setter returned is dropped, so an assignment yields null; only its failure is
    // passed on.
    return null_value();
  }
  if (!host.instances) return refuse(std::string(kUnreachable));
  if (ScriptInstance* instance = matching_instance(host, t->object, t->name)) {
    if (!instance->value || !instance->value->is(XKind::Instance))
      return refuse("this script has no class to set fields on");
    if (auto set = instance->interpreter.assign_instance_field(*instance->value, name, std::move(value)); !set)
      return refuse(set.error().message);
    return null_value();
  }
  return refuse(script_feature_missing_error(host, t->object, t->name, t->object == host.entity));
}

x::HostResult feature_method_call(HostContext& host, const x::Feature& feature, std::string_view member,
                                  std::span<XValue> args) {
  using namespace members;
  auto t = target_of(host, feature);
  if (!t) return refuse(t.error());
  if (t->builtin) return call_host_member(host, t->object, t->canonical, member, args);
  // Goes by object, not by script name, and comes before the map is touched.
  if (t->object == host.entity) return refuse(std::string(kSelf));
  if (!host.instances) return refuse(std::string(kUnreachable));
  if (!matching_instance(host, t->object, t->name))
    return refuse(script_feature_missing_error(host, t->object, t->name, false));

  // The callee leaves the map for the length of its call, so that neither it nor
  // its caller can be reached again from inside.
  auto node = host.instances->extract(t->object);
  ScriptInstance& callee = node.mapped();
  if (callee.failed) {
    std::string label = entity_label(host.world, t->object);
    // The node goes back before the refusal, or the stopped script's entry would be destroyed with
    // it on return.
    host.instances->insert(std::move(node));
    return refuse(fmt::format("{}'s script stopped after an error", label));
  }
  std::vector<HostRequest> requests;
  x::HostResult result;
  {
    // The callee runs with its own object as the current entity and collects its requests in a
    // separate list, so those meant for its instance can be applied before the rest reach the
    // caller.
    HostContext inner(host.world, t->object, host.resources, requests, host.instances);
    std::vector<XValue> copied(args.begin(), args.end());
    // A script with an instance value is called by method; one without is asked for a plain
    // function of that name.
    auto called = callee.value ? callee.interpreter.call_method(*callee.value, member, std::move(copied), inner)
                               : callee.interpreter.call_function(member, std::move(copied), inner);
    if (called)
      result = std::move(*called);
    else
      result = std::unexpected(called.error().message);
  }
  // callee refers into node, so this must come before node is moved back into the map.
  apply_instance_requests(callee, requests);
  for (HostRequest& r : requests) host.requests.push_back(std::move(r));
  // The call may have destroyed its own object; node then isn't put back, and the instance ends
  // with this function. Otherwise the erase clears an entry added under the same key during the
  // call, because inserting a node leaves an existing entry in place.
  if (host.world.is_alive(t->object)) {
    host.instances->erase(t->object);
    host.instances->insert(std::move(node));
  }
  return result;
}

}  // namespace zub::script
