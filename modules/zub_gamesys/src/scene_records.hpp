#pragma once
// What an entity record holds, seen two ways: a document's EntityData, or an entity
// of the world read straight from its storages. The entity writer walks either, so
// a world is written as text in one pass without building a document first, and
// capturing fills a document from the same view.

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zub/gamesys/records/tables.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/writer.hpp"
#include "zub/scene/components.hpp"

namespace zub::gamesys::detail {

// Staging (scene_world.cpp): spawns a record's entity into a staging world with the
// record's values moved out of it.
ecs::Entity spawn_staged_record(ecs::World& staging, EntityData& record);
// Room in every storage of the staging world for `factor` times what it holds now.
void reserve_staged(ecs::World& staging, double factor);

// An EntityData as a record source.
struct DocumentRecord {
  const EntityData& e;

  std::uint32_t id() const { return e.id; }
  std::string_view name() const { return e.name; }
  std::optional<std::uint32_t> parent() const { return e.parent; }
  std::optional<bool> enabled() const { return e.enabled; }
  const std::vector<std::string>* disabled() const { return &e.disabled; }
  const scene::Transform* transform() const { return &e.transform; }
  template <class C>
  const C* component(const ComponentSlot<C>& slot) const {
    return (e.*(slot.member)).get();
  }
  const std::vector<std::string>* tags() const { return &e.tags; }
  const json::Object* extra() const { return &e.extra.values; }
};

template <class C>
using StorageView = ecs::SharedGuard<ecs::SparseSet<C>>;

// Shared borrows of the storages of every component slot, in slot order.
template <class... C>
std::tuple<StorageView<C>...> borrow_slots(const ecs::World& world, const std::tuple<ComponentSlot<C>...>&) {
  return {world.storage_ref<C>()...};
}
using SlotStorages = decltype(borrow_slots(std::declval<const ecs::World&>(), component_slots));

// Shared borrows of every storage a record reads, held for a whole pass.
struct WorldStorages {
  explicit WorldStorages(const ecs::World& world)
      : names(world.storage_ref<scene::Name>()),
        parents(world.storage_ref<scene::Parent>()),
        inactive(world.storage_ref<scene::Inactive>()),
        disabled(world.storage_ref<DisabledFeatures>()),
        transforms(world.storage_ref<scene::Transform>()),
        tags(world.storage_ref<Tags>()),
        extra(world.storage_ref<scene_file::ExtraData>()),
        components(borrow_slots(world, component_slots)) {}

  template <class C>
  static const C* find(const StorageView<C>& storage, ecs::Entity e) {
    return storage ? storage->get(e) : nullptr;
  }

  StorageView<scene::Name> names;
  StorageView<scene::Parent> parents;
  StorageView<scene::Inactive> inactive;
  StorageView<DisabledFeatures> disabled;
  StorageView<scene::Transform> transforms;
  StorageView<Tags> tags;
  StorageView<scene_file::ExtraData> extra;
  SlotStorages components;
};

// One captured entity as a record source: what capture_scene would put in its record.
struct WorldRecord {
  const WorldStorages& s;
  ecs::Entity entity;
  std::uint32_t record_id;
  std::optional<std::uint32_t> parent_id;

  std::uint32_t id() const { return record_id; }
  std::string_view name() const {
    const scene::Name* n = s.find(s.names, entity);
    return n ? std::string_view(n->value) : std::string_view();
  }
  std::optional<std::uint32_t> parent() const { return parent_id; }
  std::optional<bool> enabled() const {
    if (s.find(s.inactive, entity)) return false;
    return std::nullopt;
  }
  const std::vector<std::string>* disabled() const {
    const DisabledFeatures* d = s.find(s.disabled, entity);
    return d ? &d->names : nullptr;
  }
  const scene::Transform* transform() const { return s.find(s.transforms, entity); }
  template <class C>
  const C* component(const ComponentSlot<C>&) const {
    return s.find(std::get<StorageView<C>>(s.components), entity);
  }
  const std::vector<std::string>* tags() const {
    const Tags* t = s.find(s.tags, entity);
    return t ? &t->tags : nullptr;
  }
  const json::Object* extra() const {
    const scene_file::ExtraData* x = s.find(s.extra, entity);
    return x ? &x->values : nullptr;
  }
};

// Writes one member; on failure puts the member's key in front of the writer's error.
template <class C, class V>
bool write_member(json::Writer& w, std::string_view key, const V& value) {
  w.key(key);
  json::Codec<C>::write(w, value);
  if (!w.failed()) return true;
  w.set_error(w.error().context(fmt::format("component `{}`", key)));
  return false;
}

// False, with the member's key put in front of the writer's error, when the member
// just written has no JSON form (a text that is not UTF-8).
inline bool entity_member_written(json::Writer& w, std::string_view key) {
  if (!w.failed()) return true;
  w.set_error(w.error().context(fmt::format("field `{}`", key)));
  return false;
}

inline bool write_strings(json::Writer& w, std::string_view key, const std::vector<std::string>* list) {
  if (!list || list->empty()) return true;
  w.key(key);
  json::Codec<std::vector<std::string>>::write(w, *list);
  return entity_member_written(w, key);
}

// One entity object. False when a value has no JSON form; the writer's error says
// which member.
template <class Source>
bool write_entity(json::Writer& w, const Source& e) {
  w.begin_object();
  w.key("id");
  w.u64(e.id());
  w.key("name");
  w.string(e.name());
  if (!entity_member_written(w, "name")) return false;
  if (auto parent = e.parent()) {
    w.key("parent");
    w.u64(*parent);
  }
  if (auto enabled = e.enabled()) {
    w.key("enabled");
    w.boolean(*enabled);
  }
  if (!write_strings(w, "disabled", e.disabled())) return false;
  const scene::Transform* transform = e.transform();
  if (!write_member<scene::Transform>(w, "transform", transform ? *transform : scene::Transform{})) return false;
  bool ok = true;
  std::apply(
      [&](const auto&... slot) {
        ((ok = ok && [&] {
           const auto* component = e.component(slot);
           if (!component) return true;
           using C = typename std::remove_cvref_t<decltype(slot)>::Component;
           return write_member<C>(w, slot.key, *component);
         }()),
         ...);
      },
      component_slots);
  if (!ok) return false;
  if (!write_strings(w, "tags", e.tags())) return false;
  if (const json::Object* extra = e.extra()) {
    for (const auto& [key, value] : *extra) {
      w.key(key);
      w.value(value);
      if (w.failed()) {
        w.set_error(w.error().context(fmt::format("member `{}`", key)));
        return false;
      }
    }
  }
  w.end_object();
  return true;
}

// The error of a record that cannot be written.
template <class Source>
Error unwritable(const json::Writer& w, const Source& e) {
  return w.error().context(fmt::format("scene entity {} \"{}\" cannot be written", e.id(), e.name()));
}

// Text room to reserve per record: a record with a model and a few more components
// takes under a kilobyte.
inline constexpr std::size_t record_size_hint = 1024;

// The document level around the entity objects that write_records writes (it returns
// false after a failure, leaving the writer's error).
template <class F>
Result<std::string> write_document(std::uint32_t version, std::size_t size_hint, F&& write_records) {
  json::Writer w(json::Layout::Pretty);
  w.reserve(size_hint);
  w.begin_object();
  w.key("version");
  w.u64(version);
  w.key("entities");
  w.begin_array();
  if (auto failed = write_records(w); !failed) return std::unexpected(std::move(failed.error()));
  w.end_array();
  w.end_object();
  if (w.failed()) return std::unexpected(w.error());
  return w.take();
}

}  // namespace zub::gamesys::detail
