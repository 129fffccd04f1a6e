#pragma once
// The entity-component store.
//
//   World world;
//   Entity e = world.spawn();
//   world.insert(e, Position{1, 2});            // hands back the previous value, if any
//   if (auto p = world.get<Position>(e)) ...   // SharedGuard, empty when absent
//   if (auto p = world.get_mut<Position>(e)) p->x += 1;
//   for (Entity e : world.query2<Position, Velocity>()) ...   // sorted snapshot
//   for (auto row : world.query_rows<Position, Velocity>()) row.get_mut<Position>()->x += 1;  // the same, faster
//   world.each<Position, const Velocity>([](Entity e, Position& p, const Velocity& v) { ... });
//   world.insert_resource(Clock{});
//   world.resource_mut<Clock>()->ticks++;      // "missing resource zub_x::Clock" when absent
//   auto taken = world.take_resource<Clock>(); // out of the world until `taken` ends
//
// Type names. Every component and resource type has a name that the fatal messages
// print: its module path and type name joined by two colons. Declare it once per
// type, inside the type:
//     struct Time { static constexpr std::string_view type_name = "zub_core::Time"; ... };
// or, for a type you cannot edit, once at global namespace scope:
//     ZUB_TYPE_NAME(other::Thing, "zub_foo::Thing");
// (see type_info.hpp). Without either the compiler's spelling is used.
//
// Borrows. Guards (SharedGuard, ExclusiveGuard) borrow a whole storage or resource
// until they end; a conflicting request throws FatalError. Changing the set of
// entities, components or resources (spawn aside) needs the touched storages and
// resources unborrowed. Inside a system the frame update catches the error and
// reports it; elsewhere it ends the program.
//
// One World belongs to one thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zub/ecs/borrow.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/ecs/fwd.hpp"
#include "zub/ecs/fatal.hpp"
#include "zub/ecs/index_marks.hpp"
#include "zub/ecs/kept_room.hpp"
#include "zub/ecs/sparse_set.hpp"
#include "zub/ecs/type_info.hpp"

namespace zub::ecs {

namespace detail {
// One address per type, known when compiling: lets a look-up check a storage's type
// without asking for the run-time identity.
template <class T>
inline constexpr char type_tag = 0;
}  // namespace detail

// Type-erased interface of one component type's storage.
class ComponentStorage {
 public:
  virtual ~ComponentStorage() = default;
  // Identity of the concrete storage type (BorrowCell<SparseSet<T>>), not of T.
  TypeId type_identity() const { return concrete_; }
  // Removes and destroys the component of exactly this handle, if any (exclusive borrow).
  virtual void remove_entity(Entity e) = 0;
  // remove_entity for each of `live`, the world's live entities in ascending order;
  // `alive` and `generations` are the world's by index.
  virtual void remove_live(std::span<const Entity> live, std::span<const std::uint8_t> alive,
                           std::span<const std::uint32_t> generations) = 0;
  virtual bool contains(Entity e) const = 0;
  virtual std::size_t len() const = 0;
  // A copy of the storage's entities in dense order.
  virtual std::vector<Entity> entity_list() const = 0;
  // The concrete BorrowCell<SparseSet<T>>, erased.
  virtual const void* as_concrete() const = 0;
  virtual void* as_concrete_mut() = 0;
  // The component's type name.
  virtual std::string_view component_name() const = 0;
  // The storage's change count (see SparseSet::changes); needs a shared borrow.
  virtual std::uint64_t changes() const = 0;
  bool is_borrowed() const { return *state_ != 0; }
  bool is_borrowed_exclusively() const { return *state_ < 0; }
  // detail::type_tag of the concrete storage type: the same test as type_identity.
  const void* concrete_tag() const { return tag_; }

 protected:
  ComponentStorage(TypeId concrete, const void* tag) : concrete_(concrete), tag_(tag) {}
  void bind_state(const BorrowState* state) { state_ = state; }

 private:
  TypeId concrete_;
  const void* tag_;
  const BorrowState* state_ = nullptr;
};

template <class T>
using StorageCell = BorrowCell<SparseSet<T>>;

namespace detail {

template <class T>
class TypedStorage final : public ComponentStorage {
 public:
  TypedStorage() : ComponentStorage(type_id<StorageCell<T>>(), &type_tag<StorageCell<T>>), cell(std::in_place) {
    bind_state(&cell.state());
  }

  void remove_entity(Entity e) override {
    auto set = cell.borrow_mut(type_name<T>());
    set->remove(e);
  }
  void remove_live(std::span<const Entity> live, std::span<const std::uint8_t> alive,
                   std::span<const std::uint32_t> generations) override {
    auto set = cell.borrow_mut(type_name<T>());
    // Nearly always the whole storage goes at once; a value left under a stale handle
    // stays, so then one by one.
    if (set->remove_all_if([&](Entity e) {
          return e.index < alive.size() && alive[e.index] && generations[e.index] == e.generation;
        }))
      return;
    for (Entity e : live) set->remove(e);
  }
  bool contains(Entity e) const override { return cell.borrow(type_name<T>())->contains(e); }
  std::size_t len() const override { return cell.borrow(type_name<T>())->len(); }
  std::vector<Entity> entity_list() const override {
    auto set = cell.borrow(type_name<T>());
    return {set->dense().begin(), set->dense().end()};
  }
  const void* as_concrete() const override { return &cell; }
  void* as_concrete_mut() override { return &cell; }
  std::string_view component_name() const override { return type_name<T>(); }
  std::uint64_t changes() const override { return cell.borrow(type_name<T>())->changes(); }

  StorageCell<T> cell;
};

class ResourceSlot {
 public:
  virtual ~ResourceSlot() = default;
  TypeId type_identity() const { return concrete_; }
  virtual BorrowState borrow_state() const = 0;

 protected:
  explicit ResourceSlot(TypeId concrete) : concrete_(concrete) {}

 private:
  TypeId concrete_;
};

template <class T>
class TypedResource final : public ResourceSlot {
 public:
  explicit TypedResource(T v) : ResourceSlot(type_id<BorrowCell<T>>()), cell(std::move(v)) {}
  BorrowState borrow_state() const override { return cell.state(); }
  BorrowCell<T> cell;
};

}  // namespace detail

// The rows of World::query_rows: the entities holding every listed type, sorted by
// handle (the same snapshot as World::query), each with its dense position in every
// listed storage. A row's get / get_mut answer exactly as World::get / get_mut of its
// entity, borrow checks included; while a storage's positions have not moved
// (SparseSet::moves) they index by the kept position instead of looking the entity up,
// which is what makes the walk cheap. The world may change during the walk; it must
// outlive the rows. Rows are never changed once made, so copies share them.
//
// The world keeps the last rows of each query and hears (SparseSet watches) which
// entities went or moved in the listed storages since; those appended are past the
// shortest length each storage had meanwhile. While nobody else holds those rows, the
// next query_rows redoes only the rows at those entities' indices, looking again only
// at the storages that changed there. A row that goes is left as a hole the walk steps
// over (until holes are a quarter of the rows), so changes spread over the world move
// no other rows.
template <class... Ts>
class QueryRows {
  static constexpr std::size_t N = sizeof...(Ts);
  struct Row {
    Entity entity;
    std::uint32_t at[N];
    // A hole: a row whose entity no longer holds every listed type, left where it was
    // so that the rows after it need not move; the walk steps over it. Its positions
    // still say where each storage holds the entity (empty_slot where it does not).
    bool hole() const {
      return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((at[I] == SparseSet<Entity>::empty_slot) || ...);
      }(std::make_index_sequence<N>());
    }
  };
  struct Data {
    std::tuple<StorageCell<Ts>*...> cells{};
    // Each storage's moves() and length when the rows were made: while both stay
    // the same, no component of these types came or went, and the rows still hold.
    std::uint64_t moves[N] = {};
    std::size_t lens[N] = {};
    // In handle order, holes included; the holes' places, in order, which the walk
    // stops at instead of testing every row. The rows' room is kept when they go,
    // for the next rows this large.
    std::vector<Row, detail::KeptAllocator<Row>> rows;
    Growable<std::uint32_t> holes;
    // The indices of the entities that went or moved in each listed storage since
    // the rows were made, how many times that was heard, and each storage's shortest
    // length since (what came is past it); `lost` once that is more than is worth
    // redoing, or unknown.
    detail::IndexMarks<N> touched;
    std::size_t heard = 0;
    std::size_t low[N] = {};
    bool lost = false;
    detail::SetWatch watches[N];
    // Room a redo needs, kept for the next one: the rows it adds, the places whose
    // row it made a hole or filled, and the holes' places as those are merged in.
    struct Added {
      std::size_t before;  // the row's place among the rows kept
      Row row;
    };
    Growable<Added> added;
    Growable<std::uint32_t> turned, merged;

    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    ~Data() { unwatch(); }

    template <std::size_t... I>
    bool unchanged(std::index_sequence<I...>) const {
      return ((std::get<I>(cells)->value_unchecked().moves() == moves[I] &&
               std::get<I>(cells)->value_unchecked().len() == lens[I]) &&
              ...);
    }
    template <std::size_t... I>
    void watch(std::index_sequence<I...>) {
      ((watches[I].owner = this, watches[I].note = &noted, std::get<I>(cells)->value_unchecked().watch(watches[I])),
       ...);
    }
    void unwatch() {
      for (detail::SetWatch& w : watches) w.unlink();
    }
    // Past this many changes, making the rows anew costs about what redoing theirs
    // does (a redo looks each changed index up where it changed, a new walk every
    // row), and hearing more of them would only slow the changes down.
    std::size_t redo_limit() const { return 1024 + rows.size() / 4; }
    static void noted(detail::SetWatch& w, const Entity* e) noexcept {
      Data& d = *static_cast<Data*>(w.owner);
      if (!d.lost && e && d.heard < d.redo_limit()) {
        try {
          const std::size_t k = std::size_t(&w - d.watches);
          d.touched.mark(k, e->index);
          ++d.heard;
          [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((I == k ? (d.low[I] = std::min(d.low[I], std::get<I>(d.cells)->value_unchecked().len()), 0) : 0), ...);
          }(std::make_index_sequence<N>());
          return;
        } catch (...) {
        }
      }
      d.forget();
      w.unlink();
    }
    // Lost until made anew: nothing heard is kept.
    void forget() {
      lost = true;
      touched.clear();
      heard = 0;
    }
    // Each storage's moves and length now: the rows are made for this state.
    void note_state() {
      std::apply(
          [&](auto*... c) {
            std::size_t k = 0;
            ((moves[k] = c->value_unchecked().moves(), lens[k] = low[k] = c->value_unchecked().len(), ++k), ...);
          },
          cells);
    }
    // r as e's row: e's position in every storage, empty_slot where it has none.
    template <std::size_t... I>
    void make_row(Entity e, Row& r, std::index_sequence<I...>) const {
      r.entity = e;
      ((r.at[I] = std::get<I>(cells)->value_unchecked().position(e)), ...);
    }
    // Where storage I holds the handle it has at `index`, whatever its generation, or
    // empty_slot when it holds none there.
    template <std::size_t I>
    std::uint32_t slot_at(std::uint32_t index) const {
      const std::span<const std::uint32_t> sparse = std::get<I>(cells)->value_unchecked().sparse();
      return index < sparse.size() ? sparse[index] : SparseSet<Entity>::empty_slot;
    }
    // r as `old`, its row at `index`, with the storages that changed there (bit k of
    // `changed` for storage k) looked at again; the others hold what they held. False
    // when one of those holds another handle there now.
    template <std::size_t... I>
    bool recheck(const Row& old, std::uint32_t index, std::uint32_t changed, Row& r, std::index_sequence<I...>) const {
      r = old;
      return ([&] {
        if (!(changed >> I & 1)) return true;
        const std::uint32_t p = slot_at<I>(index);
        if (p != SparseSet<Entity>::empty_slot && !(std::get<I>(cells)->value_unchecked().dense()[p] == old.entity))
          return false;
        r.at[I] = p;
        return true;
      }() && ...);
    }
    // The first row from `from` on whose index is not below `index`, looked for from
    // `guess` out by steps that double: a close guess costs a look or two.
    std::size_t seek(std::size_t from, std::uint32_t index, std::size_t guess) const {
      // Where the rows are as many per index as the guess takes, the guess is the row.
      if (guess >= from && guess < rows.size() && rows[guess].entity.index == index) [[likely]]
        return guess;
      return seek_around(from, index, guess);
    }
    [[gnu::noinline]] std::size_t seek_around(std::size_t from, std::uint32_t index, std::size_t guess) const {
      const auto below = [&](std::size_t p) { return rows[p].entity.index < index; };
      std::size_t lo = from, hi = rows.size();  // the answer is in [lo, hi]
      guess = std::clamp(guess, from, hi);
      if (guess < hi && below(guess)) {
        lo = guess + 1;
        for (std::size_t step = 1;; step *= 2) {
          const std::size_t p = guess + step;
          if (p >= rows.size() || !below(p)) {
            hi = std::min(p, rows.size());
            break;
          }
          lo = p + 1;
        }
      } else {
        hi = guess;
        for (std::size_t step = 1; hi > from; step *= 2) {
          const std::size_t p = hi - std::min(step, hi - from);
          if (below(p)) {
            lo = p + 1;
            break;
          }
          hi = p;
        }
      }
      return std::size_t(std::lower_bound(rows.begin() + std::ptrdiff_t(lo), rows.begin() + std::ptrdiff_t(hi), index,
                                          [](const Row& r, std::uint32_t i) { return r.entity.index < i; }) -
                         rows.begin());
    }
    // Brings the rows up to the storages as they are now: the row at every touched or
    // appended index is made again. A storage holds one handle per index, so the rows
    // hold at most one per index too, and handle order is index order. A row that goes
    // becomes a hole, and one that comes fills its own index's hole, or one beside
    // its place; only the rest make rows move, in one pass from the back. False, with
    // nothing changed, when there are too many.
    template <std::size_t... I>
    bool redo_touched(std::index_sequence<I...>) {
      std::size_t appended = 0;
      ((appended += std::get<I>(cells)->value_unchecked().len() -
                    std::min(low[I], std::get<I>(cells)->value_unchecked().len())),
       ...);
      if (heard + appended > redo_limit()) return false;
      // Lost until whole, so that a failed allocation part way never leaves them served.
      lost = true;
      (
          [&] {
            const std::span<const Entity> dense = std::get<I>(cells)->value_unchecked().dense();
            for (std::size_t p = low[I]; p < dense.size(); ++p) touched.mark(I, dense[p].index);
          }(),
          ...);
      added.clear();
      turned.clear();
      turned.reserve(heard + appended);
      // Rows are about as many per index all over, so each is first looked for where
      // that puts it, from the last one found (rows per index, at most one, in 32.32
      // fixed point).
      const std::uint64_t per_index =
          rows.empty() ? 0 : (std::uint64_t(rows.size()) << 32) / (std::uint64_t(rows.back().entity.index) + 1);
      std::size_t from = 0;
      std::uint32_t from_index = 0;
      const auto redo_at = [&](std::uint32_t index, std::uint32_t sets, std::size_t guess) {
        const std::size_t at = seek(from, index, guess);
        from = at;
        from_index = index;
        Row* place = at < rows.size() && rows[at].entity.index == index ? &rows[at] : nullptr;
        // No row there, and a storage holds nothing at this index: none comes either.
        if (!place && ((slot_at<I>(index) == SparseSet<Entity>::empty_slot) || ...)) return;
        Row fresh;
        if (!place || !recheck(*place, index, sets, fresh, std::index_sequence<I...>())) {
          // The first storage's handle there is the one a new walk would list; with
          // none, a hole stays one for its own entity.
          if (const std::uint32_t p = slot_at<0>(index); p != SparseSet<Entity>::empty_slot)
            make_row(std::get<0>(cells)->value_unchecked().dense()[p], fresh, std::index_sequence<I...>());
          else if (place)
            make_row(place->entity, fresh, std::index_sequence<I...>());
          else
            return;
        }
        const bool holds = !fresh.hole();
        if (!place) {
          if (!holds) return;
          if (at > 0 && rows[at - 1].hole()) place = &rows[at - 1];
          else if (at < rows.size() && rows[at].hole()) place = &rows[at];
          else {
            added.push_back({at, fresh});
            return;
          }
        }
        // A place turned goes in as twice its number, plus one when it is now a hole.
        if (place->hole() == holds) turned.push_back(2 * std::uint32_t(place - rows.data()) + (holds ? 0 : 1));
        *place = fresh;
      };
      touched.take_in_order([&](std::uint32_t index, std::uint32_t sets) {
        redo_at(index, sets, from + std::size_t((std::uint64_t(index - from_index) * per_index) >> 32));
      });
      // The holes now: those turned (in order, a place at most twice, the later
      // counting) merged with the rest.
      merged.resize(holes.size() + turned.size(), 0);
      std::size_t h = 0, m = 0;
      for (std::size_t t = 0; t < turned.size(); ++t) {
        const std::uint32_t p = turned[t] / 2;
        if (t + 1 < turned.size() && turned[t + 1] / 2 == p) continue;
        for (; h < holes.size() && holes[h] < p; ++h) merged[m++] = holes[h];
        if (h < holes.size() && holes[h] == p) ++h;
        if (turned[t] % 2) merged[m++] = p;
      }
      for (; h < holes.size(); ++h) merged[m++] = holes[h];
      merged.resize(m, 0);
      std::swap(holes, merged);
      if (!added.empty()) {
        std::size_t end = rows.size();
        rows.resize(end + added.size());
        std::size_t to = rows.size();
        for (std::size_t a = added.size(); a-- > 0;) {
          const std::size_t before = added[a].before;
          std::copy_backward(rows.begin() + std::ptrdiff_t(before), rows.begin() + std::ptrdiff_t(end),
                             rows.begin() + std::ptrdiff_t(to));
          to -= end - before;
          rows[--to] = added[a].row;
          end = before;
        }
        // A hole moves up by the rows added before it.
        std::size_t a = 0;
        for (std::uint32_t& p : holes) {
          while (a < added.size() && added[a].before <= p) ++a;
          p += std::uint32_t(a);
        }
      }
      // Past a quarter of the rows, holes cost the walk more than one pass to drop them.
      if (holes.size() > 64 + (rows.size() - holes.size()) / 4) {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return r.hole(); }), rows.end());
        holes.clear();
      }
      heard = 0;
      lost = false;
      note_state();
      return true;
    }
  };
  template <class T>
  static constexpr std::size_t slot_of() {
    constexpr bool is[] = {std::is_same_v<T, Ts>...};
    for (std::size_t i = 0; i < N; ++i)
      if (is[i]) return i;
    return N;
  }

 public:
  class Ref {
   public:
    Entity entity() const { return row_->entity; }
    template <class T>
    SharedGuard<T> get() const {
      auto [cell, p] = position<T>(*data_, *row_);
      BorrowState& state = cell->state();
      detail::acquire_shared(state, type_name<T>());
      if (p == SparseSet<T>::empty_slot) {
        --state;
        return {};
      }
      return SharedGuard<T>(&cell->value_unchecked().value_at(p), &state);
    }
    template <class T>
    ExclusiveGuard<T> get_mut() const {
      auto [cell, p] = position<T>(*data_, *row_);
      BorrowState& state = cell->state();
      detail::acquire_exclusive(state, type_name<T>());
      if (p == SparseSet<T>::empty_slot) {
        state = 0;
        return {};
      }
      return ExclusiveGuard<T>(&cell->value_unchecked().value_mut_at(p), &state);
    }

   private:
    friend class QueryRows;
    Ref(const Data* data, const Row* row) : data_(data), row_(row) {}
    const Data* data_;
    const Row* row_;
  };

  class iterator {
   public:
    using value_type = Ref;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    Ref operator*() const { return Ref(data_, row_); }
    iterator& operator++() {
      if (++row_ == stop_) [[unlikely]]
        step_over();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.row_ == b.row_; }

   private:
    friend class QueryRows;
    iterator(const Data* data, std::size_t row, std::size_t next_hole)
        : data_(data), row_(data->rows.data() + row), next_hole_(next_hole) {
      step_over();
    }
    // Past the holes at row_, if any; then stop_ is the next hole or the end.
    void step_over() {
      const Row* rows = data_->rows.data();
      const auto& holes = data_->holes;
      for (; next_hole_ < holes.size() && row_ == rows + holes[next_hole_]; ++next_hole_) ++row_;
      stop_ = next_hole_ < holes.size() ? rows + holes[next_hole_] : rows + data_->rows.size();
    }
    const Data* data_ = nullptr;
    const Row* row_ = nullptr;
    const Row* stop_ = nullptr;
    std::size_t next_hole_ = 0;
  };

  QueryRows() = default;
  iterator begin() const { return data_ ? iterator(data_.get(), 0, 0) : iterator(); }
  iterator end() const {
    return data_ ? iterator(data_.get(), data_->rows.size(), data_->holes.size()) : iterator();
  }
  std::size_t size() const { return data_ ? data_->rows.size() - data_->holes.size() : 0; }
  bool empty() const { return size() == 0; }
  // The i-th row: i plus the holes before it.
  Ref operator[](std::size_t i) const {
    for (const std::uint32_t p : data_->holes)
      if (p <= i) ++i;
      else break;
    return Ref(data_.get(), &data_->rows[i]);
  }
  // The entities alone, as World::query hands them out.
  std::vector<Entity> entities() const {
    std::vector<Entity> out;
    out.reserve(size());
    for (const Ref row : *this) out.push_back(row.entity());
    return out;
  }

 private:
  friend class World;
  explicit QueryRows(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  // T's storage and the row's current dense position there (empty_slot when gone).
  template <class T>
  static std::pair<StorageCell<T>*, std::uint32_t> position(const Data& d, const Row& r) {
    constexpr std::size_t k = slot_of<T>();
    static_assert(k < N, "query_rows: get only the listed types");
    StorageCell<T>* cell = std::get<k>(d.cells);
    const SparseSet<T>& set = cell->value_unchecked();
    if (set.moves() == d.moves[k]) [[likely]]
      return {cell, r.at[k]};
    return {cell, set.position(r.entity)};
  }

  std::shared_ptr<const Data> data_;
};

class World {
 public:
  World();
  ~World();
  World(World&&) noexcept;
  World& operator=(World&&) noexcept;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- entities

  // A new live entity without components: the last freed index with its current
  // generation, else a new index with generation 0.
  Entity spawn();
  // Makes room for `more` new entity indices, for a batch of spawns to come.
  void reserve_entities(std::size_t more);
  // True when e was live and is now despawned with all its components.
  bool despawn(Entity e);
  bool is_alive(Entity e) const {
    return e.index < alive_.size() && alive_[e.index] && generations_[e.index] == e.generation;
  }
  // All live entities in ascending index order.
  std::vector<Entity> entities() const;
  // Despawns every live entity; storages stay, empty.
  void clear();
  std::uint64_t entity_count() const { return live_count_; }

  // ---- component storages

  // T's storage cell, or null when T was never inserted. Takes no borrow.
  template <class T>
  StorageCell<T>* storage() {
    return find_storage<T>();
  }
  template <class T>
  const StorageCell<T>* storage() const {
    return const_cast<World*>(this)->find_storage<T>();
  }
  // The whole storage under a shared / exclusive borrow; empty when T was never inserted.
  template <class T>
  SharedGuard<SparseSet<T>> storage_ref() const {
    auto* cell = const_cast<World*>(this)->find_storage<T>();
    if (!cell) return {};
    return cell->borrow(type_name<T>());
  }
  template <class T>
  ExclusiveGuard<SparseSet<T>> storage_mut() {
    auto* cell = find_storage<T>();
    if (!cell) return {};
    return cell->borrow_mut(type_name<T>());
  }
  // As storage_mut, creating the empty storage on first use.
  template <class T>
  ExclusiveGuard<SparseSet<T>> storage_mut_or_create() {
    return storage_or_create<T>().borrow_mut(type_name<T>());
  }
  // The type-erased storage filed under a component type identity, or null.
  ComponentStorage* component_storage(TypeId component) const {
    return component < components_.size() ? components_[component].get() : nullptr;
  }
  // Every storage, in creation order.
  const std::vector<ComponentStorage*>& component_storages() const { return storage_list_; }
  // The sum of every storage's change count. The counts only grow, so the sum stays
  // the same exactly while no component anywhere was inserted, removed or mutably
  // reached.
  std::uint64_t component_changes() const {
    std::uint64_t sum = 0;
    for (const ComponentStorage* storage : storage_list_) sum += storage->changes();
    return sum;
  }

  // ---- components

  // Stores v as e's T; hands back e's previous T. e must be alive.
  // Inlined, so that a caller that drops the result never has it built.
  template <class T>
  [[gnu::always_inline]] std::optional<T> insert(Entity e, T v) {
    if (!is_alive(e)) [[unlikely]]
      insert_on_dead<T>(e);
    auto& cell = storage_or_create<T>();
    // A guard still pointing into the arrays would dangle once they move.
    detail::require_unborrowed(cell.state(), type_name<T>());
    SparseSet<T>& set = cell.value_unchecked();
    if (set.insert_new(e, v)) return std::nullopt;
    return set.insert(e, std::move(v));
  }
  // Makes room in T's storage for `more` components, for a batch of inserts to come.
  template <class T>
  void reserve(std::size_t more) {
    auto& cell = storage_or_create<T>();
    detail::require_unborrowed(cell.state(), type_name<T>());
    cell.value_unchecked().reserve(more);
  }
  // Moves every T of `from` here, as inserting them one by one in the dense order of
  // from's storage would: entity index i of `from` stands for handles[i], alive here.
  // `from` keeps an empty storage. Nothing happens when `from` has no T.
  template <class T>
  void append_storage(World& from, std::span<const Entity> handles) {
    auto* source = from.find_storage<T>();
    if (!source || source->value_unchecked().empty()) return;
    detail::require_unborrowed(source->state(), type_name<T>());
    auto& cell = storage_or_create<T>();
    detail::require_unborrowed(cell.state(), type_name<T>());
    cell.value_unchecked().append_from(source->value_unchecked(), handles);
  }
  // Appending the T storages of several worlds in turn, as append_storage of each
  // would, with the moving done side by side: room_for_storages readies T's storage
  // here; then move(k) moves from[k]'s, and may run for different k at once. Nothing
  // else may touch T's storage here until every one is done. A world without a T counts
  // as an empty storage. When some handle already has a T here, nothing is readied and
  // every storage is appended at once, in turn; then move does nothing.
  template <class T>
  struct StoragesRoom {
    SparseSet<T>* to = nullptr;
    std::vector<SparseSet<T>*> from;  // null for a world without a T
    std::span<const std::span<const Entity>> handles;
    std::vector<std::size_t> starts;
    void move(std::size_t k) const {
      if (to && from[k]) to->move_in(*from[k], handles[k], starts[k]);
    }
  };
  template <class T>
  StoragesRoom<T> room_for_storages(std::span<World> from, std::span<const std::span<const Entity>> handles) {
    StoragesRoom<T> room;
    room.handles = handles;
    for (World& world : from) {
      auto* source = world.find_storage<T>();
      if (source) detail::require_unborrowed(source->state(), type_name<T>());
      room.from.push_back(source ? &source->value_unchecked() : nullptr);
    }
    auto& cell = storage_or_create<T>();
    detail::require_unborrowed(cell.state(), type_name<T>());
    if (auto starts = cell.value_unchecked().make_room_for(room.from, handles)) {
      room.to = &cell.value_unchecked();
      room.starts = std::move(*starts);
      return room;
    }
    for (std::size_t k = 0; k < from.size(); ++k) append_storage<T>(from[k], handles[k]);
    return room;
  }
  // Takes e's T out; the entity stays alive.
  template <class T>
  std::optional<T> remove(Entity e) {
    auto* cell = find_storage<T>();
    if (!cell) return std::nullopt;
    detail::require_unborrowed(cell->state(), type_name<T>());
    return cell->value_unchecked().remove(e);
  }
  template <class T>
  SharedGuard<T> get(Entity e) const {
    auto* cell = const_cast<World*>(this)->find_storage<T>();
    if (!cell) return {};
    BorrowState& state = cell->state();
    detail::acquire_shared(state, type_name<T>());
    const SparseSet<T>& set = cell->value_unchecked();
    const std::uint32_t p = set.position(e);
    if (p == SparseSet<T>::empty_slot) {
      --state;
      return {};
    }
    return SharedGuard<T>(&set.value_at(p), &state);
  }
  template <class T>
  ExclusiveGuard<T> get_mut(Entity e) {
    auto* cell = find_storage<T>();
    if (!cell) return {};
    BorrowState& state = cell->state();
    detail::acquire_exclusive(state, type_name<T>());
    SparseSet<T>& set = cell->value_unchecked();
    const std::uint32_t p = set.position(e);
    if (p == SparseSet<T>::empty_slot) {
      state = 0;
      return {};
    }
    return ExclusiveGuard<T>(&set.value_mut_at(p), &state);
  }
  template <class T>
  bool has(Entity e) const {
    auto* cell = const_cast<World*>(this)->find_storage<T>();
    if (!cell) return false;
    if (cell->state() < 0) detail::borrow_conflict(type_name<T>(), true);
    return cell->value_unchecked().contains(e);
  }

  // ---- queries: the entities holding every listed type, sorted by handle

  template <class... Ts>
  std::vector<Entity> query() const {
    static_assert(sizeof...(Ts) >= 1);
    return query_impl<Ts...>();
  }
  template <class A>
  std::vector<Entity> query1() const { return query_impl<A>(); }
  template <class A, class B>
  std::vector<Entity> query2() const { return query_impl<A, B>(); }
  template <class A, class B, class C>
  std::vector<Entity> query3() const { return query_impl<A, B, C>(); }
  // The entities that hold a T, sorted by handle.
  template <class T>
  std::vector<Entity> entities_with() const { return query_impl<T>(); }
  // The same snapshot with each entity's place in the listed storages: the fast way to
  // get / get_mut the listed components per entity (see QueryRows).
  //   for (auto row : world.query_rows<Position, Velocity>()) row.get_mut<Position>()->x += 1;
  template <class... Ts>
  QueryRows<Ts...> query_rows() const {
    static_assert(sizeof...(Ts) >= 1);
    static_assert(!(std::is_const_v<Ts> || ...), "query_rows: list plain types; get() reads, get_mut() writes");
    using Data = typename QueryRows<Ts...>::Data;
    using Row = typename QueryRows<Ts...>::Row;
    constexpr auto all = std::make_index_sequence<sizeof...(Ts)>();
    World* self = const_cast<World*>(this);
    const std::tuple<StorageCell<Ts>*...> cells{self->find_storage<Ts>()...};
    bool missing = std::apply([](auto*... c) { return ((c == nullptr) || ...); }, cells);
    if (missing) return {};
    (check_readable<Ts>(std::get<StorageCell<Ts>*>(cells)), ...);
    // The last rows of this query serve again while no component of the listed
    // types came or went: a system asking every frame builds them once.
    const TypeId slot = type_id<Data>();
    if (slot >= row_cache_.size()) row_cache_.resize(std::size_t(slot) + 1);
    std::shared_ptr<void>& cached = row_cache_[slot];
    std::shared_ptr<Data> data;
    if (cached) {
      auto last = std::static_pointer_cast<Data>(cached);
      const bool alone = cached.use_count() == 2;  // held by the cache and `last` only
      if (last->cells == cells && !last->lost) {
        if (last->heard == 0 && last->unchanged(all)) return QueryRows<Ts...>(std::move(last));
        if (alone && last->redo_touched(all)) return QueryRows<Ts...>(std::move(last));
      }
      // Rows nobody holds any more are refilled in place: their room is ready.
      // Rows someone holds stay as they are, and need no more watching.
      // Lost until made anew, so that a failure part way never leaves them served.
      last->unwatch();
      last->forget();
      if (alone) {
        data = std::move(last);
        data->rows.clear();
      }
    }
    if (!data) data = std::make_shared<Data>();
    data->cells = cells;
    data->holes.clear();
    bool sorted = true;
    // Room for as many rows as there can be, left unwritten, each row written whole
    // as it is made, and the rest cut off after: no test for room per row.
    Row* out = nullptr;
    std::size_t made = 0;
    std::apply(
        [&](auto*... c) {
          std::size_t k = 0;
          ((data->moves[k] = c->value_unchecked().moves(),
            data->lens[k] = data->low[k] = c->value_unchecked().len(), ++k),
           ...);
          sorted = matching<sizeof...(Ts)>(
              all,
              [&](std::size_t n) {
                data->rows.resize(n);
                out = data->rows.data();
              },
              [&] { made = 0; },
              [&](Entity e, const std::uint32_t* at) {
                Row& r = out[made++];
                r.entity = e;
                std::copy_n(at, sizeof...(Ts), r.at);
              },
              c->value_unchecked()...);
        },
        cells);
    data->rows.resize(made);
    if (!sorted)
      std::sort(data->rows.begin(), data->rows.end(), [](const Row& a, const Row& b) { return a.entity < b.entity; });
    data->lost = false;
    data->watch(all);
    cached = data;
    return QueryRows<Ts...>(std::move(data));
  }

  // Calls f(entity, component...) for every entity holding all the listed types,
  // with the storages borrowed for the whole walk: exclusively for a type listed
  // plainly (f gets T&), shared for one listed const (f gets const T&). The walk
  // follows the dense order of the shortest storage (on equal lengths the earlier
  // type) and finds the others through their sparse index; there is no snapshot,
  // so the set of entities and components must not change meanwhile (a borrow
  // conflict says so). Use query() where the walk changes the world or needs
  // handle order.
  template <class... Ts, class F>
  void each(F&& f) {
    static_assert(sizeof...(Ts) >= 1);
    std::tuple<StorageCell<std::remove_const_t<Ts>>*...> cells{find_storage<std::remove_const_t<Ts>>()...};
    if (std::apply([](auto*... c) { return ((c == nullptr) || ...); }, cells)) return;
    // Borrowed before the walk, released when it ends (also when f throws).
    auto guards = std::make_tuple(borrow_for_walk<Ts>(std::get<StorageCell<std::remove_const_t<Ts>>*>(cells))...);
    each_impl<Ts...>(std::forward<F>(f), guards, std::index_sequence_for<Ts...>());
  }
  // The same on a world that is only read: every listed type must be const.
  template <class... Ts, class F>
    requires(std::is_const_v<Ts> && ...)
  void each(F&& f) const {
    const_cast<World*>(this)->each<Ts...>(std::forward<F>(f));
  }

  // ---- resources: at most one value per type

  // Makes v T's resource; a T that was there is destroyed.
  template <class T>
  void insert_resource(T v) {
    TypeId id = type_id<T>();
    if (id >= resources_.size()) resources_.resize(std::size_t(id) + 1);
    auto& slot = resources_[id];
    if (slot) detail::require_unborrowed(slot->borrow_state(), type_name<T>());
    std::unique_ptr<detail::ResourceSlot> fresh = std::make_unique<detail::TypedResource<T>>(std::move(v));
    std::swap(slot, fresh);  // the old value ends with `fresh`
  }
  // Takes T's value out of the world, or nothing.
  template <class T>
  std::optional<T> remove_resource() {
    TypeId id = type_id<T>();
    if (id >= resources_.size() || !resources_[id]) return std::nullopt;
    auto* typed = checked_resource<T>(resources_[id].get());
    detail::require_unborrowed(typed->cell.state(), type_name<T>());
    std::optional<T> out(std::move(typed->cell.value_unchecked()));
    resources_[id].reset();
    return out;
  }
  // Takes T out until the returned object ends, which puts it back (also when a
  // failure unwinds the stack). Empty when T is absent.
  template <class T>
  TakenResource<T> take_resource();
  // Destroys every resource (and the query rows kept), in the order the world's end
  // does; the entities and their components stay. For a world whose components the
  // process's end gives back: what may hold more than memory still ends here.
  void drop_resources();

  template <class T>
  SharedGuard<T> resource() const {
    auto* cell = find_resource<T>();
    if (!cell) fatal(fmt::format("missing resource {}", type_name<T>()));
    return cell->borrow(type_name<T>());
  }
  template <class T>
  ExclusiveGuard<T> resource_mut() {
    auto* cell = find_resource<T>();
    if (!cell) fatal(fmt::format("missing resource {}", type_name<T>()));
    return cell->borrow_mut(type_name<T>());
  }
  template <class T>
  SharedGuard<T> get_resource() const {
    auto* cell = find_resource<T>();
    if (!cell) return {};
    return cell->borrow(type_name<T>());
  }
  template <class T>
  ExclusiveGuard<T> get_resource_mut() {
    auto* cell = find_resource<T>();
    if (!cell) return {};
    return cell->borrow_mut(type_name<T>());
  }
  template <class T>
  bool has_resource() const {
    TypeId id = type_id<T>();
    return id < resources_.size() && resources_[id];
  }
  template <class T>
  bool contains_resource() const { return has_resource<T>(); }

 private:
  // Inlined: every get and get_mut of a walk over a query's entities starts here.
  template <class T>
  [[gnu::always_inline]] StorageCell<T>* find_storage() {
    // A type whose identity is not handed out yet has no storage.
    const TypeId id = detail::known_type_id<T>();
    if (id >= components_.size()) return nullptr;
    ComponentStorage* s = components_[id].get();
    if (!s) return nullptr;
    if (s->concrete_tag() != &detail::type_tag<StorageCell<T>>) [[unlikely]]
      fatal("storage type");
    return &static_cast<detail::TypedStorage<T>*>(s)->cell;
  }
  template <class T>
  [[noreturn, gnu::noinline]] static void insert_on_dead(Entity e) {
    fatal(fmt::format("insert {} on dead entity {}", type_name<T>(), e));
  }
  template <class T>
  StorageCell<T>& storage_or_create() {
    if (auto* cell = find_storage<T>()) [[likely]]
      return *cell;
    return create_storage<T>();
  }
  template <class T>
  [[gnu::noinline]] StorageCell<T>& create_storage() {
    TypeId id = type_id<T>();
    if (id >= components_.size()) components_.resize(std::size_t(id) + 1);
    auto typed = std::make_unique<detail::TypedStorage<T>>();
    auto& cell = typed->cell;
    storage_list_.push_back(typed.get());
    components_[id] = std::move(typed);
    return cell;
  }
  template <class T>
  static detail::TypedResource<T>* checked_resource(detail::ResourceSlot* slot) {
    if (slot->type_identity() != type_id<BorrowCell<T>>()) fatal("resource type");
    return static_cast<detail::TypedResource<T>*>(slot);
  }
  template <class T>
  BorrowCell<T>* find_resource() const {
    TypeId id = type_id<T>();
    if (id >= resources_.size() || !resources_[id]) return nullptr;
    return &checked_resource<T>(resources_[id].get())->cell;
  }

  template <class... Ts>
  std::vector<Entity> query_impl() const {
    World* self = const_cast<World*>(this);
    std::tuple<StorageCell<Ts>*...> cells{self->find_storage<Ts>()...};
    bool missing = std::apply([](auto*... c) { return ((c == nullptr) || ...); }, cells);
    if (missing) return {};
    // No listed storage may be held exclusively; then plain reads are safe.
    (check_readable<Ts>(std::get<StorageCell<Ts>*>(cells)), ...);
    std::vector<Entity> out;
    // Dense order is often handle order already (no removals yet).
    bool sorted = true;
    std::apply(
        [&](auto*... c) {
          if constexpr (sizeof...(Ts) == 1) {
            const std::span<const Entity> dense = (c->value_unchecked().dense(), ...);
            out.assign(dense.begin(), dense.end());
            if (!std::is_sorted(out.begin(), out.end())) {
              out.clear();
              sorted = matching<1>(
                  std::make_index_sequence<1>(), [&](std::size_t n) { out.reserve(n); }, [&] { out.clear(); },
                  [&](Entity e, const std::uint32_t*) { out.push_back(e); }, c->value_unchecked()...);
            }
          } else {
            sorted = matching<sizeof...(Ts)>(
                std::make_index_sequence<sizeof...(Ts)>(), [&](std::size_t n) { out.reserve(n); },
                [&] { out.clear(); }, [&](Entity e, const std::uint32_t*) { out.push_back(e); },
                c->value_unchecked()...);
          }
        },
        cells);
    if (!sorted) std::sort(out.begin(), out.end());
    return out;
  }
  // Hands `emit(entity, positions)` the entities of the shortest set (on equal lengths
  // the earlier one) that every other set holds, with their dense position in each
  // set; `reserve(n)` first learns how many there can be. The walked set holds them
  // already; the others are asked through their sparse index. They come in the walked
  // set's dense order while that is handle order. Where it is not, and the set's
  // sparse index (which lists its entities by index, so in handle order) is not much
  // longer than the set, `restart()` drops what was handed out and the walk begins
  // again along the sparse index: cheaper than sorting afterwards. Answers whether the
  // entities came in handle order.
  template <std::size_t N, std::size_t... I, class Reserve, class Restart, class Emit, class... Sets>
  static bool matching(std::index_sequence<I...>, Reserve&& reserve, Restart&& restart, Emit&& emit,
                       const Sets&... sets) {
    std::size_t lead = 0, best = SIZE_MAX;
    ((sets.len() < best ? (best = sets.len(), lead = I, 0) : 0), ...);
    auto walk = [&]<std::size_t L>(std::integral_constant<std::size_t, L>) {
      const auto all_sets = std::tie(sets...);
      const std::span<const Entity> dense = std::get<L>(all_sets).dense();
      reserve(dense.size());
      const std::span<const std::uint32_t> sparse[] = {sets.sparse()...};
      const std::span<const Entity> others[] = {sets.dense()...};
      constexpr std::uint32_t none = SparseSet<Entity>::empty_slot;
      auto test = [&](Entity e, std::uint32_t p) {
        std::uint32_t at[N];
        bool all = ((I == L ? (at[I] = p, true)
                            : (e.index < sparse[I].size() && (at[I] = sparse[I][e.index]) != none &&
                               others[I][at[I]] == e)) &&
                    ...);
        if (all) emit(e, static_cast<const std::uint32_t*>(at));
      };
      std::size_t i = 0;
      for (; i < dense.size(); ++i) {
        const Entity e = dense[i];
        if (i > 0 && !(dense[i - 1] < e)) break;
        test(e, std::uint32_t(i));
      }
      if (i == dense.size()) return true;
      const std::span<const std::uint32_t> by_index = sparse[L];
      if (by_index.size() > 4 * dense.size() + 4096) {
        for (; i < dense.size(); ++i) test(dense[i], std::uint32_t(i));
        return false;
      }
      restart();
      for (const std::uint32_t p : by_index)
        if (p != none) test(dense[p], p);
      return true;
    };
    bool ordered = true;
    ((lead == I ? (ordered = walk(std::integral_constant<std::size_t, I>()), 0) : 0), ...);
    return ordered;
  }
  template <class T>
  static auto borrow_for_walk(StorageCell<std::remove_const_t<T>>* cell) {
    if constexpr (std::is_const_v<T>) return cell->borrow(type_name<std::remove_const_t<T>>());
    else return cell->borrow_mut(type_name<T>());
  }

  template <class... Ts, class F, class Guards, std::size_t... I>
  static void each_impl(F&& f, Guards& guards, std::index_sequence<I...>) {
    // The shortest storage leads; on equal lengths the earlier type.
    std::size_t lead = 0, best = SIZE_MAX;
    ((std::get<I>(guards)->len() < best ? (best = std::get<I>(guards)->len(), lead = I, 0) : 0), ...);
    auto walk = [&]<std::size_t L>(std::integral_constant<std::size_t, L>) {
      auto& leader = *std::get<L>(guards);
      const std::span<const Entity> dense = leader.dense();
      const auto sparse = std::make_tuple(std::get<I>(guards)->sparse()...);
      const auto others = std::make_tuple(std::get<I>(guards)->dense()...);
      auto all_values = std::make_tuple(std::get<I>(guards)->values()...);
      constexpr std::uint32_t none = SparseSet<Entity>::empty_slot;
      for (std::size_t i = 0; i < dense.size(); ++i) {
        const Entity e = dense[i];
        // Dense position in every storage; the leader's is i. A slot counts only when
        // it holds this very handle (index and generation).
        std::uint32_t at[sizeof...(I)];
        bool all = ((I == L ? (at[I] = std::uint32_t(i), true)
                            : (e.index < std::get<I>(sparse).size() &&
                               (at[I] = std::get<I>(sparse)[e.index]) != none && std::get<I>(others)[at[I]] == e)) &&
                    ...);
        if (!all) continue;
        f(e, std::get<I>(all_values)[at[I]]...);
      }
    };
    ((lead == I ? (walk(std::integral_constant<std::size_t, I>()), 0) : 0), ...);
  }

  template <class T>
  static void check_readable(const StorageCell<T>* cell) {
    if (cell->state() < 0) detail::borrow_conflict(type_name<T>(), true);
  }

  Growable<std::uint32_t> generations_;
  Growable<std::uint8_t> alive_;
  Growable<std::uint32_t> free_;
  std::vector<std::unique_ptr<ComponentStorage>> components_;  // by component TypeId
  std::vector<ComponentStorage*> storage_list_;                // the same, in creation order
  std::vector<std::unique_ptr<detail::ResourceSlot>> resources_;  // by resource TypeId
  std::uint64_t live_count_ = 0;
  // The last QueryRows data of each query (by the TypeId of its data type).
  mutable std::vector<std::shared_ptr<void>> row_cache_;
};

// A resource taken out of a World; goes back in when this object ends.
template <class T>
class TakenResource {
 public:
  TakenResource(World& world, std::optional<T> value) : world_(&world), value_(std::move(value)) {}
  TakenResource(TakenResource&& o) noexcept : world_(o.world_), value_(std::move(o.value_)) { o.value_.reset(); }
  TakenResource& operator=(TakenResource&&) = delete;
  TakenResource(const TakenResource&) = delete;
  ~TakenResource() { restore(); }

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }

  // Puts the value back now. If a new T was inserted meanwhile and is borrowed, the
  // world keeps that one (this runs while unwinding and must not throw).
  void restore() noexcept {
    if (!value_) return;
    try {
      world_->insert_resource<T>(std::move(*value_));
    } catch (...) {
    }
    value_.reset();
  }
  // Keeps the value out for good and hands it over.
  std::optional<T> release() {
    std::optional<T> out = std::move(value_);
    value_.reset();
    return out;
  }

 private:
  World* world_;
  std::optional<T> value_;
};

template <class T>
TakenResource<T> World::take_resource() {
  return TakenResource<T>(*this, remove_resource<T>());
}

}  // namespace zub::ecs
