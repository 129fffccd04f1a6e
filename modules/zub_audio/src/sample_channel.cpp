/*
 * Passes sample blocks between threads through a queue that both ends share. A sender waits while
 * the queue is full, whereas try_receive never waits. Hanging up clears that end's alive flag
 * under the mutex, which is how the other end learns of it.
 */
#include "zub/audio/sample_channel.hpp"

namespace zub::audio {

SampleSender& SampleSender::operator=(SampleSender&& o) noexcept {
  if (this != &o) {
    hang_up();
    state_ = std::move(o.state_);
  }
  return *this;
}

SampleSender::~SampleSender() { hang_up(); }

void SampleSender::hang_up() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  state_.reset();
}

bool SampleSender::send(SampleBlock block) {
  if (!state_) return false;
  std::unique_lock lock(state_->mutex);
  // Capacity 0 means no limit. Testing receiver_alive here lets a blocked sender give up once the
  // receiver is gone.
  state_->space.wait(lock, [&] {
    return !state_->receiver_alive || state_->capacity == 0 || state_->queue.size() < state_->capacity;
  });
  if (!state_->receiver_alive) return false;
  state_->queue.push_back(std::move(block));
  return true;
}

SampleReceiver& SampleReceiver::operator=(SampleReceiver&& o) noexcept {
  if (this != &o) {
    hang_up();
    state_ = std::move(o.state_);
  }
  return *this;
}

SampleReceiver::~SampleReceiver() { hang_up(); }

void SampleReceiver::hang_up() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  state_->space.notify_all();
  state_.reset();
}

Receive SampleReceiver::try_receive(SampleBlock& out) {
  if (!state_) return Receive::Disconnected;
  // The device thread must not wait on a producer that holds the lock.
  std::unique_lock lock(state_->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return Receive::Empty;
  if (!state_->queue.empty()) {
    out = std::move(state_->queue.front());
    state_->queue.pop_front();
    // Unlocked first so the woken sender does not run straight into a held mutex.
    lock.unlock();
    state_->space.notify_one();
    return Receive::Block;
  }
  // Reached only with an empty queue, so blocks sent before a hang-up are still delivered.
  return state_->sender_alive ? Receive::Empty : Receive::Disconnected;
}

std::pair<SampleSender, SampleReceiver> sample_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState>();
  state->capacity = capacity;
  return {SampleSender(state), SampleReceiver(state)};
}

}  // namespace zub::audio
