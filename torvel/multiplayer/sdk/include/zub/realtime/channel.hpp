#pragma once
// A bounded first-in first-out queue between two threads; both ends only ever try.
// Each side drops its end when it is done, after which the other side's tries fail.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace zub::realtime {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : capacity_(capacity) {}

  // False when full or when the receiving side has gone.
  bool try_send(T value) {
    std::lock_guard lock(mutex_);
    if (receiver_gone_ || items_.size() >= capacity_) return false;
    items_.push_back(std::move(value));
    return true;
  }
  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    items_.clear();
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
  }
  bool sender_gone() const {
    std::lock_guard lock(mutex_);
    return sender_gone_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
  std::size_t capacity_;
  bool receiver_gone_ = false;
  bool sender_gone_ = false;
};

}  // namespace zub::realtime
