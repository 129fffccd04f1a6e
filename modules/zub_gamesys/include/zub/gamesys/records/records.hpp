#pragma once
// Reading and writing the component records of scene entity records.
//
//   read(reader, component)    reads one record at the reader's position into a value
//                              that holds the defaults (a default-constructed component);
//                              errors carry " at line L column C".
//   read_optional<T>(reader)   the value of a component key: null gives none.
//   write(writer, component)   appends the record as one object.
//   write_member(writer, key, component)
//                              appends `"key": {record}`; when the component holds a
//                              float with no JSON form the writer fails with
//                              "component `key`: field `...`: ..." (see Writer::failed()).
//   for_each_component(f)      calls f.template operator()<T>(key) for every optional
//                              component of an entity record, in entity key order.

#include <optional>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/scene/components.hpp"

namespace zub::gamesys::records {

#define ZUB_RECORD_IO(Type)                           \
  Result<void> read(json::Reader& r, Type& out);      \
  void write(json::Writer& w, const Type& v)

ZUB_RECORD_IO(scene::Transform);
ZUB_RECORD_IO(Camera);
ZUB_RECORD_IO(InterfaceAttachment);
ZUB_RECORD_IO(Model);
ZUB_RECORD_IO(Sprite);
ZUB_RECORD_IO(particles::ParticleEmitter);
ZUB_RECORD_IO(fog::FogEmitter);
ZUB_RECORD_IO(Light);
ZUB_RECORD_IO(Script);
ZUB_RECORD_IO(physics::Collider);
ZUB_RECORD_IO(physics::RigidBody);
ZUB_RECORD_IO(physics::PathFollow);
ZUB_RECORD_IO(terrain::Terrain);
ZUB_RECORD_IO(audio::AudioSource);
ZUB_RECORD_IO(post::PostVolume);
ZUB_RECORD_IO(bridge::Diagram);
ZUB_RECORD_IO(rig::Rig);
ZUB_RECORD_IO(rig::RigVolume);
ZUB_RECORD_IO(shadow::ShadowCaster);
ZUB_RECORD_IO(shadow::ShadowSettings);

// The tagged unions and the script value on their own.
ZUB_RECORD_IO(Projection);
ZUB_RECORD_IO(physics::ColliderShape);
ZUB_RECORD_IO(rig::RigShape);
ZUB_RECORD_IO(FieldValue);

#undef ZUB_RECORD_IO

Result<Projection> read_projection(json::Reader& r);
Result<physics::ColliderShape> read_collider_shape(json::Reader& r);
Result<rig::RigShape> read_rig_shape(json::Reader& r);

template <class T>
Result<std::optional<T>> read_optional(json::Reader& r) {
  if (r.peek() == json::Peek::Null) {
    ZUB_TRY(r.read_null());
    return std::optional<T>();
  }
  T value{};
  ZUB_TRY(read(r, value));
  return std::optional<T>(std::move(value));
}

template <class T>
void write_member(json::Writer& w, std::string_view key, const T& v) {
  w.key(key);
  write(w, v);
  if (w.failed()) w.set_error(w.error().context(fmt::format("component `{}`", key)));
}

template <class F>
void for_each_component(F&& f) {
  f.template operator()<Camera>("camera");
  f.template operator()<InterfaceAttachment>("interface");
  f.template operator()<Model>("model");
  f.template operator()<Sprite>("sprite");
  f.template operator()<particles::ParticleEmitter>("particle_emitter");
  f.template operator()<fog::FogEmitter>("fog_emitter");
  f.template operator()<Light>("light");
  f.template operator()<Script>("script");
  f.template operator()<physics::Collider>("collider");
  f.template operator()<physics::RigidBody>("rigid_body");
  f.template operator()<physics::PathFollow>("path");
  f.template operator()<terrain::Terrain>("terrain");
  f.template operator()<audio::AudioSource>("audio");
  f.template operator()<post::PostVolume>("post_volume");
  f.template operator()<bridge::Diagram>("diagram");
  f.template operator()<rig::Rig>("rig");
  f.template operator()<rig::RigVolume>("rig_volume");
  f.template operator()<shadow::ShadowCaster>("shadow_caster");
  f.template operator()<shadow::ShadowSettings>("shadow_settings");
}

}  // namespace zub::gamesys::records
