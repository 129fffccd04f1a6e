#pragma once
// The engine side of the interpreter's ScriptHost: one HostContext per script
// call, and the two-stage dispatch of host module members.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/script/runtime.hpp"
#include "zub/x/host.hpp"

namespace zub::script {

// A member's answer: a value, an error text, or (first stage only) none for
// "not handled here".
using MemberOutcome = std::optional<x::HostResult>;

class HostContext final : public x::ScriptHost {
 public:
  HostContext(World& world, Entity entity, const std::optional<resource::Resources>& resources,
              std::vector<HostRequest>& requests, InstanceMap* instances)
      : resources(resources), world(world), requests(requests), entity(entity), instances(instances) {}

  bool is_host_module(std::string_view name) override;
  x::HostResult call_member(std::string_view module, std::string_view member, std::span<XValue> args) override;
  void display(std::string_view text) override;
  std::optional<std::string> read_source(std::string_view path) override;
  x::HostResult spawn(std::span<XValue> args, bool invoke) override;
  x::HostResult feature_call(std::string_view name, std::span<XValue> args) override;
  x::HostResult call_script_method(const x::Feature& feature, std::string_view member,
                                   std::span<XValue> args) override;
  x::HostResult get_script_field(const x::Feature& feature, std::string_view name) override;
  x::HostResult set_script_field(const x::Feature& feature, std::string_view name, XValue value) override;

  const std::optional<resource::Resources>& resources;
  World& world;
  std::vector<HostRequest>& requests;
  Entity entity;
  InstanceMap* instances;
};

// One host module member call on `entity` (the caller's own, or another object's).
struct MemberCall {
  HostContext& host;
  Entity entity;
  std::string_view module;
  std::string_view member;
  std::span<XValue> args;
};

// The whole dispatch; never "not handled".
x::HostResult call_host_member(HostContext& host, Entity entity, std::string_view module, std::string_view member,
                               std::span<XValue> args);
// First stage: the members of the shared table; none when it does not answer.
MemberOutcome dispatch_module_member(const MemberCall& call);

// A resource path a script names (TAKE, scenes, sounds, features): accepted when it
// stays inside the project (or names an entry of the game pack).
std::expected<std::string, std::string> project_path_argument(const std::optional<resource::Resources>& resources,
                                                              std::string_view path);

}  // namespace zub::script
