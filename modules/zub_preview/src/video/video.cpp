// Video previews through an outside decoder: the choice of decoder, its argument
// lists, the JPEG splitter, the PCM blocks and the stop order.

#include "zub/preview/video.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/resource/image_decode.hpp"

namespace zub::preview {
namespace {

namespace fs = std::filesystem;

// Counts a reader thread from its start until it leaves.
struct ReaderCount {
  // Shared with the preview, so the counter outlives a preview that is destroyed while a reader
  // still runs.
  std::shared_ptr<std::atomic<int>> count;
  ~ReaderCount() {
    if (count) count->fetch_sub(1);
  }
};

// Standard output is the one stream kept: the pipe from which a reader thread takes its pictures
// or samples.
Result<platform::Process> start_decoder(const fs::path& program, std::vector<std::string> args) {
  platform::Command command{.program = program, .args = std::move(args)};
  command.in = platform::Stdio::null;
  command.out = platform::Stdio::pipe;
  command.err = platform::Stdio::null;  // the decoder's own messages never reach the editor
  return platform::spawn(command);
}

// Follows Linux's link to the running binary. With nullopt start_video_preview passes over the
// bundled decoder and tries the installed ones.
std::optional<fs::path> executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

VideoPreview& VideoPreview::operator=(VideoPreview&& other) noexcept {
  if (this != &other) {
    // The old decoders are stopped while this object still holds their handles; the moves below
    // would overwrite them. The test for self-assignment keeps a preview from stopping itself
    // here.
    stop();
    video = std::move(other.video);
    frames = std::move(other.frames);
    audio = std::move(other.audio);
    samples = std::move(other.samples);
    readers = std::move(other.readers);
  }
  return *this;
}

VideoPreview::~VideoPreview() { stop(); }

// Does not wait for the reader threads: each holds its own duplicate of the pipe and leaves in its
// own time, which the shared reader count shows.
void VideoPreview::stop() {
  // Killing the decoders closes their pipes, so the readers see the end of their
  // streams; one blocked on a full channel leaves once its receiver is gone.
  if (video.valid()) (void)video.kill();
  if (audio && audio->valid()) (void)audio->kill();
  frames.reset();
  samples.reset();
  audio.reset();
}

// Cuts a byte stream into JPEG pictures at the start marker FF D8 and the end marker FF D9. The
// state stays in members between calls, so a picture may span several pieces and one piece may
// hold several pictures. Returns false as soon as the callback refuses a picture, leaving the rest
// of the piece unread.
bool JpegSplitter::feed(std::span<const std::uint8_t> bytes,
                        const std::function<bool(std::vector<std::uint8_t>&)>& picture) {
  for (std::uint8_t b : bytes) {
    // Kept across calls so that a split marker is still seen: FF as the last byte of one piece and
    // D8 as the first of the next open a picture.
    const std::uint8_t before = previous_;
    previous_ = b;
    if (!inside_) {
      if (before == 0xFF && b == 0xD8) {
        inside_ = true;
        buffer_.clear();
        // The FF went by while no picture was open, so both marker bytes are put in here.
        buffer_.push_back(0xFF);
        buffer_.push_back(0xD8);
      }
      continue;
    }
    const bool ends = before == 0xFF && b == 0xD9;
    // The byte that completes an end marker is let past the limit, so a delivered picture has at
    // most jpeg_picture_limit + 1 bytes.
    if (!ends && buffer_.size() >= jpeg_picture_limit) {
      // Too large to be one of our pictures: look for the next start marker.
      buffer_.clear();
      inside_ = false;
      continue;
    }
    buffer_.push_back(b);
    if (ends) {
      inside_ = false;
      bool more = picture(buffer_);
      // The callback gets the vector by mutable reference and may have taken its contents;
      // clearing gives the next picture an empty buffer either way.
      buffer_.clear();
      if (!more) return false;
    }
  }
  return true;
}

// Runs on a reader thread and owns fd, which it closes on the way out. It ends at the end of the
// stream, on a read error, or when a frame can no longer be sent.
void read_preview_frames(int fd, core::Sender<VideoFrame> frames) {
  JpegSplitter splitter;
  std::vector<std::uint8_t> piece(8192);
  auto deliver = [&](std::vector<std::uint8_t>& jpeg) {
    auto image = resource::decode_image(jpeg, "video frame");
    if (!image) return true;  // a picture that fails to decode is skipped
    return frames.send(std::move(*image));
  };
  while (true) {
    ssize_t n = ::read(fd, piece.data(), piece.size());
    // A signal that interrupts the read is no end of the stream, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!splitter.feed({piece.data(), std::size_t(n)}, deliver)) break;
  }
  ::close(fd);
}

// Turns interleaved 16-bit stereo into float blocks, and owns and closes fd as read_preview_frames
// does.
void read_preview_audio(int fd, audio::SampleSender samples) {
  std::uint8_t buffer[sample_block_bytes];
  // Bytes of an unfinished stereo frame at the front of the buffer, zero to three when a read
  // begins; the read appends to them.
  std::size_t held = 0;
  while (true) {
    ssize_t n = ::read(fd, buffer + held, sizeof buffer - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    held += std::size_t(n);
    // A stereo frame is four bytes. With 10 bytes held, whole is 8: a block of 4 samples goes out
    // and the 2 bytes left over move to the front, so left and right never change places.
    const std::size_t whole = held / 4 * 4;
    if (whole >= 4) {
      audio::SampleBlock block(whole / 2);
      for (std::size_t i = 0; i < block.size(); ++i) {
        // The low byte comes first, and the cast restores the sign: bytes 00 80 give -32768 and so
        // -1.0, while FF 7F gives just under 1.0.
        auto value = static_cast<std::int16_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        block[i] = float(value) / 32768.0f;
      }
      if (!samples.send(std::move(block))) break;
      std::copy(buffer + whole, buffer + held, buffer);
      held -= whole;
    }
  }
  ::close(fd);
}

// Here -re makes ffmpeg read at the file's own rate, so the reader needs no clock, and the
// whitelist keeps a playlist from opening network streams. Pictures are fitted and centred in
// 640x360: a 640x480 source shrinks to 480x360 with 80 columns of padding on each side.
std::vector<std::string> ffmpeg_video_arguments(const fs::path& file) {
  return {"-nostdin", "-loglevel", "error", "-re", "-protocol_whitelist", "file,pipe", "-i", file.string(),
          "-map", "0:v:0", "-an", "-vf",
          "scale=640:360:force_original_aspect_ratio=decrease,pad=640:360:(ow-iw)/2:(oh-ih)/2,fps=24", "-f",
          "image2pipe", "-c:v", "mjpeg", "pipe:1"};
}

// The two channels and s16le are the layout read_preview_audio takes apart, so the two must change
// together.
std::vector<std::string> ffmpeg_audio_arguments(const fs::path& file, std::uint32_t sample_rate) {
  return {"-nostdin", "-loglevel", "error", "-re", "-protocol_whitelist", "file,pipe", "-i", file.string(),
          "-map", "0:a:0", "-vn", "-ac", "2", "-ar", std::to_string(sample_rate), "-c:a", "pcm_s16le", "-f",
          "s16le", "pipe:1"};
}

// With -q gst-launch keeps its status lines off standard output, which carries the JPEGs here;
// sync=true paces them by the pipeline's clock, as -re does for ffmpeg.
std::vector<std::string> gstreamer_arguments(std::string_view file_uri) {
  return {"-q", "playbin", fmt::format("uri={}", file_uri),
          "video-sink=videoconvert ! videoscale add-borders=true ! "
          "video/x-raw,width=640,height=360,pixel-aspect-ratio=1/1 ! jpegenc ! fdsink fd=1 sync=true"};
}

// Percent-encodes byte by byte: a space becomes %20, a percent sign %25, and é, two bytes in
// UTF-8, becomes %C3%A9.
std::string gstreamer_file_uri(std::string_view path) {
  std::string out = path.starts_with('/') ? "file://" : "file:///";
  for (char raw : path) {
    // Unsigned, because a plain char may be negative above 0x7F and would then not format as two
    // hex digits.
    auto c = static_cast<unsigned char>(raw == '\\' ? '/' : raw);
    bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '/' || c == ':' || c == '_' || c == '~';
    if (safe) out += char(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

Result<platform::Process> ffmpeg_video_args(const fs::path& program, const fs::path& file) {
  return start_decoder(program, ffmpeg_video_arguments(file));
}

// Picks the decoder in a fixed order: the FFmpeg beside the executable, then GStreamer, then an
// FFmpeg found by name. A bundled FFmpeg that exists but does not start is an error, with no fall
// back to the others.
Result<VideoPreview> start_video_preview(const fs::path& file, bool with_audio, std::uint32_t sample_rate,
                                         const VideoStartOptions& options) {
  VideoPreview preview;
  std::optional<fs::path> ffmpeg;
  std::optional<fs::path> folder = options.executable_folder ? options.executable_folder : executable_folder();
  std::error_code ec;
  if (folder && fs::is_regular_file(*folder / "ffmpeg" / "ffmpeg", ec)) {
    fs::path bundled = *folder / "ffmpeg" / "ffmpeg";
    auto started = ffmpeg_video_args(bundled, file);
    if (!started) return std::unexpected(started.error().context("Starting bundled FFmpeg"));
    preview.video = std::move(*started);
    ffmpeg = bundled;
  } else {
    std::string text = file.string();
    bool started_gst = false;
    // A file name that is not UTF-8 goes straight to FFmpeg, which gets the path's bytes
    // unchanged.
    if (is_valid_utf8(text)) {
      auto gst = start_decoder("gst-launch-1.0", gstreamer_arguments(gstreamer_file_uri(text)));
      // Only a failure to start leads on to FFmpeg; a pipeline that starts and fails later simply
      // ends its stream.
      if (gst) {
        preview.video = std::move(*gst);
        started_gst = true;
      }
    }
    if (!started_gst) {
      auto started = ffmpeg_video_args("ffmpeg", file);
      if (!started)
        return std::unexpected(started.error().context("Video previews require GStreamer or FFmpeg for unpackaged builds"));
      preview.video = std::move(*started);
      ffmpeg = fs::path("ffmpeg");
    }
  }
  // The variable stays empty when GStreamer was chosen, so a second process for the sound is
  // started only beside FFmpeg.
  if (ffmpeg && with_audio) {
    auto started = start_decoder(*ffmpeg, ffmpeg_audio_arguments(file, sample_rate));
    if (started) preview.audio = std::move(*started);  // else the picture plays without sound
  }

  auto start_thread = options.start_thread ? options.start_thread : core::spawn_named_thread;
  // Each reader owns a duplicate of its pipe, so the decoder's Process can go first.
  auto start_reader = [&](int pipe_fd, std::function<void(int)> body) -> Result<void> {
    // Close-on-exec keeps the duplicate out of programs started later; an inherited read end would
    // hold the pipe open after the reader has closed its own.
    int fd = ::fcntl(pipe_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return fail("{}", std::generic_category().message(errno));
    // Counted before the thread exists, so the count is never too low. It is taken back exactly
    // once: by ReaderCount in the thread, or below when no thread started.
    preview.readers->fetch_add(1);
    auto count = preview.readers;
    auto shared_body = std::make_shared<std::function<void(int)>>(std::move(body));
    auto started = start_thread("zub-video-reader", [fd, count, shared_body] {
      // Lives until the body has returned and closed fd, and only then takes the reader off the
      // count.
      ReaderCount leaving{count};
      (*shared_body)(fd);
    });
    if (!started) {
      ::close(fd);
      preview.readers->fetch_sub(1);
    }
    return started;
  };
  if (preview.audio) {
    auto [tx, rx] = audio::sample_channel(video_sample_capacity);
    // The shared pointer keeps the lambda copyable, as std::function demands, without asking that
    // of the sender; the reader moves the sender out when it runs.
    auto sender = std::make_shared<audio::SampleSender>(std::move(tx));
    preview.samples = std::move(rx);
    auto started = start_reader(preview.audio->stdout_fd(), [sender](int fd) { read_preview_audio(fd, std::move(*sender)); });
    // Nothing stays half started: the decoders are killed and waited for on the way out.
    if (!started) return std::unexpected(started.error());
  }
  auto [tx, rx] = core::make_channel<VideoFrame>(video_frame_capacity);
  auto sender = std::make_shared<core::Sender<VideoFrame>>(std::move(tx));
  // The receiver is in place before the reader starts, so an early return destroys it along with
  // the preview.
  preview.frames = std::move(rx);
  auto started = start_reader(preview.video.stdout_fd(), [sender](int fd) { read_preview_frames(fd, std::move(*sender)); });
  if (!started) return std::unexpected(started.error());
  return preview;
}

}  // namespace zub::preview
