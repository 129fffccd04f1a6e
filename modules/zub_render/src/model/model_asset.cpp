// The model manifest reader: the JSON layer's record rules, with fields that are
// required, defaulted, or (texture) defaulted only in the object form.
#include "zub/render/model/model_asset.hpp"

#include <bitset>
#include <cmath>

#include "zub/json/record.hpp"

namespace zub::render {
namespace {

// How a field may be left out: Required never; Default anywhere; Keyed only in
// the object form (in the array form it must be given, null allowed).
enum class Presence : std::uint8_t { Required, Default, Keyed };

// v[0] is the least corner and v[1] the greatest; validate refuses them the other way round.
struct Bounds {
  std::array<std::array<float, 3>, 2> v{};
};

// The initial values double as the defaults: a field left out of the manifest keeps what stands
// here, such as cutoff 0 or no texture.
struct WireMaterial {
  std::array<float, 4> color{};
  std::optional<std::string> texture;
  bool blended = false;
  bool unlit = false;
  float cutoff = 0.0f;
  float roughness = 0.0f;
  float metallic = 0.0f;
  std::array<float, 3> emission{};
  bool double_sided = false;
};

// The manifest as read but not yet checked; validate turns it into a ModelAsset. frames[f][s]
// names the part file that frame f shows with material s, or is null when that slot is empty.
struct WireAsset {
  std::vector<WireMaterial> materials;
  std::vector<std::vector<std::optional<std::string>>> frames;
  std::vector<Clip> clips;
  Bounds bounds;
  std::vector<std::string> warnings;
  std::optional<std::uint64_t> rest;
};

}  // namespace
}  // namespace zub::render

namespace zub::json {

using render::Presence;

// A type of its own, so that a wrong length is reported for the pair of corners. An array with one
// corner ends at i = 1 and gives an invalid-length error.
template <>
struct Codec<render::Bounds> {
  static constexpr std::string_view expected = "an array of length 2";
  static Result<void> read(Reader& r, render::Bounds& out) {
    if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
    ZUB_TRY(r.enter_array());
    bool first = true;
    for (std::size_t i = 0; i < 2; ++i) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        ZUB_TRY(r.leave_array());
        return std::unexpected(invalid_length(r, i, expected));
      }
      ZUB_TRY((Codec<std::array<float, 3>>::read(r, out.v[i])));
    }
    return r.close_array();
  }
  static void write(Writer&, const render::Bounds&) {}
};

// Declared ahead because it and ManifestList lead to each other: the asset record holds lists that
// hold records.
template <class T>
Result<void> read_manifest_record(Reader& r, T& out);

// A list of records read with their presence rules.
template <class E>
struct ManifestList {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(Reader& r, std::vector<E>& out) {
    if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
    ZUB_TRY(r.enter_array());
    out.clear();
    bool first = true;
    while (true) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      // A fresh element each time, so a field left out of one record cannot keep the value of the
      // record before it.
      E elem{};
      ZUB_TRY(read_manifest_record(r, elem));
      out.push_back(std::move(elem));
    }
    return r.leave_array();
  }
  static void write(Writer&, const std::vector<E>&) {}
};

template <>
struct Record<render::WireMaterial> {
  using M = render::WireMaterial;
  static constexpr std::string_view name = "Material";
  // The order here is also the order of the array form, and presence below is matched to it by
  // index. A field added, removed or moved must change in both places.
  static constexpr auto fields =
      std::make_tuple(field("color", &M::color), field("texture", &M::texture), field("blended", &M::blended),
                      field("unlit", &M::unlit), field("cutoff", &M::cutoff), field("roughness", &M::roughness),
                      field("metallic", &M::metallic), field("emission", &M::emission),
                      field("double_sided", &M::double_sided));
  // In the array form a left-out tail must be all Default, so a material has to reach emission at
  // index 7: eight elements are accepted without double_sided, while five stop at roughness with
  // an error. The object form may also omit texture.
  static constexpr std::array<Presence, 9> presence = {
      Presence::Required, Presence::Keyed,    Presence::Default,  Presence::Default, Presence::Default,
      Presence::Required, Presence::Required, Presence::Required, Presence::Default};
};

template <>
struct Record<render::Clip> {
  using M = render::Clip;
  static constexpr std::string_view name = "Clip";
  static constexpr auto fields = std::make_tuple(field("name", &M::name), field("fps", &M::fps),
                                                 field("first", &M::first), field("count", &M::count));
  // With all four required, neither form of a clip can be shortened.
  static constexpr std::array<Presence, 4> presence = {Presence::Required, Presence::Required, Presence::Required,
                                                       Presence::Required};
};

template <>
struct Record<render::WireAsset> {
  using M = render::WireAsset;
  static constexpr std::string_view name = "ModelAsset";
  // Materials and clips name ManifestList as their reader so that their elements follow the
  // presence rules too.
  static constexpr auto fields =
      std::make_tuple(field<ManifestList<render::WireMaterial>>("materials", &M::materials), field("frames", &M::frames), field<ManifestList<render::Clip>>("clips", &M::clips),
                      field("bounds", &M::bounds), field("warnings", &M::warnings), field("rest", &M::rest));
  // Four elements are enough in the array form, since warnings and rest are both Default.
  static constexpr std::array<Presence, 6> presence = {Presence::Required, Presence::Required, Presence::Required,
                                                       Presence::Required, Presence::Default,  Presence::Default};
};

// The record reader with a presence rule per field.
template <class T>
Result<void> read_manifest_record(Reader& r, T& out) {
  constexpr std::size_t n = detail::field_count<T>();
  constexpr auto seq = std::make_index_sequence<n>();
  constexpr auto& presence = Record<T>::presence;
  // Either form fills the same fields: an object by key in any order, an array by position. Fields
  // left out are not written, so the caller must pass a value-initialised record.
  switch (r.peek()) {
    case Peek::Object: {
      ZUB_TRY(r.enter_object());
      std::bitset<n> seen;
      bool first = true;
      while (true) {
        auto key = r.next_key(first);
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        int index = detail::find_field<T>(**key, seq);
        // Unknown keys are stepped over with their value, so a manifest with extra fields still
        // reads.
        if (index < 0) {
          ZUB_TRY(r.colon());
          auto skipped = r.skip_value();
          if (!skipped) return std::unexpected(std::move(skipped.error()));
          continue;
        }
        // A repeated key fails before its second value is read, so the first is not overwritten.
        if (seen[index]) return std::unexpected(r.error(fmt::format("duplicate field `{}`", **key)));
        seen[index] = true;
        ZUB_TRY(r.colon());
        ZUB_TRY(detail::read_field_at(static_cast<std::size_t>(index), r, out, seq));
      }
      ZUB_TRY(r.leave_object());
      // Checked after the whole object, since keys may come in any order. The first missing field
      // in declared order is the one named; Keyed passes here.
      for (std::size_t i = 0; i < n; ++i)
        if (!seen[i] && presence[i] == Presence::Required)
          return std::unexpected(r.error(fmt::format("missing field `{}`", detail::field_key_at<T>(i, seq))));
      return {};
    }
    case Peek::Array: {
      ZUB_TRY(r.enter_array());
      bool first = true;
      for (std::size_t i = 0; i < n; ++i) {
        auto more = r.more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) {
          ZUB_TRY(r.leave_array());
          // Checks the fields from the first absent one on. The length reported is the index of
          // the first that may not be left out, which can be greater than the number of elements
          // given.
          for (std::size_t j = i; j < n; ++j)
            if (presence[j] != Presence::Default)
              return std::unexpected(invalid_length(r, j, struct_with_elements("struct ", Record<T>::name, n)));
          return {};
        }
        ZUB_TRY(detail::read_field_at(i, r, out, seq));
      }
      return r.close_array();
    }
    default:
      return std::unexpected(r.invalid_type(record_expected<T>()));
  }
}

}  // namespace zub::json

namespace zub::render {
namespace {

// All checks come before the first move, so a refused manifest is never partly converted. The
// texture names are moved out of w in the loop near the end, which is why that loop takes its
// materials by non-const reference.
Result<ModelAsset> validate(WireAsset w) {
  bool any_part = false;
  for (const auto& frame : w.frames)
    for (const auto& entry : frame)
      if (entry) any_part = true;
  if (!any_part) return fail("empty imported model");
  if (w.materials.empty()) return fail("empty imported model");

  const auto& lo = w.bounds.v[0];
  const auto& hi = w.bounds.v[1];
  // Equal corners are allowed, so a flat model passes; NaN and infinity do not.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k]) || hi[k] < lo[k]) return fail("invalid imported model bounds");

  // One entry per material in each frame is what lets a slot number index the materials list
  // directly.
  for (const auto& frame : w.frames)
    if (frame.size() != w.materials.size()) return fail("invalid material slots");

  for (const Clip& c : w.clips) {
    // The subtraction is tested before the sum, which could otherwise wrap to a small number and
    // pass. With 10 frames, first 8 and count 2 is accepted, count 3 is not, and count 0 fails at
    // once.
    bool ok = c.count >= 1 && std::isfinite(c.fps) && c.fps > 0 && c.first <= UINT64_MAX - c.count &&
              c.first + c.count <= w.frames.size();
    if (!ok) return fail("invalid animation clip");
  }

  // Names must be bare because part_path joins them to the manifest's folder; a separator would
  // lead to another one.
  for (const auto& frame : w.frames)
    for (const auto& entry : frame)
      if (entry && !is_plain_file_name(*entry)) return fail("invalid imported model file name");
  for (const WireMaterial& m : w.materials)
    if (m.texture && !is_plain_file_name(*m.texture)) return fail("invalid imported model file name");

  ModelAsset out;
  out.materials.reserve(w.materials.size());
  // The values are given by position, so their order must follow the members of Material.
  for (WireMaterial& m : w.materials)
    out.materials.push_back(Material{{m.color[0], m.color[1], m.color[2], m.color[3]},
                                     std::move(m.texture),
                                     m.blended,
                                     m.unlit,
                                     m.cutoff,
                                     m.roughness,
                                     m.metallic,
                                     {m.emission[0], m.emission[1], m.emission[2]},
                                     m.double_sided});
  out.frames = std::move(w.frames);
  out.clips = std::move(w.clips);
  out.bounds = {Vec3{lo[0], lo[1], lo[2]}, Vec3{hi[0], hi[1], hi[2]}};
  out.warnings = std::move(w.warnings);
  out.rest = w.rest;
  return out;
}

}  // namespace

// Dots inside a name are fine: "a..b" passes, while "..", "a/b" and "c:a" do not.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':') return false;  // a separator, or a drive or stream prefix
  return true;
}

// Looks at the extension of the last path component, ignoring ASCII case: "models/Fox.ZMODEL" is
// accepted, "fox.zmodel.bak" is not, nor is ".zmodel", whose dot comes first.
bool is_model_asset_path(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || file == "..") return false;
  std::string_view ext = file.substr(dot + 1);
  constexpr std::string_view want = "zmodel";
  if (ext.size() != want.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

// finish runs after a record that read without error, so the first failure is the one kept.
// Reading errors get the context added here; those from validate are returned as they are.
Result<ModelAsset> parse_model_manifest(std::string_view text) {
  WireAsset wire;
  json::Reader r(text);
  auto read = json::read_manifest_record(r, wire);
  if (read) read = r.finish();
  if (!read) return std::unexpected(std::move(read.error()).context("reading imported model manifest"));
  return validate(std::move(wire));
}

Result<ModelAsset> read_model_manifest(const resource::Resources& res, std::string_view path) {
  auto text = resource::read_resource_text(res, path);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_model_manifest(*text);
}

}  // namespace zub::render
