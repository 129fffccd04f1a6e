// The scene document as JSON text: the document level and the entity level. The
// component records inside are read and written by their field tables.

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <string>
#include <vector>
#include <utility>

#include <fmt/format.h>

#include "scene_records.hpp"
#include "zub/core/thread.hpp"
#include "zub/gamesys/records/tables.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scene_pieces.hpp"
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

// The first value of a rig's clips that no scene may hold (a number beyond the f32
// range, a key rotation the sampler cannot normalise), named by its clip, track and key
// (counted from 1), in the order the writer walks them; nothing when the clips are sound.
std::optional<Error> rig_clip_fault(const rig::Rig& rig) {
  auto finite = [](std::initializer_list<float> values) {
    return std::ranges::all_of(values, [](float v) { return std::isfinite(v); });
  };
  const Error out_of_range("number out of range for f32");
  for (std::size_t c = 0; c < rig.clips.size(); ++c) {
    const rig::RigClip& clip = rig.clips[c];
    const std::string where = fmt::format("clip {} \"{}\"", c + 1, clip.name);
    if (!finite({clip.length})) return Error(out_of_range).context("field `length`").context(where);
    for (std::size_t t = 0; t < clip.tracks.size(); ++t) {
      const rig::RigTrack& track = clip.tracks[t];
      for (std::size_t k = 0; k < track.keys.size(); ++k) {
        const rig::RigKey& key = track.keys[k];
        std::optional<Error> fault;
        const Vec3 &p = key.translation, &s = key.scale;
        const Quat& q = key.rotation;
        if (!finite({key.time})) fault = Error(out_of_range).context("field `time`");
        else if (!finite({p.x, p.y, p.z})) fault = Error(out_of_range).context("field `translation`");
        else if (!finite({q.x, q.y, q.z, q.w})) fault = Error(out_of_range).context("field `rotation`");
        else if (auto why = records::key_rotation_fault(q)) fault = Error(std::string(*why)).context("field `rotation`");
        else if (!finite({s.x, s.y, s.z})) fault = Error(out_of_range).context("field `scale`");
        else if (auto big = records::scale_fault(s)) fault = Error(std::move(*big)).context("field `scale`");
        if (fault)
          return std::move(*fault)
              .context(fmt::format("key {}", k + 1))
              .context(fmt::format("track {} \"{}\"", t + 1, track.volume))
              .context(where);
      }
    }
  }
  return std::nullopt;
}

// The first field of a record that has no JSON form: a number beyond the f32 range
// reads as an infinity, a key rotation the sampler cannot normalise has no direction,
// and a terrain of no size or of heights out of all range is not drawn; no scene can
// be written with any of them. The writer's walk finds where it
// stands; the innermost text of an infinity is replaced by what was wrong in the file.
// A fault in a rig's clips is named by its clip, track and key.
std::optional<Error> unwritable_field(const EntityData& e) {
  Writer w(json::Layout::Compact);
  detail::DocumentRecord record{e};
  if (detail::write_entity(w, record)) return std::nullopt;
  std::vector<std::string> path;
  const Error* link = &w.error();
  for (; link->cause(); link = link->cause()) path.push_back(link->message());
  const std::string entity = fmt::format("scene entity {} \"{}\"", e.id, e.name);
  if (e.rig && path.size() >= 2 && path[0] == "component `rig`" && path[1] == "field `clips`")
    if (auto fault = rig_clip_fault(*e.rig)) return std::move(*fault).context("component `rig`").context(entity);
  // An infinity is a number the reader took beyond the f32 range; any other refusal says
  // itself what is wrong.
  const bool infinite = link->message().ends_with("is not a finite number and has no JSON form");
  Error out(infinite ? std::string("number out of range for f32") : link->message());
  for (auto it = path.rbegin(); it != path.rend(); ++it) out = std::move(out).context(*it);
  return std::move(out).context(entity);
}

// Whether the record holds a finite value the writer refuses: a rig key it cannot
// sample, a terrain it would not draw (read numbers are finite unless the reader
// counted an overflow).
bool holds_unwritable_value(const EntityData& e) {
  if (records::rotation_fault(e.transform.rotation) || records::scale_fault(e.transform.scale)) return true;
  if (e.terrain && (records::terrain_size_fault(e.terrain->size) || records::terrain_heights_fault(e.terrain->heights)))
    return true;
  if (!e.rig) return false;
  for (const rig::RigClip& clip : e.rig->clips)
    for (const rig::RigTrack& track : clip.tracks)
      for (const rig::RigKey& key : track.keys)
        if (records::key_rotation_fault(key.rotation) || records::scale_fault(key.scale)) return true;
  return false;
}

// The entity list of a staged read: each record is spawned into the staging world as
// soon as it is read, into one record used again and again.
struct StagedEntities {
  StagedScene* scene = nullptr;
  EntityData record;
  std::optional<Error> out_of_range;  // of the first record holding what no scene may hold
};

// Records read before the staging world's storages get room for the whole list,
// projected from the text these took.
constexpr std::size_t staged_sample = 1024;

// Spawns a record just read into the last staging world; `read_to` is where the
// reading stands in the list that runs from `list_start` to `text_end`.
void stage_record(StagedScene& scene, EntityData& record, std::size_t list_start, std::size_t read_to,
                  std::size_t text_end) {
  scene.ids.push_back(record.id);
  scene.parents.push_back(record.parent);
  ecs::World& world = scene.worlds.back();
  detail::spawn_staged_record(world, record);
  if (scene.ids.size() == staged_sample && read_to > list_start) {
    const double factor = 1.25 * static_cast<double>(text_end - list_start) / static_cast<double>(read_to - list_start);
    if (factor > 1.0) detail::reserve_staged(world, factor);
  }
}

// --- a long list read on several threads
//
// The list is cut into pieces at record starts; worker threads read and spawn each
// piece into a staging world of its own, a few pieces ahead at most, and this thread
// takes the worlds in document order.
// A list that reads as pieces reads the same way whole: each piece must be records
// parted by commas and nothing else, the comma before a piece included, and JSON has
// one reading. When a piece fails in any way (or holds a number beyond f32), the
// whole list is read again on this thread, which makes the errors.

constexpr std::size_t piece_bytes = std::size_t{512} << 10;
constexpr std::size_t pieces_from = 4 * piece_bytes;  // shorter lists are read at once
constexpr std::size_t pieces_ahead = 32;

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

struct Cuts {
  std::vector<std::size_t> starts;  // each piece's first record
  std::vector<std::size_t> ends;    // the comma after its last record; the text's end for the last piece
};

// Pieces of about piece_bytes, each starting at a record that begins a line indented
// as the first record's and follows a comma (a string holds no line break, and the
// writer indents what a record holds deeper). Fewer than two for a short list or one
// not laid out so.
Cuts cut_list(std::string_view text, std::size_t start) {
  Cuts cuts;
  if (text.size() - start < pieces_from) return cuts;
  std::size_t first = start;
  while (first < text.size() && is_space(text[first])) ++first;
  if (first >= text.size() || text[first] != '{') return cuts;
  std::size_t line = first;
  while (line > start && text[line - 1] == ' ') --line;
  if (line == start || text[line - 1] != '\n') return cuts;
  const std::string pattern = "\n" + std::string(first - line, ' ') + "{";
  cuts.starts.push_back(first);
  for (std::size_t from = first + piece_bytes; from < text.size();) {
    const std::size_t at = text.find(pattern, from);
    if (at == std::string_view::npos) break;
    std::size_t comma = at;
    while (comma > cuts.starts.back() && is_space(text[comma - 1])) --comma;
    if (comma > cuts.starts.back() && text[comma - 1] == ',') {
      cuts.ends.push_back(comma - 1);
      cuts.starts.push_back(at + pattern.size() - 1);
      from = cuts.starts.back() + piece_bytes;
    } else {
      from = at + 1;
    }
  }
  cuts.ends.push_back(text.size());
  return cuts;
}

struct PieceSlot {
  StagedScene staged;  // the piece's records, in one world
  std::size_t piece = SIZE_MAX;  // the piece read into it
  bool failed = false;
  std::size_t list_end = 0;  // after the last piece: where the closing bracket stands
};

// Reads piece j into the slot; false at anything the whole list's reading would not
// read as plain records.
bool read_piece(std::string_view text, int depth, const Cuts& cuts, std::size_t j, PieceSlot& slot) {
  const bool last = j + 1 == cuts.starts.size();
  Reader r = Reader(text).sub(cuts.starts[j], cuts.ends[j], depth);
  bool first = true;
  try {
    slot.staged = StagedScene{};
    slot.staged.worlds.emplace_back();
    EntityData record;
    while (true) {
      if (!first && !last && r.peek() == Peek::Eof) return true;
      auto more = r.more_elements(first);
      if (!more) return false;
      if (!*more) {
        slot.list_end = r.offset();
        return last;
      }
      record = EntityData{};
      const std::size_t overflows = r.f32_overflows();
      if (!read_entity(r, record) || r.f32_overflows() != overflows || holds_unwritable_value(record))
        return false;
      // Room projected from the piece's own text, as the reading on one thread does.
      stage_record(slot.staged, record, cuts.starts[j], r.offset(), cuts.ends[j]);
    }
  } catch (...) {
    return false;  // out of memory: the reading on this thread meets it again
  }
}

// Where the list's closing bracket stands once every piece is spawned, or nothing,
// with the staging worlds part filled, when a piece failed or no thread started.
std::optional<std::size_t> read_pieces(std::string_view text, int depth, const Cuts& cuts,
                                       StagedScene& scene) {
  const std::size_t count = cuts.starts.size();
  std::array<PieceSlot, pieces_ahead> slots;
  std::mutex mutex;
  std::condition_variable ready, room;
  std::size_t next = 0, consumed = 0;
  bool stop = false;
  auto work = [&] {
    std::unique_lock lock(mutex);
    while (true) {
      room.wait(lock, [&] { return stop || next >= count || next < consumed + pieces_ahead; });
      if (stop || next >= count) return;
      const std::size_t j = next++;
      PieceSlot& slot = slots[j % pieces_ahead];
      lock.unlock();
      const bool read = read_piece(text, depth, cuts, j, slot);
      lock.lock();
      slot.failed = !read;
      slot.piece = j;
      ready.notify_one();  // only this thread waits there
    }
  };
  // The threads stop and are joined however this ends.
  struct Workers {
    std::vector<std::thread> threads;
    std::function<void()> halt;
    ~Workers() {
      halt();
      for (std::thread& t : threads) t.join();
    }
  } workers;
  workers.halt = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    room.notify_all();
  };
  const unsigned cores = std::thread::hardware_concurrency();
  const std::size_t wanted = std::min<std::size_t>({8, count, cores > 1 ? cores - 1 : 1});
  try {
    for (std::size_t i = 0; i < wanted; ++i) workers.threads.emplace_back(work);
  } catch (const std::system_error&) {
  }
  if (workers.threads.empty()) return std::nullopt;

  for (std::size_t j = 0; j < count; ++j) {
    PieceSlot& slot = slots[j % pieces_ahead];
    {
      std::unique_lock lock(mutex);
      ready.wait(lock, [&] { return slot.piece == j; });
    }
    if (slot.failed) return std::nullopt;
    StagedScene& piece = slot.staged;
    scene.ids.insert(scene.ids.end(), piece.ids.begin(), piece.ids.end());
    scene.parents.insert(scene.parents.end(), piece.parents.begin(), piece.parents.end());
    scene.worlds.push_back(std::move(piece.worlds.front()));
    piece.worlds.clear();
    if (j + 1 == count) return slot.list_end;
    {
      std::lock_guard lock(mutex);
      ++consumed;
    }
    room.notify_one();  // room for one more piece
  }
  return std::nullopt;
}

struct StagedList {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(Reader& r, StagedEntities& out) {
    if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
    ZUB_TRY(r.enter_array());
    StagedScene& scene = *out.scene;
    const std::size_t start = r.offset();
    const int depth = r.depth();
    if (scene.ids.empty()) {
      const Cuts cuts = cut_list(r.text(), start);
      if (cuts.starts.size() > 1) {
        if (auto end = read_pieces(r.text(), depth, cuts, scene)) {
          r.rewind(*end, depth);
          return r.leave_array();
        }
        scene = StagedScene{};
      }
    }
    // As read_entities: a written record takes well over 512 bytes.
    const std::size_t estimate = (r.text().size() - start) / 512;
    if (scene.worlds.empty()) scene.worlds.emplace_back();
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
      // Only a record that read such a number or key can hold one; the first one found
      // is the first in the document, as the document's own check finds it.
      if ((r.f32_overflows() != overflows || holds_unwritable_value(out.record)) && !out.out_of_range)
        out.out_of_range = unwritable_field(out.record);
      stage_record(scene, out.record, start, r.offset(), r.text().size());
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

// Every reading refuses a scene written by a newer Zub.
Result<void> check_version(std::uint32_t version) {
  if (version > SCENE_FILE_VERSION)
    return fail("scene file version {} is newer than this Zub ({})", version, SCENE_FILE_VERSION);
  return {};
}

// The first record with a number beyond the f32 range or a key rotation of length
// zero, as unwritable_field says it.
std::optional<Error> unwritable_record(const SceneFile& file) {
  for (const EntityData& e : file.entities)
    if (auto bad = unwritable_field(e)) return bad;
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
  if (r.f32_overflows() > 0 || std::ranges::any_of(file.entities, holds_unwritable_value))
    if (auto bad = unwritable_record(file)) return std::unexpected(Error("invalid scene file", std::move(*bad)));
  ZUB_TRY(check_version(file.version));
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
  ZUB_TRY(check_version(document.version));
  return scene;
}

Result<SceneFile> scene_file_from_value(json::Value tree) {
  const json::Value doc = std::move(tree);
  SceneFile file;
  file.version = 0;
  if (auto read = json::read_value(doc, file); !read) return std::unexpected(std::move(read.error()));
  // A newer document is refused as the text reader refuses it, so no older writer rewrites it.
  ZUB_TRY(check_version(file.version));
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
  const std::span<const EntityData> whole(file.entities);
  return write_scene_pieces(file.version, std::span(&whole, 1));
}

namespace {

// Documents from this many records on are written on a few threads, in runs of about
// `written_run` records each: short enough that the first goes out soon and the
// threads end together.
constexpr std::size_t written_side_by_side_from = 16384;
constexpr std::size_t written_run = 4096;

// The text of one run of records as the document's writer writes them: the whole
// document's head before the first run and its end after the last; a later run
// starts at its first record's line, without the comma before it.
struct WrittenRun {
  std::string text;
  std::size_t head = 0;  // where the run's own text starts
  std::optional<Error> error;
};

WrittenRun write_run(std::uint32_t version, std::span<const EntityData* const> records, bool last) {
  WrittenRun run;
  Writer w(json::Layout::Pretty);
  w.reserve(records.size() * detail::record_size_hint);
  w.begin_object();
  w.key("version");
  w.u64(version);
  w.key("entities");
  w.begin_array();
  run.head = w.text().size();
  for (const EntityData* e : records) {
    detail::DocumentRecord record{*e};
    if (!detail::write_entity(w, record)) {
      run.error = detail::unwritable(w, record);
      return run;
    }
  }
  if (last) {
    w.end_array();
    w.end_object();
  }
  if (w.failed()) run.error = w.error();
  run.text = w.take();
  return run;
}

std::size_t record_count(std::span<const std::span<const EntityData>> pieces) {
  std::size_t count = 0;
  for (const auto& piece : pieces) count += piece.size();
  return count;
}

// A short document, written in one pass.
Result<std::string> write_in_one_pass(std::uint32_t version, std::span<const std::span<const EntityData>> pieces) {
  return detail::write_document(version, record_count(pieces) * detail::record_size_hint, [&](Writer& w) -> Result<void> {
    for (const auto& piece : pieces)
      for (const EntityData& e : piece) {
        detail::DocumentRecord record{e};
        if (!detail::write_entity(w, record)) return std::unexpected(detail::unwritable(w, record));
      }
    return {};
  });
}

}  // namespace

Result<void> write_scene_pieces(std::uint32_t version, std::span<const std::span<const EntityData>> pieces,
                                const std::function<Result<void>(std::string_view)>& put) {
  const std::size_t count = record_count(pieces);
  if (count < written_side_by_side_from) {
    auto text = write_in_one_pass(version, pieces);
    if (!text) return std::unexpected(std::move(text.error()));
    return put(*text);
  }
  std::vector<const EntityData*> records;
  records.reserve(count);
  for (const auto& piece : pieces)
    for (const EntityData& e : piece) records.push_back(&e);
  // Runs are made side by side and handed on here in order as each is done, so the
  // text goes out while the rest is made and no run is kept once given.
  const std::size_t run_count = (count + written_run - 1) / written_run;
  struct Made {
    WrittenRun run;
    std::exception_ptr thrown;
    bool done = false;
  };
  std::vector<Made> made(run_count);
  std::mutex made_mutex;
  std::condition_variable made_cv;
  std::atomic<bool> stopped{false};
  std::vector<std::function<void()>> tasks;
  for (std::size_t r = 0; r < run_count; ++r)
    tasks.push_back([&, r] {
      WrittenRun run;
      std::exception_ptr thrown;
      if (!stopped.load(std::memory_order_relaxed)) {
        const std::size_t first = r * count / run_count, end = (r + 1) * count / run_count;
        try {
          run = write_run(version, std::span(records).subspan(first, end - first), r + 1 == run_count);
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      std::lock_guard lock(made_mutex);
      made[r].run = std::move(run);
      made[r].thrown = thrown;
      made[r].done = true;
      made_cv.notify_all();
    });
  std::jthread making;
  try {
    making = std::jthread([&] { core::run_side_by_side(tasks, 4); });
  } catch (const std::system_error&) {
    core::run_side_by_side(tasks, 4);
  }
  auto stop = [&] {
    stopped = true;
    if (making.joinable()) making.join();
  };
  for (std::size_t r = 0; r < run_count; ++r) {
    WrittenRun run;
    {
      std::unique_lock lock(made_mutex);
      made_cv.wait(lock, [&] { return made[r].done; });
      if (made[r].thrown) {
        auto thrown = made[r].thrown;
        lock.unlock();
        stop();
        std::rethrow_exception(thrown);
      }
      run = std::move(made[r].run);
    }
    // The first record that cannot be written, as the writer going through them in turn finds it.
    if (run.error) {
      stop();
      return std::unexpected(std::move(*run.error));
    }
    // A later run joins the one before with a comma in place of its own head's last byte.
    std::string_view text = run.text;
    if (r > 0) {
      run.text[run.head - 1] = ',';
      text.remove_prefix(run.head - 1);
    }
    if (auto given = put(text); !given) {
      stop();
      return given;
    }
  }
  stop();
  return {};
}

Result<std::string> write_scene_pieces(std::uint32_t version, std::span<const std::span<const EntityData>> pieces) {
  const std::size_t count = record_count(pieces);
  if (count < written_side_by_side_from) return write_in_one_pass(version, pieces);
  std::string text;
  text.reserve(count * detail::record_size_hint);
  auto written = write_scene_pieces(version, pieces, [&](std::string_view part) -> Result<void> {
    text.append(part);
    return {};
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return text;
}

}  // namespace zub::gamesys
