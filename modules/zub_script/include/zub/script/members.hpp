#pragma once
// The engine members that scripts call: the bodies behind both dispatch stages of
// call_host_member, spawning, the feature functions and the access to other
// objects' scripts through feature values. HostContext forwards to these.

#include <span>
#include <string_view>

#include "zub/script/host.hpp"

namespace zub::script {

// First stage: the members of the shared table that this file's families own
// (physics queries and bodies, colliders, input bindings, world-space transforms,
// camera, debug drawing, model animation, lights, interface, cinematics). The
// modules Debug, Light, Camera, Collider, Interface and Cinematic are answered
// whole. None when the call is not one of these.
MemberOutcome dispatch_engine_member(const MemberCall& call);

// Second stage: the built-in families (Log, Time, Path, Input, Scene, Model, Audio,
// Entity, Sprite, Physics, Terrain, Transform); a member a family does not know is
// answered "unknown member `{}`". None when the module is none of these families.
MemberOutcome call_engine_member(const MemberCall& call);

// INSTANTIATE (under_caller false) and INVOKE (true).
x::HostResult spawn_object(HostContext& host, std::span<XValue> args, bool under_caller);

// GetFeature, AddFeature, RemoveFeature, HasFeature, BeActive, IsActive.
x::HostResult call_feature_function(HostContext& host, std::string_view function, std::span<XValue> args);

// Member syntax on a feature value: f.Name(args), f.Name, f.Name : value.
x::HostResult feature_method_call(HostContext& host, const x::Feature& feature, std::string_view member,
                                  std::span<XValue> args);
x::HostResult feature_field_get(HostContext& host, const x::Feature& feature, std::string_view name);
x::HostResult feature_field_set(HostContext& host, const x::Feature& feature, std::string_view name, XValue value);

}  // namespace zub::script
