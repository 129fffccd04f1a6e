#pragma once
// The service's WebSocket frames followed as their bytes arrive (after the answer to
// the opening handshake), to tell whether a message has begun and not ended: a frame
// cut off mid-way, or a message whose last fragment never comes, would otherwise keep
// the connection's read waiting for good. Control frames between fragments neither
// begin nor end a message; frames are not checked otherwise (the WebSocket stream
// refuses what it refuses).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zub::realtime {

class FrameWatch {
 public:
  using Clock = std::chrono::steady_clock;
  void take(std::string_view bytes, Clock::time_point now);
  // Since when the message now arriving has been unfinished; none between messages.
  std::optional<Clock::time_point> unfinished_since() const { return since_; }

 private:
  void frame_done();
  std::uint8_t header_[14] = {};
  std::size_t have_ = 0;       // header bytes so far
  std::size_t need_ = 2;       // header bytes in all, once the second byte told
  std::uint64_t payload_ = 0;  // payload bytes still to come
  bool in_payload_ = false;
  bool in_message_ = false;    // a data frame without its final bit has come
  std::optional<Clock::time_point> since_;
};

}  // namespace zub::realtime
