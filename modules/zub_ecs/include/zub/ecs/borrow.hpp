#pragma once
// BorrowCell: a value with a run-time borrow state (free, shared by n guards, or
// exclusive). SharedGuard / ExclusiveGuard give read / read-write access to the value
// or to one element of it and give the borrow back when they end. A conflicting
// request is a programming error (FatalError). This catches re-entrant misuse within
// the world's one thread; it is not thread synchronisation.

#include <cstdint>
#include <string_view>
#include <utility>

#include "zub/ecs/fatal.hpp"
#include "zub/ecs/type_info.hpp"

namespace zub::ecs {

// 0 free, n > 0 shared by n guards, -1 exclusive.
using BorrowState = std::int32_t;

namespace detail {

[[noreturn]] void borrow_conflict(std::string_view what, bool held_exclusively);

inline void acquire_shared(BorrowState& s, std::string_view what) {
  if (s < 0) borrow_conflict(what, true);
  ++s;
}
inline void acquire_exclusive(BorrowState& s, std::string_view what) {
  if (s != 0) borrow_conflict(what, s < 0);
  s = -1;
}
// Fails like acquire_exclusive but takes nothing: for changes that need the value unborrowed.
inline void require_unborrowed(BorrowState s, std::string_view what) {
  if (s != 0) borrow_conflict(what, s < 0);
}

}  // namespace detail

// Read access; an empty guard (no value) converts to false.
template <class T>
class SharedGuard {
 public:
  SharedGuard() = default;
  // Adopts a shared borrow the caller has already taken on `state`.
  SharedGuard(const T* value, BorrowState* state) : value_(value), state_(state) {}
  SharedGuard(SharedGuard&& o) noexcept : value_(std::exchange(o.value_, nullptr)), state_(std::exchange(o.state_, nullptr)) {}
  SharedGuard& operator=(SharedGuard&& o) noexcept {
    if (this != &o) {
      release();
      value_ = std::exchange(o.value_, nullptr);
      state_ = std::exchange(o.state_, nullptr);
    }
    return *this;
  }
  SharedGuard(const SharedGuard&) = delete;
  SharedGuard& operator=(const SharedGuard&) = delete;
  ~SharedGuard() { release(); }

  explicit operator bool() const { return value_ != nullptr; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T* get() const { return value_; }

  // Ends the borrow now; the guard is empty afterwards.
  void release() {
    if (state_) --*state_;
    state_ = nullptr;
    value_ = nullptr;
  }

 private:
  const T* value_ = nullptr;
  BorrowState* state_ = nullptr;
};

// Read-write access; an empty guard (no value) converts to false.
template <class T>
class ExclusiveGuard {
 public:
  ExclusiveGuard() = default;
  // Adopts an exclusive borrow the caller has already taken on `state`.
  ExclusiveGuard(T* value, BorrowState* state) : value_(value), state_(state) {}
  ExclusiveGuard(ExclusiveGuard&& o) noexcept : value_(std::exchange(o.value_, nullptr)), state_(std::exchange(o.state_, nullptr)) {}
  ExclusiveGuard& operator=(ExclusiveGuard&& o) noexcept {
    if (this != &o) {
      release();
      value_ = std::exchange(o.value_, nullptr);
      state_ = std::exchange(o.state_, nullptr);
    }
    return *this;
  }
  ExclusiveGuard(const ExclusiveGuard&) = delete;
  ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;
  ~ExclusiveGuard() { release(); }

  explicit operator bool() const { return value_ != nullptr; }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }
  T* get() const { return value_; }

  void release() {
    if (state_) *state_ = 0;
    state_ = nullptr;
    value_ = nullptr;
  }

 private:
  T* value_ = nullptr;
  BorrowState* state_ = nullptr;
};

template <class T>
class BorrowCell {
 public:
  template <class... A>
  explicit BorrowCell(std::in_place_t, A&&... args) : value_(std::forward<A>(args)...) {}
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  // `what` names the value in a conflict message.
  SharedGuard<T> borrow(std::string_view what = type_name<T>()) const {
    detail::acquire_shared(state_, what);
    return SharedGuard<T>(&value_, &state_);
  }
  ExclusiveGuard<T> borrow_mut(std::string_view what = type_name<T>()) {
    detail::acquire_exclusive(state_, what);
    return ExclusiveGuard<T>(&value_, &state_);
  }

  bool is_borrowed() const { return state_ != 0; }
  bool is_borrowed_exclusively() const { return state_ < 0; }
  BorrowState& state() const { return state_; }

  // The value without a borrow: for the owner, who knows no guard is alive.
  T& value_unchecked() { return value_; }
  const T& value_unchecked() const { return value_; }

 private:
  T value_;
  mutable BorrowState state_ = 0;
};

}  // namespace zub::ecs
