/*
 * Times unfinished WebSocket messages as raw bytes arrive in chunks of any size. take() gathers a
 * header byte by byte, then skips the payload by count alone, and frame_done() decides whether a
 * message is still open. since_ keeps the arrival time of the first byte of the open frame or
 * message and is empty between messages.
 */
#include "zub/realtime/frame_watch.hpp"

#include <algorithm>

namespace zub::realtime {

void FrameWatch::take(std::string_view bytes, Clock::time_point now) {
  while (!bytes.empty()) {
    if (!since_) since_ = now;  // the first byte of a frame outside a message
    if (in_payload_) {
      const std::uint64_t k = std::min<std::uint64_t>(payload_, bytes.size());
      payload_ -= k;
      bytes.remove_prefix(std::size_t(k));
      if (payload_ == 0) frame_done();
      continue;
    }
    header_[have_++] = std::uint8_t(bytes.front());
    bytes.remove_prefix(1);
    if (have_ == 2) {
      const std::uint8_t len = header_[1] & 0x7F;
      // Length code 126 without a mask needs 2 + 2 = 4 bytes; code 127 with a mask needs 2 + 8 + 4
      // = 14.
      need_ = 2 + (len == 126 ? 2 : len == 127 ? 8 : 0) + ((header_[1] & 0x80) ? 4 : 0);
    }
    if (have_ < 2 || have_ < need_) continue;
    const std::uint8_t len = header_[1] & 0x7F;
    payload_ = len;
    if (len >= 126) {
      payload_ = 0;
      for (std::size_t i = 2; i < (len == 126 ? 4u : 10u); ++i) payload_ = payload_ << 8 | header_[i];
    }
    have_ = 0;
    need_ = 2;
    in_payload_ = true;
    if (payload_ == 0) frame_done();
  }
}

void FrameWatch::frame_done() {
  in_payload_ = false;
  const std::uint8_t opcode = header_[0] & 0x0F;
  const bool final = header_[0] & 0x80;
  if (opcode < 8) in_message_ = !final;  // data and continuation frames; control frames leave it
  if (!in_message_) since_.reset();
}

}  // namespace zub::realtime
