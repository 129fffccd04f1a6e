/*
 * Decodes requested sounds one at a time on a worker thread that the first request starts.
 * Requests pass through queue_ to work, which leaves results in done_ for take to collect; mutex_
 * guards this shared state but is released during a decode.
 */
#include "zub/audio/sound_decoder.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "zub/audio/audio.hpp"
#include "zub/audio/decode.hpp"

namespace zub::audio {

DecodedSound decode_requested_sound(const SoundRequest& request, std::uint64_t held_bytes, std::stop_token stop) {
  DecodedSound out{request.path, request.file, nullptr, 0};
  out.sound = [&]() -> Result<SharedSound> {
    Result<resource::Bytes> bytes = resource::read_resource_bytes(request.files, request.path);
    if (!bytes) return std::unexpected(bytes.error());
    // The sound may take what the budget has left, so decoding stops as soon as it passes that.
    const std::uint64_t left = request.budget > held_bytes ? request.budget - held_bytes : 0;
    // With a budget of 2400 bytes, 2000 held and a limit of 1000 per sound, this sound may take
    // 400.
    const std::uint64_t limit = std::min(request.max_decoded_bytes, left);
    Result<Sound> sound = decode_sound_file(*bytes, sound_format_hint(request.path), limit, std::move(stop));
    if (!sound) {
      // When the budget set the limit, a size refusal is reworded to name the budget; other errors
      // pass through.
      if (limit < request.max_decoded_bytes && sound.error().message() == decoded_size_refusal(limit))
        return fail("the game's sounds would take more than the sound memory budget of {} bytes", request.budget);
      return std::unexpected(sound.error());
    }
    out.bytes = sound->frames.size() * sizeof(StereoFrame);
    return std::make_shared<const Sound>(std::move(*sound));
  }();
  return out;
}

void SoundDecoder::request(SoundRequest request) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(request));
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token stop) { work(std::move(stop)); });
  changed_.notify_all();
}

std::vector<DecodedSound> SoundDecoder::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

void SoundDecoder::wait() {
  std::unique_lock lock(mutex_);
  // An empty queue isn't enough, as the last request leaves it before its decode ends.
  changed_.wait(lock, [&] { return queue_.empty() && !decoding_; });
}

void SoundDecoder::work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!changed_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
    SoundRequest next = std::move(queue_.front());
    queue_.pop_front();
    decoding_ = true;
    // Only this thread adds to the total, so the copy stays right while the lock is released.
    const std::uint64_t held = held_bytes_;
    lock.unlock();
    DecodedSound decoded = decode_requested_sound(next, held, stop);
    lock.lock();
    decoding_ = false;
    // A failed decode has 0 bytes and uses none of the budget.
    held_bytes_ += decoded.bytes;
    done_.push_back(std::move(decoded));
    changed_.notify_all();
  }
}

}  // namespace zub::audio
