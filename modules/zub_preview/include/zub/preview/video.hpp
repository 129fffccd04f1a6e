#pragma once
// Video previews: an outside decoder (FFmpeg or GStreamer) writes JPEG pictures, and
// FFmpeg a second time raw 16-bit stereo PCM, to its standard output; two reader
// threads turn them into RGBA pictures (2-picture channel, for the panel) and sample
// blocks (12-block channel, for the mixer). Dropping the VideoPreview ends it all.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/audio/sample_channel.hpp"
#include "zub/core/channel.hpp"
#include "zub/core/error.hpp"
#include "zub/platform/process.hpp"
#include "zub/resource/resources.hpp"

namespace zub::preview {

inline constexpr std::size_t video_frame_capacity = 2;
inline constexpr std::size_t video_sample_capacity = 12;
// A picture buffer that held this much without an end marker is dropped.
inline constexpr std::size_t jpeg_picture_limit = std::size_t{4} << 20;
inline constexpr std::size_t sample_block_bytes = 4096;

using VideoFrame = resource::ResourceImage;

class VideoPreview {
 public:
  VideoPreview() = default;
  VideoPreview(VideoPreview&&) noexcept = default;
  VideoPreview& operator=(VideoPreview&&) noexcept;
  ~VideoPreview();

  platform::Process video;
  core::Receiver<VideoFrame> frames;
  std::optional<platform::Process> audio;
  std::optional<audio::SampleReceiver> samples;  // taken out by Play for the mixer
  // Reader threads still running; they count themselves down on the way out.
  std::shared_ptr<std::atomic<int>> readers = std::make_shared<std::atomic<int>>(0);

 private:
  void stop();
};

// Splits a byte stream into JPEG pictures at their start (FF D8) and end (FF D9)
// markers, remembering the previous byte across pieces.
class JpegSplitter {
 public:
  // Calls `picture` for every complete picture; false from it stops the feed (false).
  bool feed(std::span<const std::uint8_t> bytes, const std::function<bool(std::vector<std::uint8_t>&)>& picture);

 private:
  std::vector<std::uint8_t> buffer_;
  bool inside_ = false;
  std::uint8_t previous_ = 0;
};

// Frame reader: pictures decoded to RGBA; ones that fail to decode are skipped.
void read_preview_frames(int fd, core::Sender<VideoFrame> frames);
// Audio reader: whole stereo frames of s16le as f32 blocks of at most 2048 samples.
void read_preview_audio(int fd, audio::SampleSender samples);

std::vector<std::string> ffmpeg_video_arguments(const std::filesystem::path& file);
std::vector<std::string> ffmpeg_audio_arguments(const std::filesystem::path& file, std::uint32_t sample_rate);
std::vector<std::string> gstreamer_arguments(std::string_view file_uri);
// "file://" + path (or "file:///" for a path not starting with "/"), "\" as "/",
// and every byte outside A-Z a-z 0-9 - . / : _ ~ as %XX.
std::string gstreamer_file_uri(std::string_view path);

struct VideoStartOptions {
  // The folder holding the editor's executable; none looks it up (/proc/self/exe).
  std::optional<std::filesystem::path> executable_folder;
  // Starts a reader thread; tests make it refuse.
  std::function<Result<void>(std::string, std::function<void()>)> start_thread;
};

Result<platform::Process> ffmpeg_video_args(const std::filesystem::path& program, const std::filesystem::path& file);

// Chooses the decoder (bundled ffmpeg/ffmpeg, then gst-launch-1.0, then ffmpeg on
// PATH), starts it (and the FFmpeg sound process when `with_audio`) and its readers.
Result<VideoPreview> start_video_preview(const std::filesystem::path& file, bool with_audio, std::uint32_t sample_rate,
                                         const VideoStartOptions& options = {});

}  // namespace zub::preview
