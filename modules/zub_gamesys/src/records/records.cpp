// The component records: one generic reader and writer over the field tables.

#include "zub/gamesys/records/records.hpp"

#include "zub/gamesys/records/tables.hpp"
#include "zub/json/value_reader.hpp"

namespace zub::gamesys::records {

// Defines a plain read and write overload that forward to the type's Codec, so callers need not
// name the codec. A type listed below must have a Codec with both functions.
#define ZUB_RECORD_IO(Type)                                                             \
  Result<void> read(json::Reader& r, Type& out) { return json::Codec<Type>::read(r, out); } \
  void write(json::Writer& w, const Type& v) { json::Codec<Type>::write(w, v); }

ZUB_RECORD_IO(scene::Transform)
ZUB_RECORD_IO(Camera)
ZUB_RECORD_IO(InterfaceAttachment)
ZUB_RECORD_IO(Model)
ZUB_RECORD_IO(Sprite)
ZUB_RECORD_IO(particles::ParticleEmitter)
ZUB_RECORD_IO(fog::FogEmitter)
ZUB_RECORD_IO(Light)
ZUB_RECORD_IO(Script)
ZUB_RECORD_IO(physics::Collider)
ZUB_RECORD_IO(physics::RigidBody)
ZUB_RECORD_IO(physics::PathFollow)
ZUB_RECORD_IO(terrain::Terrain)
ZUB_RECORD_IO(audio::AudioSource)
ZUB_RECORD_IO(post::PostVolume)
ZUB_RECORD_IO(bridge::Diagram)
ZUB_RECORD_IO(rig::Rig)
ZUB_RECORD_IO(rig::RigVolume)
ZUB_RECORD_IO(shadow::ShadowCaster)
ZUB_RECORD_IO(shadow::ShadowSettings)
ZUB_RECORD_IO(Projection)
ZUB_RECORD_IO(physics::ColliderShape)
ZUB_RECORD_IO(rig::RigShape)
ZUB_RECORD_IO(FieldValue)

#undef ZUB_RECORD_IO

template <class T>
static Result<T> read_value(json::Reader& r) {
  // Reading starts from a value-initialised object; on an error ZUB_TRY returns early and the
  // partly filled object is dropped.
  T out{};
  ZUB_TRY(read(r, out));
  return out;
}

Result<Projection> read_projection(json::Reader& r) { return read_value<Projection>(r); }
Result<physics::ColliderShape> read_collider_shape(json::Reader& r) {
  return read_value<physics::ColliderShape>(r);
}
Result<rig::RigShape> read_rig_shape(json::Reader& r) { return read_value<rig::RigShape>(r); }

// A value tree is read as a plain list of floats, with no rounding here. The json:: qualifier is
// needed: inside this function the bare name would find the member itself.
Result<void> RoundedHeights::read_value(const json::Value& v, std::vector<float>& out) {
  return json::read_value(v, out);
}

Result<void> KeyRotation::read_value(const json::Value& v, Quat& out) { return json::read_value(v, out); }
Result<void> TransformRotation::read_value(const json::Value& v, Quat& out) { return json::read_value(v, out); }
Result<void> Scale::read_value(const json::Value& v, Vec3& out) { return json::read_value(v, out); }

Result<void> TerrainSize::read_value(const json::Value& v, float& out) { return json::read_value(v, out); }

}  // namespace zub::gamesys::records

namespace zub::json {

// The kind of the next token picks the alternative, as nothing in the text names it. The target is
// assigned only once a value has been read whole, so a failure leaves it as it was.
Result<void> Codec<gamesys::FieldValue>::read(Reader& r, gamesys::FieldValue& out) {
  static constexpr std::string_view no_match = "data did not match any variant of untagged enum FieldValue";
  switch (r.peek()) {
    case Peek::True:
    case Peek::False: {
      auto b = r.read_bool();
      if (!b) return std::unexpected(std::move(b.error()));
      out = *b;
      return {};
    }
    case Peek::Number: {
      auto n = r.read_number("untagged enum FieldValue");
      if (!n) return std::unexpected(std::move(n.error()));
      // Whole numbers stay integers as long as they fit: 9223372036854775807 is kept as
      // std::int64_t, while 9223372036854775808 becomes a double.
      if (n->kind == Number::Kind::UInt && n->u <= static_cast<std::uint64_t>(INT64_MAX))
        out = static_cast<std::int64_t>(n->u);
      else if (n->kind == Number::Kind::Int)
        out = n->i;
      else
        out = n->as_double();
      return {};
    }
    case Peek::String: {
      auto s = r.read_string();
      if (!s) return std::unexpected(std::move(s.error()));
      out = std::move(*s);
      return {};
    }
    default: {
      // Take the whole value in first (syntax errors come first), then see whether it
      // is a vector of three numbers.
      const int depth = r.depth();
      // After the skip the main reader stands past the value, and the sub-reader covers just the
      // skipped text, at the depth taken before the skip.
      auto begin = r.skip_value();
      if (!begin) return std::unexpected(std::move(begin.error()));
      Reader sub = r.sub(*begin, r.offset(), depth);
      gamesys::FieldVector v{};
      // The check for an array comes first so that an object is refused whatever the vector's
      // codec accepts. The sub-reader's own error is dropped in favour of the general one.
      if (sub.peek() == Peek::Array && Codec<gamesys::FieldVector>::read(sub, v)) {
        out = v;
        return {};
      }
      return std::unexpected(r.error(no_match));
    }
  }
}

// The same choice made from a value tree; it has to agree with the text reader above, down to the
// error message.
Result<void> Codec<gamesys::FieldValue>::read_value(const Value& v, gamesys::FieldValue& out) {
  switch (v.kind()) {
    case Value::Kind::Bool: out = v.as_bool(); return {};
    case Value::Kind::UInt:
      // Too large for the integer kind: a float, as the text reader gives it.
      if (v.as_uint() <= static_cast<std::uint64_t>(INT64_MAX)) out = static_cast<std::int64_t>(v.as_uint());
      else out = static_cast<double>(v.as_uint());
      return {};
    case Value::Kind::Int: out = v.as_int(); return {};
    case Value::Kind::Float: out = v.as_float(); return {};
    case Value::Kind::String: out = v.as_string(); return {};
    case Value::Kind::Array: {
      const Array& a = v.as_array();
      // Number kinds may be mixed, so [1, 2.5, -3] is a vector; [1, 2] or a list holding a string
      // falls through to the error.
      if (a.size() == 3 && a[0].is_number() && a[1].is_number() && a[2].is_number()) {
        out = gamesys::FieldVector{a[0].number(), a[1].number(), a[2].number()};
        return {};
      }
      break;
    }
    default: break;
  }
  return fail("data did not match any variant of untagged enum FieldValue");
}

void Codec<gamesys::FieldValue>::write(Writer& w, const gamesys::FieldValue& v) {
  std::visit(
      [&](const auto& x) {
        using X = std::remove_cvref_t<decltype(x)>;
        // The tests compare exact types, so no value is converted to another alternative on the
        // way out. The last branch takes the string.
        if constexpr (std::is_same_v<X, bool>) w.boolean(x);
        else if constexpr (std::is_same_v<X, std::int64_t>) w.i64(x);
        else if constexpr (std::is_same_v<X, double>) w.f64(x);
        else if constexpr (std::is_same_v<X, gamesys::FieldVector>) Codec<gamesys::FieldVector>::write(w, x);
        else w.string(x);
      },
      v);
}

// Brings a terrain just read to a usable grid, so its height list has exactly resolution x
// resolution entries.
void Record<gamesys::terrain::Terrain>::after_read(gamesys::terrain::Terrain& t) {
  using namespace gamesys::terrain;
  if (t.resolution < min_resolution) t.resolution = min_resolution;
  if (t.resolution > max_resolution) t.resolution = max_resolution;
  // The limits above come first, so a huge resolution in the file cannot ask for a huge list.
  // Unlike terrain_fit_heights this also shortens: at resolution 3, five heights gain four zeros
  // and twelve lose the last three.
  t.heights.resize(static_cast<std::size_t>(t.resolution) * t.resolution, 0.0f);
}

}  // namespace zub::json
