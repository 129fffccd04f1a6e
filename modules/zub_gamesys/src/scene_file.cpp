// The scene document as JSON text: the document level and the entity level. The
// component records inside are read and written by their field tables.

#include <array>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include <fmt/format.h>

#include "scene_records.hpp"
#include "zub/gamesys/records/tables.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/record.hpp"
#include "zub/json/value_reader.hpp"
#include "zub/json/writer.hpp"

namespace zub::gamesys {

namespace {

using json::Codec;
using json::Peek;
using json::Reader;
using json::Writer;

constexpr std::size_t component_count = std::tuple_size_v<decltype(component_slots)>;

// The claimed keys of an entity object, in field order: six entity members, the
// components, then `tags`.
enum : std::size_t { key_id, key_name, key_parent, key_enabled, key_disabled, key_transform, first_component };
constexpr std::size_t key_tags = first_component + component_count;
constexpr std::size_t claimed_count = key_tags + 1;

constexpr std::array<std::string_view, claimed_count> claimed_keys = [] {
  std::array<std::string_view, claimed_count> keys{"id", "name", "parent", "enabled", "disabled", "transform"};
  std::apply(
      [&](const auto&... slot) {
        std::size_t i = first_component;
        ((keys[i++] = slot.key), ...);
      },
      component_slots);
  keys[key_tags] = "tags";
  return keys;
}();

// Searches from `hint` on first: written entities keep the claimed keys in this order,
// leaving out the absent ones. Keys are unique, so the start changes only the length.
std::size_t claimed_index(std::string_view key, std::size_t hint) {
  for (std::size_t i = hint; i < claimed_count; ++i)
    if (json::detail::same_key(claimed_keys[i], key)) return i;
  for (std::size_t i = 0; i < hint && i < claimed_count; ++i)
    if (json::detail::same_key(claimed_keys[i], key)) return i;
  return claimed_count;
}

// Calls f(slot) for the component slot with the given index.
template <class F, std::size_t... I>
void with_slot(std::size_t index, F&& f, std::index_sequence<I...>) {
  ((index == I ? (f(std::get<I>(component_slots)), true) : false) || ...);
}

template <std::size_t I>
Result<void> read_slot(Reader& r, EntityData& out) {
  const auto& slot = std::get<I>(component_slots);
  using C = typename std::remove_cvref_t<decltype(slot)>::Component;
  auto& member = out.*(slot.member);
  if (r.peek() == Peek::Null) {
    auto read = r.read_null();
    member.reset();
    return read;
  }
  // Read in place, on the heap, rather than inline and moved there.
  return Codec<C>::read(r, member.emplace());
}

template <std::size_t... I>
Result<void> read_component(Reader& r, std::size_t index, EntityData& out, std::index_sequence<I...>) {
  using Read = Result<void> (*)(Reader&, EntityData&);
  static constexpr Read table[] = {&read_slot<I>...};
  return table[index](r, out);
}

Result<void> read_claimed(Reader& r, std::size_t index, EntityData& out) {
  switch (index) {
    case key_id: return Codec<std::uint32_t>::read(r, out.id);
    case key_name: return Codec<std::string>::read(r, out.name);
    case key_parent: return Codec<std::optional<std::uint32_t>>::read(r, out.parent);
    case key_enabled: return Codec<std::optional<bool>>::read(r, out.enabled);
    case key_disabled: return Codec<std::vector<std::string>>::read(r, out.disabled);
    case key_transform: return Codec<scene::Transform>::read(r, out.transform);
    case key_tags: return Codec<std::vector<std::string>>::read(r, out.tags);
    default: return read_component(r, index - first_component, out, std::make_index_sequence<component_count>());
  }
}

Result<void> read_entity(Reader& r, EntityData& out) {
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type("struct EntityData"));
  ZUB_TRY(r.enter_object());
  std::array<bool, claimed_count> seen{};
  bool first = true;
  std::size_t hint = 0;
  std::string_view key;
  while (true) {
    auto more = r.next_key(first, key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::size_t index = claimed_index(key, hint);
    if (index == claimed_count) {
      // Unclaimed: kept whole; the same key again replaces the earlier value.
      std::string name(key);
      ZUB_TRY(r.colon());
      auto value = r.read_value();
      if (!value) return std::unexpected(std::move(value.error()));
      out.extra.values.insert_or_assign(std::move(name), std::move(*value));
      continue;
    }
    if (seen[index]) return std::unexpected(r.error(fmt::format("duplicate field `{}`", claimed_keys[index])));
    seen[index] = true;
    hint = index + 1;
    ZUB_TRY(r.colon());
    ZUB_TRY(read_claimed(r, index, out));
  }
  return r.leave_object();
}

Result<void> read_entities(Reader& r, std::vector<EntityData>& out) {
  if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
  ZUB_TRY(r.enter_array());
  // Room from an estimate of the record count: a written record takes well over 512
  // bytes, so a file from the writer fills its entities without growing the list.
  // Pages of room left over are never touched.
  out.reserve(out.size() + (r.text().size() - r.offset()) / 512);
  bool first = true;
  while (true) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    ZUB_TRY(read_entity(r, out.emplace_back()));
  }
  return r.leave_array();
}

// An entity out of a value tree: the claimed keys to their fields, the rest kept whole.
Result<void> read_entity_value(const json::Value& v, EntityData& out) {
  if (!v.is_object()) return std::unexpected(json::value_invalid_type(v, "struct EntityData"));
  for (const auto& [key, value] : v.as_object()) {
    std::size_t index = claimed_index(key, 0);
    Result<void> read{};
    switch (index) {
      case claimed_count: out.extra.values.insert_or_assign(key, value); continue;
      case key_id: read = json::read_value(value, out.id); break;
      case key_name: read = json::read_value(value, out.name); break;
      case key_parent: read = json::read_value(value, out.parent); break;
      case key_enabled: read = json::read_value(value, out.enabled); break;
      case key_disabled: read = json::read_value(value, out.disabled); break;
      case key_transform: read = json::read_value(value, out.transform); break;
      case key_tags: read = json::read_value(value, out.tags); break;
      default:
        with_slot(
            index - first_component,
            [&](const auto& slot) {
              using C = typename std::remove_cvref_t<decltype(slot)>::Component;
              auto& member = out.*(slot.member);
              if (value.is_null()) {
                member.reset();
                return;
              }
              read = json::read_value<C>(value, member.emplace());
            },
            std::make_index_sequence<component_count>());
    }
    if (!read) return read;
  }
  return {};
}

// The entity list as a field codec: entities are read by their claimed keys.
struct EntityList {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(Reader& r, std::vector<EntityData>& out) { return read_entities(r, out); }
  static Result<void> read_value(const json::Value& v, std::vector<EntityData>& out) {
    if (!v.is_array()) return std::unexpected(json::value_invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(v.as_array().size());
    for (const json::Value& e : v.as_array()) ZUB_TRY(read_entity_value(e, out.emplace_back()));
    return {};
  }
  static void write(Writer&, const std::vector<EntityData>&) {}
};

// The first field of a record that has no JSON form: a number beyond the f32 range
// reads as an infinity, which no scene can be written with. The writer's walk finds
// where it stands; its innermost text is replaced.
std::optional<Error> out_of_range_field(const EntityData& e) {
  Writer w(json::Layout::Compact);
  detail::DocumentRecord record{e};
  if (detail::write_entity(w, record)) return std::nullopt;
  std::vector<std::string> path;
  for (const Error* link = &w.error(); link->cause(); link = link->cause()) path.push_back(link->message());
  Error out("number out of range for f32");
  for (auto it = path.rbegin(); it != path.rend(); ++it) out = std::move(out).context(*it);
  return std::move(out).context(fmt::format("scene entity {} \"{}\"", e.id, e.name));
}

// The entity list of a staged read: each record is spawned into the staging world as
// soon as it is read, into one record used again and again.
struct StagedEntities {
  StagedScene* scene = nullptr;
  EntityData record;
  std::optional<Error> out_of_range;  // of the first record holding such a number
};

// Records read before the staging world's storages get room for the whole text,
// projected from what these took.
constexpr std::size_t staged_sample = 1024;

struct StagedList {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(Reader& r, StagedEntities& out) {
    if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
    ZUB_TRY(r.enter_array());
    StagedScene& scene = *out.scene;
    const std::size_t start = r.offset();
    // As read_entities: a written record takes well over 512 bytes.
    const std::size_t estimate = (r.text().size() - start) / 512;
    scene.ids.reserve(scene.ids.size() + estimate);
    scene.parents.reserve(scene.parents.size() + estimate);
    bool first = true;
    while (true) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) break;
      out.record = EntityData{};
      const std::size_t overflows = r.f32_overflows();
      ZUB_TRY(read_entity(r, out.record));
      // Only a record that read such a number can hold one; the first one found is
      // the first in the document, as the document's own check finds it.
      if (r.f32_overflows() != overflows && !out.out_of_range) out.out_of_range = out_of_range_field(out.record);
      scene.ids.push_back(out.record.id);
      scene.parents.push_back(out.record.parent);
      detail::spawn_staged_record(scene.world, out.record);
      if (scene.ids.size() == staged_sample && r.offset() > start) {
        const double factor = 1.25 * static_cast<double>(r.text().size() - start) / static_cast<double>(r.offset() - start);
        if (factor > 1.0) detail::reserve_staged(scene.world, factor);
      }
    }
    return r.leave_array();
  }
  static void write(Writer&, const StagedEntities&) {}
};

// The document level of a staged read: the fields of SceneFile's record.
struct StagedDocument {
  std::uint32_t version = 0;
  StagedEntities entities;
};

}  // namespace
}  // namespace zub::gamesys

// The document level: both fields must be given, as an object or as [version, entities]
// (nothing writes the second form, but it is read).
template <>
struct zub::json::Record<zub::gamesys::SceneFile> {
  using M = zub::gamesys::SceneFile;
  static constexpr std::string_view name = "SceneFile";
  static constexpr bool required = true;
  static constexpr auto fields = std::make_tuple(field("version", &M::version),
                                                 field<zub::gamesys::EntityList>("entities", &M::entities));
};

template <>
struct zub::json::Record<zub::gamesys::StagedDocument> {
  using M = zub::gamesys::StagedDocument;
  static constexpr std::string_view name = Record<zub::gamesys::SceneFile>::name;
  static constexpr bool required = Record<zub::gamesys::SceneFile>::required;
  static constexpr auto fields = std::make_tuple(field("version", &M::version),
                                                 field<zub::gamesys::StagedList>("entities", &M::entities));
};

namespace zub::gamesys {

namespace {

template <class Document>
Result<void> read_document(Reader& r, Document& out) {
  if (r.peek() == Peek::Eof) return std::unexpected(r.peek_error("EOF while parsing a value"));
  return json::read_record(r, out);
}

// The first record with a number beyond the f32 range, as out_of_range_field says it.
std::optional<Error> out_of_range_record(const SceneFile& file) {
  for (const EntityData& e : file.entities)
    if (auto bad = out_of_range_field(e)) return bad;
  return std::nullopt;
}

}  // namespace

Result<SceneFile> read_scene_file(std::string_view bytes) {
  SceneFile file;
  file.version = 0;
  Reader r(bytes);
  auto parsed = read_document(r, file);
  if (parsed) parsed = r.finish();
  if (!parsed) return std::unexpected(Error("invalid scene file", std::move(parsed.error())));
  if (r.f32_overflows() > 0)
    if (auto bad = out_of_range_record(file)) return std::unexpected(Error("invalid scene file", std::move(*bad)));
  if (file.version > SCENE_FILE_VERSION)
    return fail("scene file version {} is newer than this Zub ({})", file.version, SCENE_FILE_VERSION);
  return file;
}

Result<StagedScene> stage_scene(std::string_view bytes) {
  StagedScene scene;
  StagedDocument document;
  document.entities.scene = &scene;
  Reader r(bytes);
  auto parsed = read_document(r, document);
  if (parsed) parsed = r.finish();
  if (!parsed) return std::unexpected(Error("invalid scene file", std::move(parsed.error())));
  if (document.entities.out_of_range)
    return std::unexpected(Error("invalid scene file", std::move(*document.entities.out_of_range)));
  if (document.version > SCENE_FILE_VERSION)
    return fail("scene file version {} is newer than this Zub ({})", document.version, SCENE_FILE_VERSION);
  return scene;
}

Result<SceneFile> scene_file_from_value(json::Value tree) {
  const json::Value doc = std::move(tree);
  SceneFile file;
  file.version = 0;
  if (auto read = json::read_value(doc, file); !read) return std::unexpected(std::move(read.error()));
  // A newer document is refused as the text reader refuses it, so no older writer rewrites it.
  if (file.version > SCENE_FILE_VERSION)
    return fail("scene file version {} is newer than this Zub ({})", file.version, SCENE_FILE_VERSION);
  return file;
}

json::Value scene_file_to_value(const SceneFile& file) {
  Writer w(json::Layout::Tree);
  w.begin_object();
  w.key("version");
  w.u64(file.version);
  w.key("entities");
  w.begin_array(file.entities.size());
  for (const EntityData& e : file.entities) detail::write_entity(w, detail::DocumentRecord{e});
  w.end_array();
  w.end_object();
  return w.take_value();
}

Result<std::string> write_scene_file(const SceneFile& file) {
  return detail::write_document(file.version, file.entities.size() * detail::record_size_hint,
                                [&](Writer& w) -> Result<void> {
                                  for (const EntityData& e : file.entities) {
                                    detail::DocumentRecord record{e};
                                    if (!detail::write_entity(w, record))
                                      return std::unexpected(detail::unwritable(w, record));
                                  }
                                  return {};
                                });
}

}  // namespace zub::gamesys
