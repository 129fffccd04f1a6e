#pragma once
// A channel of sample blocks (interleaved stereo f32 at the output rate) from a
// producer thread to the mixer. The receiving side never waits: it tells an empty
// channel apart from one whose sender is gone, and hands out queued blocks first.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zub::audio {

using SampleBlock = std::vector<float>;

namespace detail {
struct ChannelState {
  std::mutex mutex;
  std::condition_variable space;
  std::deque<SampleBlock> queue;
  std::size_t capacity = 0;  // 0: unbounded
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

class SampleSender {
 public:
  SampleSender() = default;
  explicit SampleSender(std::shared_ptr<detail::ChannelState> s) : state_(std::move(s)) {}
  SampleSender(SampleSender&&) noexcept = default;
  SampleSender& operator=(SampleSender&& o) noexcept;
  SampleSender(const SampleSender&) = delete;
  SampleSender& operator=(const SampleSender&) = delete;
  ~SampleSender();

  // Queues a block; on a full bounded channel waits for room. False once the
  // receiver is gone (the block is dropped).
  bool send(SampleBlock block);

 private:
  void hang_up();
  std::shared_ptr<detail::ChannelState> state_;
};

enum class Receive { Block, Empty, Disconnected };

class SampleReceiver {
 public:
  SampleReceiver() = default;
  explicit SampleReceiver(std::shared_ptr<detail::ChannelState> s) : state_(std::move(s)) {}
  SampleReceiver(SampleReceiver&&) noexcept = default;
  SampleReceiver& operator=(SampleReceiver&& o) noexcept;
  SampleReceiver(const SampleReceiver&) = delete;
  SampleReceiver& operator=(const SampleReceiver&) = delete;
  ~SampleReceiver();

  // Never blocks: a channel whose lock is busy counts as empty for this call.
  Receive try_receive(SampleBlock& out);

 private:
  void hang_up();
  std::shared_ptr<detail::ChannelState> state_;
};

// capacity 0 makes the channel unbounded.
std::pair<SampleSender, SampleReceiver> sample_channel(std::size_t capacity);

}  // namespace zub::audio
