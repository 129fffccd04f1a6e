#pragma once
// SparseSet<T>: the storage of one component type. `sparse` maps an entity index to a
// position in the two parallel dense arrays `dense` (entities) and `values`.
// Dense order: new components are appended, replacing keeps the position, removal
// moves the last component into the gap. Whole-storage walks go in this order.
// `changes()` grows with every insert, removal and mutable access (get_mut, the mutable
// values() and each()), so a reader that keeps the count can tell that nothing in the
// storage was touched since; it cannot tell which component was.
// `moves()` grows whenever a dense position stops holding the handle it held (removal,
// a stale handle's slot taken over); appending and replacing in place leave it alone,
// so positions read while it stays the same still hold the same handles.
// Watches (detail::SetWatch) linked to a set hear of every handle that goes or changes
// its dense position there, and of the arrays emptied or replaced as a whole; what
// comes is appended, past the length the watcher saw last.
// A change record (take_changes), kept for one reader once it asks, lists the handles
// whose value may differ since that reader last took it: every one written, inserted
// or removed. Past a bound, or after a write through the whole arrays, it says only
// that anything may differ. A set without a reader pays one test per write.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zub/ecs/entity.hpp"
#include "zub/ecs/growable.hpp"

namespace zub::ecs {

namespace detail {

// One watcher's link in a set's list of watches. `note` hears a handle that went or
// moved, or that a stale one's place was given (after the change), or null for the
// whole set; it may unlink this watch, no other.
struct SetWatch {
  void (*note)(SetWatch&, const Entity*) = nullptr;
  void* owner = nullptr;
  SetWatch* next = nullptr;
  SetWatch** back = nullptr;  // the pointer that points here, null while unlinked

  void link(SetWatch*& head) {
    unlink();
    next = head;
    if (head) head->back = &next;
    head = this;
    back = &head;
  }
  void unlink() {
    if (!back) return;
    *back = next;
    if (next) next->back = back;
    next = nullptr;
    back = nullptr;
  }
};

// What a set noted since its record was last taken (see take_changes): room for a
// bounded number of handles, filled through `at`. Both cursors are null once anything
// may differ. Written without a call or a test beyond the room's end, so that the
// paths it is noted on stay as cheap as they are without it.
struct ChangeLog {
  std::unique_ptr<Entity[]> room;
  std::size_t room_size = 0;
  Entity* at = nullptr;
  Entity* end = nullptr;

  void note(Entity e) {
    if (at != end) *at++ = e;
    else at = end = nullptr;
  }
  void note_whole() { at = end = nullptr; }
  // Starts again with room for a set of `len` values.
  void restart(std::size_t len) {
    const std::size_t want = 64 + len / 8;
    if (want > room_size || want < room_size / 4) {
      room.reset();
      room_size = 0;
      room = std::make_unique_for_overwrite<Entity[]>(want);
      room_size = want;
    }
    at = room.get();
    end = at + room_size;
  }
};

}  // namespace detail

// What take_changes hands back.
struct ChangeRecord {
  // False when no record was kept since the last take (the first take, or the set was
  // replaced by another): then, as with `whole`, anything may differ.
  bool kept = false;
  bool whole = false;
  // The handles whose value may differ, once or more each, in no order; some may no
  // longer hold a value here.
  std::vector<Entity> handles;

  bool complete() const { return kept && !whole; }
};

template <class T>
class SparseSet {
 public:
  // Marks an index that has no component in this storage.
  static constexpr std::uint32_t empty_slot = UINT32_MAX;

  SparseSet() = default;
  // Watches and the change record stay with the set they belong to.
  SparseSet(const SparseSet& o)
      : sparse_(o.sparse_), dense_(o.dense_), values_(o.values_), changes_(o.changes_), moves_(o.moves_) {}
  SparseSet(SparseSet&& o) noexcept { take(o); }
  SparseSet& operator=(const SparseSet& o) {
    if (this != &o) {
      SparseSet copy(o);
      take(copy);
    }
    return *this;
  }
  SparseSet& operator=(SparseSet&& o) noexcept {
    if (this != &o) take(o);
    return *this;
  }
  ~SparseSet() {
    note(nullptr);
    while (watches_) watches_->unlink();
  }

  // The dense position of exactly this handle (index and generation), or empty_slot.
  [[gnu::always_inline]] std::uint32_t position(Entity e) const { return slot(e); }
  // The same, or nothing.
  std::optional<std::uint32_t> dense_index(Entity e) const {
    std::uint32_t p = slot(e);
    if (p == empty_slot) return std::nullopt;
    return p;
  }

  // Stores v for e. Hands back the value e had before; a value left under e's index by
  // an older generation is destroyed and taken over in place.
  std::optional<T> insert(Entity e, T v) {
    if (insert_new(e, v)) return std::nullopt;
    ++changes_;
    const std::uint32_t p = sparse_[e.index];
    if (log_) [[unlikely]] {
      note_apart(e);
      if (dense_[p] != e) note_apart(dense_[p]);
    }
    if (dense_[p] == e) {
      std::optional<T> old(std::move(values_[p]));
      values_[p] = std::move(v);
      return old;
    }
    ++moves_;
    const Entity old = dense_[p];
    dense_[p] = e;
    values_[p] = std::move(v);
    if (watches_) [[unlikely]] {
      note(&old);
      note(&e);
    }
    return std::nullopt;
  }

  // The common case of insert, on its own so that it hands back nothing in memory:
  // appends v (moved from) for e when e's index has no component here and answers
  // true; otherwise changes nothing and answers false.
  bool insert_new(Entity e, T& v) {
    if (e.index < sparse_.size()) {
      if (sparse_[e.index] != empty_slot) return false;
      sparse_[e.index] = std::uint32_t(dense_.size());
    } else {
      // Slots up to e's index are empty; e's own is written once, with its position.
      if (e.index > sparse_.size()) sparse_.resize(e.index, empty_slot);
      sparse_.push_back(std::uint32_t(dense_.size()));
    }
    ++changes_;
    dense_.push_back(e);
    values_.push_back(std::move(v));
    if (log_) [[unlikely]]
      note_apart(e);
    return true;
  }

  // Stores make(i) for each handles[i], as inserting them in turn would. When none of
  // their indices has a component here and none comes twice, the values are appended
  // together, made where they lie: run(n, part) must call part(from, to) for ranges
  // covering [0, n) once each, in any order or side by side (make(i) must bear that).
  // Otherwise they are inserted one by one. Answers whether they were appended
  // together, handles[i] then at dense position i of the length before. make must not
  // throw; if it does, none appended together is kept.
  template <class Make, class Run>
  bool insert_many(std::span<const Entity> handles, Make&& make, Run&& run) {
    const std::size_t n = handles.size(), base = dense_.size();
    if (!fresh_slots(handles)) {
      for (std::size_t i = 0; i < n; ++i) insert(handles[i], make(i));
      return false;
    }
    dense_.append(handles.data(), n);
    try {
      if constexpr (requires { values_.extend(n); }) {
        T* at = values_.extend(n);
        run(n, [&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) ::new (static_cast<void*>(at + i)) T(make(i));
        });
      } else {
        values_.resize(base + n);
        run(n, [&](std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) values_[base + i] = make(i);
        });
      }
    } catch (...) {
      for (Entity e : handles) sparse_[e.index] = empty_slot;
      dense_.truncate(base);
      if constexpr (requires { values_.truncate(base); }) values_.truncate(base);
      else values_.resize(base);
      throw;
    }
    changes_ += n;
    if (log_) [[unlikely]]
      for (Entity e : handles) log_->note(e);
    return true;
  }
  template <class Make>
  bool insert_many(std::span<const Entity> handles, Make&& make) {
    return insert_many(handles, make, [](std::size_t n, auto&& part) { part(std::size_t{0}, n); });
  }

  // Makes room for `more` components beyond the current ones, so a batch of inserts
  // moves the arrays at most once. Growth stays geometric: many small reserves cost no
  // more than the inserts alone.
  void reserve(std::size_t more) {
    grow(dense_, dense_.size() + more);
    grow(values_, values_.size() + more);
    grow(sparse_, sparse_.size() + more);
  }

  // Moves every component of `from`, a storage of another world in which entity index
  // i stands for handles[i] here, to this storage, leaving `from` empty. The result is
  // that of inserting them one by one in from's dense order. Into an empty storage
  // without room reserved for them all the arrays themselves change hands, so nothing
  // is copied or touched twice; reserved room is for several storages appended in turn.
  void append_from(SparseSet& from, std::span<const Entity> handles) {
    const std::size_t n = from.dense_.size();
    const bool take_arrays = dense_.empty() && values_.capacity() < n;
    if (!take_arrays) reserve(n);
    bool all_new = true;
    std::size_t reach = sparse_.size();
    for (Entity& e : from.dense_) {
      e = handles[e.index];
      if (e.index < sparse_.size() && sparse_[e.index] != empty_slot) all_new = false;
      reach = std::max<std::size_t>(reach, std::size_t(e.index) + 1);
    }
    if (!all_new) {
      for (std::size_t p = 0; p < n; ++p) insert(from.dense_[p], std::move(from.values_[p]));
      from.clear_arrays();
      return;
    }
    // No handle has a component here: the arrays are appended whole, as inserting
    // each would append it.
    const std::size_t base = dense_.size();
    sparse_.resize(reach, empty_slot);
    for (std::size_t p = 0; p < n; ++p) sparse_[from.dense_[p].index] = std::uint32_t(base + p);
    if (take_arrays) {
      dense_ = std::move(from.dense_);
      values_ = std::move(from.values_);
    } else {
      append_whole(dense_, from.dense_);
      append_whole(values_, from.values_);
    }
    changes_ += n;
    note(nullptr);
    from.clear_arrays();
    if (log_) log_->note_whole();
  }

  // Appending several storages of other worlds in turn (a null one counts as empty), as append_from of each would,
  // with the moving done side by side: make_room_for takes the handles (handles[k]
  // standing for from[k]'s entity indices, as in append_from) and readies every array,
  // answering where each storage's values start. It answers nothing, and changes
  // nothing, when a handle already has a component here or comes twice; then append each
  // with append_from. move_in(from[k], handles[k], start) may then run for different k
  // at once; nothing else may touch this set until they are done.
  std::optional<std::vector<std::size_t>> make_room_for(std::span<SparseSet* const> from,
                                                        std::span<const std::span<const Entity>> handles) {
    const std::size_t base = dense_.size();
    std::vector<std::size_t> starts;
    starts.reserve(from.size());
    std::size_t total = 0, reach = sparse_.size();
    for (std::size_t k = 0; k < from.size(); ++k) {
      starts.push_back(base + total);
      if (!from[k]) continue;
      total += from[k]->dense_.size();
      for (Entity e : from[k]->dense_) reach = std::max<std::size_t>(reach, std::size_t(handles[k][e.index].index) + 1);
    }
    auto each = [&](auto&& take) {
      for (std::size_t k = 0; k < from.size(); ++k) {
        if (!from[k]) continue;
        for (Entity e : from[k]->dense_)
          if (!take(handles[k][e.index].index)) return;
      }
    };
    if (!claim_slots(reach, each)) return std::nullopt;
    dense_.resize(base + total, Entity{});
    if constexpr (requires { values_.resize(base + total); }) values_.resize(base + total);
    else values_.resize(base + total, T{});
    changes_ += total;
    note(nullptr);
    if (log_) log_->note_whole();
    return starts;
  }
  // The value array's room past its values (after reserve), as bytes not yet written.
  std::span<std::byte> value_room() {
    return {reinterpret_cast<std::byte*>(values_.data() + values_.size()), (values_.capacity() - values_.size()) * sizeof(T)};
  }
  void move_in(SparseSet& from, std::span<const Entity> handles, std::size_t start) {
    for (std::size_t p = 0; p < from.dense_.size(); ++p) {
      dense_[start + p] = handles[from.dense_[p].index];
      values_[start + p] = std::move(from.values_[p]);
    }
    from.clear_arrays();
  }

  // Removes e's value by moving the last one into its place.
  std::optional<T> remove(Entity e) {
    std::uint32_t p = slot(e);
    if (p == empty_slot) return std::nullopt;
    ++changes_;
    ++moves_;
    std::size_t last = dense_.size() - 1;
    if (p != last) {
      std::swap(dense_[p], dense_[last]);
      std::swap(values_[p], values_[last]);
    }
    std::optional<T> out(std::move(values_[last]));
    dense_.pop_back();
    values_.pop_back();
    // Moved entity first, then e: removing the last element leaves e's slot empty.
    if (p != last) sparse_[dense_[p].index] = p;
    sparse_[e.index] = empty_slot;
    if (log_) [[unlikely]]
      note_apart(e);
    if (watches_) [[unlikely]] {
      note(&e);
      if (p != last) note(&dense_[p]);
    }
    return out;
  }

  // Removes every value when `live(handle)` holds for each of them, as that many
  // calls of remove would (the same counts); otherwise changes nothing and answers false.
  template <class Live>
  bool remove_all_if(Live&& live) {
    for (Entity e : dense_)
      if (!live(e)) return false;
    for (Entity e : dense_) sparse_[e.index] = empty_slot;
    changes_ += dense_.size();
    moves_ += dense_.size();
    values_.clear();
    dense_.clear();
    note(nullptr);
    if (log_) log_->note_whole();
    return true;
  }

  const T* get(Entity e) const {
    std::uint32_t p = slot(e);
    return p == empty_slot ? nullptr : &values_[p];
  }
  T* get_mut(Entity e) {
    std::uint32_t p = slot(e);
    if (p == empty_slot) return nullptr;
    ++changes_;
    if (log_) [[unlikely]]
      log_->note(dense_[p]);
    return &values_[p];
  }
  bool contains(Entity e) const { return slot(e) != empty_slot; }
  std::size_t len() const { return dense_.size(); }
  bool empty() const { return dense_.empty(); }

  // Read the arrays; change values in place through values(), the set of entities only
  // through insert and remove.
  std::span<const std::uint32_t> sparse() const { return sparse_; }
  std::span<const Entity> dense() const { return dense_; }
  std::span<const T> values() const { return values_; }
  std::span<T> values() {
    ++changes_;
    if (log_) [[unlikely]]
      log_->note_whole();
    return values_;
  }
  std::uint64_t changes() const { return changes_; }
  std::uint64_t moves() const { return moves_; }
  // Links w (see above); it stays linked until it unlinks or the set ends.
  void watch(detail::SetWatch& w) const { w.link(watches_); }
  // The change record since the last take, which starts a new one. The record is its
  // one reader's, so taking it needs no exclusive borrow; two readers would each see
  // only part of the changes.
  ChangeRecord take_changes() const {
    ChangeRecord out;
    if (!log_) {
      log_ = std::make_unique<detail::ChangeLog>();
    } else {
      out.kept = true;
      out.whole = log_->at == nullptr;
      if (!out.whole) out.handles.assign(log_->room.get(), log_->at);
    }
    // Until there is room again, anything may differ.
    log_->note_whole();
    log_->restart(dense_.size());
    return out;
  }
  // The value at dense position p (below len()); the mutable one counts as a change,
  // as get_mut does.
  const T& value_at(std::uint32_t p) const { return values_[p]; }
  T& value_mut_at(std::uint32_t p) {
    ++changes_;
    if (log_) [[unlikely]]
      log_->note(dense_[p]);
    return values_[p];
  }

  // Calls f(entity, value) for every component in dense order.
  template <class F>
  void each(F&& f) const {
    for (std::size_t i = 0; i < dense_.size(); ++i) f(dense_[i], values_[i]);
  }
  template <class F>
  void each(F&& f) {
    ++changes_;
    if (log_) [[unlikely]]
      log_->note_whole();
    for (std::size_t i = 0; i < dense_.size(); ++i) f(dense_[i], values_[i]);
  }

 private:
  template <class A>
  static void grow(A& v, std::size_t want) {
    if (want > v.capacity()) v.reserve(std::max(want, v.capacity() * 2));
  }

  template <class A>
  static void append_whole(A& to, A& from) {
    if constexpr (requires { to.append(from.data(), from.size()); })
      to.append(from.data(), from.size());
    else
      to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }

  // For insert_many: when no handle's index has a component and none comes twice, gives
  // each its position past the current ones, with room for them in the arrays;
  // otherwise changes nothing but the room and answers false.
  bool fresh_slots(std::span<const Entity> handles) {
    const std::size_t n = handles.size(), base = dense_.size();
    std::size_t reach = sparse_.size();
    for (Entity e : handles) reach = std::max<std::size_t>(reach, std::size_t(e.index) + 1);
    grow(dense_, base + n);
    grow(values_, base + n);
    return claim_slots(reach, [&](auto&& take) {
      for (Entity e : handles)
        if (!take(e.index)) return;
    });
  }

  // Gives each index that each(take) offers, in turn, the next position past the
  // current ones (take answers whether to go on), when none has a component here and
  // none comes twice; on a clash it takes back the positions written and answers
  // false. reach is one past the largest index offered.
  template <class Each>
  bool claim_slots(std::size_t reach, Each&& each) {
    if (reach > sparse_.size()) sparse_.resize(reach, empty_slot);
    const auto base = std::uint32_t(dense_.size());
    std::uint32_t at = base;
    bool clash = false;
    each([&](std::uint32_t index) {
      std::uint32_t& slot = sparse_[index];
      if (slot != empty_slot) {
        clash = true;
        return false;
      }
      slot = at++;
      return true;
    });
    if (!clash) return true;
    each([&](std::uint32_t index) {
      if (at == base) return false;
      sparse_[index] = empty_slot;
      --at;
      return true;
    });
    return false;
  }

  void clear_arrays() {
    sparse_ = {};
    dense_ = {};
    values_ = {};
    note(nullptr);
    if (log_) log_->note_whole();
  }
  // Takes o's arrays and counts; o is left empty.
  void take(SparseSet& o) noexcept {
    sparse_ = std::move(o.sparse_);
    dense_ = std::move(o.dense_);
    values_ = std::move(o.values_);
    changes_ = o.changes_;
    moves_ = o.moves_;
    o.sparse_ = {};
    o.dense_ = {};
    o.values_ = {};
    note(nullptr);
    o.note(nullptr);
    if (log_) log_->note_whole();
    if (o.log_) o.log_->note_whole();
  }
  // Out of line and apart, so that a write's own path only tests for a record.
  // Out of line where the arrays change anyway, so that those paths stay as they were;
  // a write of one value notes inline, where a call would cost more than the test.
  [[gnu::cold, gnu::noinline]] void note_apart(Entity e) const { log_->note(e); }
  void note(const Entity* e) const {
    for (detail::SetWatch* w = watches_; w;) {
      detail::SetWatch* next = w->next;
      w->note(*w, e);
      w = next;
    }
  }

  [[gnu::always_inline]] std::uint32_t slot(Entity e) const {
    if (e.index >= sparse_.size()) return empty_slot;
    std::uint32_t p = sparse_[e.index];
    if (p == empty_slot || dense_[p] != e) return empty_slot;
    return p;
  }

  Growable<std::uint32_t> sparse_;
  Growable<Entity> dense_;
  Growable<T> values_;
  std::uint64_t changes_ = 0;
  std::uint64_t moves_ = 0;
  mutable detail::SetWatch* watches_ = nullptr;
  mutable std::unique_ptr<detail::ChangeLog> log_;
};

}  // namespace zub::ecs
