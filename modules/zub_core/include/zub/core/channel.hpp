#pragma once
// A multi-producer FIFO channel between the UI thread and a worker. The receiver
// sees "closed" once every sender is gone and the queue is empty; a sender sees it
// once the receiver is gone. Bounded channels make send wait for room.
//
//   auto [tx, rx] = make_channel<Result<std::string>>();
//   std::thread([tx = std::move(tx)]() mutable { tx.send(work()); }).detach();
//   while (auto r = rx.try_recv()) ...

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zub::core {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  std::optional<std::size_t> capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

enum class RecvStatus { value, empty, closed };

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Sender(const Sender& o) : state_(o.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& o) noexcept = default;
  Sender& operator=(Sender o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False, and the value dropped, when the receiver is gone.
  bool send(T value) {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] {
      return !state_->receiver_alive || !state_->capacity || state_->queue.size() < *state_->capacity;
    });
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    state_->changed.notify_all();
    return true;
  }
  bool connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }
  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
      state_->changed.notify_all();
    }
    state_.reset();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Receiver() { reset(); }

  // Never waits.
  RecvStatus try_recv(std::optional<T>& out) {
    if (!state_) return RecvStatus::closed;
    std::lock_guard lock(state_->mutex);
    return take(out);
  }
  std::optional<T> try_recv() {
    std::optional<T> out;
    try_recv(out);
    return out;
  }
  // Waits for a value; none once the channel is closed and empty.
  std::optional<T> recv() {
    std::optional<T> out;
    if (!state_) return out;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    take(out);
    return out;
  }
  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->queue.clear();
      state_->changed.notify_all();
    }
    state_.reset();
  }

 private:
  RecvStatus take(std::optional<T>& out) {
    if (!state_->queue.empty()) {
      out.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
      state_->changed.notify_all();
      return RecvStatus::value;
    }
    return state_->senders == 0 ? RecvStatus::closed : RecvStatus::empty;
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<std::size_t> capacity = std::nullopt) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zub::core
