#include "zub/audio/decode.hpp"

#include <sndfile.h>

#include "ffmpeg.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zub::audio {
namespace {

constexpr std::uint64_t kFrameBytes = sizeof(StereoFrame);
constexpr sf_count_t kReadFrames = 4096;
// Only containers that carry AAC; no playlist or concatenating reader that opens other files.
constexpr const char* kFfmpegFormats = "mov,mp4,m4a,3gp,3g2,mj2,aac";

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::int64_t pos = 0;
};

// Collects frames under the size limit. The frames held never take more than the
// limit, not even while they move to a larger reservation (the old one is still held
// then): a sound whose length is unstated, or stated too short, that outgrows what can
// be moved within the limit is only counted from there on, and decoded once more into
// one reservation of the counted size. So memory stays within the limit whatever the
// file states, at the cost of a second decode for long sounds of unknown length.
class FrameSink {
 public:
  // `exact`: the count a counting pass found, reserved at once.
  FrameSink(std::uint64_t limit, std::stop_token stop, std::optional<std::uint64_t> exact = {})
      : limit_(limit), max_frames_(limit / kFrameBytes), exact_(exact), stop_(std::move(stop)) {}

  // The length the file declares. One beyond the limit is refused before anything is
  // decoded (a long sound would otherwise be decoded up to the limit first); below it,
  // it is only a promise (a cut file keeps its old one, padding or tags may follow the
  // sound) that sizes the first reservation, and the frames that arrive are what counts.
  Result<void> declared(std::uint64_t frames) {
    if (frames > max_frames_) return too_large();
    promise_ = frames;
    return {};
  }

  // A length only guessed (from the bit rate and the file's size, which padding and
  // tags swell): it sizes the first reservation but refuses nothing.
  void estimated(std::uint64_t frames) { promise_ = std::min(frames, max_frames_); }

  // Before the first frame: the reservation the promise or the counted length asks for.
  Result<void> start() {
    if (exact_) return reserve(std::min(*exact_, max_frames_));
    if (promise_) return reserve(std::min<std::uint64_t>(*promise_, std::min<std::uint64_t>(max_frames_, 1u << 20)));
    return {};
  }

  // `samples` holds whole groups of `channels` interleaved samples.
  Result<void> append(const float* samples, std::size_t count, std::size_t channels) {
    if (stop_.stop_requested()) return fail("decoding was stopped");
    if (!started_) {
      started_ = true;
      if (auto r = start(); !r) return r;
    }
    const std::size_t frames = count / channels;
    const std::uint64_t needed = count_ + frames;
    if (needed > max_frames_) return too_large();
    count_ = needed;
    if (counting_) return {};
    if (needed > sound.frames.capacity()) {
      if (auto r = grow(needed); !r) return r;
      if (counting_) return {};
    }
    for (std::size_t f = 0; f < frames; ++f) {
      const float* g = samples + f * channels;
      sound.frames.push_back({g[0], channels >= 2 ? g[1] : g[0]});
    }
    return {};
  }

  // The frames were only counted from some point on: decode again with this exact count.
  std::optional<std::uint64_t> recount() const {
    if (!counting_) return std::nullopt;
    return count_;
  }

  Sound sound;

 private:
  Result<void> reserve(std::uint64_t frames) {
    try {
      sound.frames.reserve(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
      return fail("not enough memory for {} decoded frames", frames);
    }
    return {};
  }

  // Doubling, or straight to the promise while the sound keeps within it; the old frames
  // and the new reservation together stay within the limit.
  Result<void> grow(std::uint64_t needed) {
    const std::uint64_t held = std::min<std::uint64_t>(sound.frames.capacity(), max_frames_);
    const std::uint64_t wanted = promise_ && needed <= *promise_ ? *promise_ : std::max(needed, held * 2);
    const std::uint64_t target = std::min(wanted, max_frames_ - held);
    if (target >= needed) return reserve(target);
    std::vector<StereoFrame>().swap(sound.frames);
    counting_ = true;
    return {};
  }

  Result<void> too_large() const { return std::unexpected(Error(decoded_size_refusal(limit_))); }
  std::uint64_t limit_;
  std::uint64_t max_frames_;
  std::optional<std::uint64_t> exact_;
  std::optional<std::uint64_t> promise_;
  std::uint64_t count_ = 0;
  bool started_ = false;
  bool counting_ = false;
  std::stop_token stop_;
};

// What one decoder made of the data.
struct Outcome {
  std::optional<Result<Sound>> result;  // none: the decoder did not open the data, or `recount`
  std::optional<std::uint64_t> recount;  // the frames counted, for a second pass
  std::string open_error;
  bool unrecognised = false;
};

void finish(FrameSink& sink, Outcome& out) {
  if ((out.recount = sink.recount())) return;
  if (sink.sound.frames.empty()) out.result = fail("the sound file is empty");
  else out.result.emplace(std::move(sink.sound));
}

// ---- libsndfile

sf_count_t sf_len(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t sf_seek(sf_count_t offset, int whence, void* user) {
  auto& m = *static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(m.bytes.size());
  sf_count_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? size : 0;
  sf_count_t to = base + offset;
  if (to < 0) return -1;
  m.pos = to;  // past the end reads nothing
  return to;
}

sf_count_t sf_read(void* ptr, sf_count_t count, void* user) {
  auto& m = *static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(m.bytes.size());
  if (count <= 0 || m.pos >= size) return 0;
  sf_count_t n = std::min(count, size - m.pos);
  std::memcpy(ptr, m.bytes.data() + m.pos, static_cast<std::size_t>(n));
  m.pos += n;
  return n;
}

sf_count_t sf_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t sf_tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

// libsndfile 1.2 spins for ever on a LIST chunk of a WAV file whose sub-chunk runs
// past the LIST's end. LIST chunks hold only text about the sound, so such a chunk
// reaches libsndfile marked as filler ("JUNK"), in a copy; none when nothing is broken.
std::optional<std::vector<std::uint8_t>> without_broken_lists(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  auto is = [&](std::size_t at, const char* id) { return at + 4 <= n && std::memcmp(bytes.data() + at, id, 4) == 0; };
  if (!(is(0, "RIFF") || is(0, "RIFX")) || !is(8, "WAVE")) return std::nullopt;
  const bool big = is(0, "RIFX");
  auto size_at = [&](std::size_t at) {
    const std::uint8_t* b = bytes.data() + at;
    return big ? std::uint64_t(b[0]) << 24 | std::uint64_t(b[1]) << 16 | std::uint64_t(b[2]) << 8 | b[3]
               : std::uint64_t(b[3]) << 24 | std::uint64_t(b[2]) << 16 | std::uint64_t(b[1]) << 8 | b[0];
  };
  std::vector<std::size_t> broken;
  for (std::uint64_t at = 12; at + 8 <= n;) {
    const std::uint64_t size = size_at(static_cast<std::size_t>(at + 4));
    const std::uint64_t end = at + 8 + size;
    if (is(static_cast<std::size_t>(at), "LIST")) {
      const std::uint64_t list_end = std::min<std::uint64_t>(end, n);
      for (std::uint64_t sub = at + 12; sub + 8 <= list_end;) {
        const std::uint64_t sub_size = size_at(static_cast<std::size_t>(sub + 4));
        if (sub + 8 + sub_size > list_end) {
          broken.push_back(static_cast<std::size_t>(at));
          break;
        }
        sub += 8 + sub_size + (sub_size & 1);
      }
    }
    at = end + (size & 1);
  }
  if (broken.empty()) return std::nullopt;
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  for (std::size_t at : broken) std::memcpy(copy.data() + at, "JUNK", 4);
  return copy;
}

// ---- FLAC frame numbers

// A FLAC stream may leave its length unstated (total samples 0, as a writer that cannot
// seek back does), but every frame header numbers the frame or its first sample, so the
// length is where the last frame ends. A match inside the coded sound can claim any
// number, so the last frame is taken only when the header before it, also checked by
// its CRC, is numbered just before it. Only the last few MiB are searched: a frame is
// never larger than about 2 MiB.
struct FlacFrame {
  bool variable = false;     // numbered by first sample, not by frame
  std::uint64_t number = 0;  // frame or first sample
  std::uint32_t block = 0;   // samples per channel
};

std::uint8_t crc8(const std::uint8_t* p, std::size_t n) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

std::optional<FlacFrame> flac_frame_at(std::span<const std::uint8_t> b, std::size_t at) {
  auto byte = [&](std::size_t i) -> int { return at + i < b.size() ? b[at + i] : -1; };
  if (byte(0) != 0xFF || (byte(1) & 0xFE) != 0xF8 || byte(3) < 0) return std::nullopt;
  const int block_code = byte(2) >> 4, rate_code = byte(2) & 15, channels = byte(3) >> 4, size_code = (byte(3) >> 1) & 7;
  if (block_code == 0 || rate_code == 15 || channels > 10 || size_code == 3 || (byte(3) & 1)) return std::nullopt;
  FlacFrame f;
  f.variable = byte(1) & 1;
  std::size_t i = 4;
  // The number in UTF-8's form, up to seven bytes: the lead's ones count the bytes.
  const int lead = byte(i++);
  if (lead < 0 || (lead >= 0x80 && lead < 0xC0) || lead == 0xFF) return std::nullopt;
  int extra = 0;
  if (lead >= 0xC0)
    while (extra < 6 && (lead & (0x40 >> extra))) ++extra;
  f.number = static_cast<std::uint64_t>(lead & (0x7F >> (extra ? extra + 1 : 0)));
  for (int k = 0; k < extra; ++k) {
    int c = byte(i++);
    if (c < 0 || (c & 0xC0) != 0x80) return std::nullopt;
    f.number = f.number << 6 | static_cast<std::uint64_t>(c & 0x3F);
  }
  if (block_code == 6 || block_code == 7) {
    int hi = byte(i++);
    int lo = block_code == 7 ? byte(i++) : 0;
    if (hi < 0 || lo < 0) return std::nullopt;
    f.block = static_cast<std::uint32_t>(block_code == 7 ? (hi << 8 | lo) : hi) + 1;
  } else if (block_code == 1) {
    f.block = 192;
  } else if (block_code <= 5) {
    f.block = 576u << (block_code - 2);
  } else {
    f.block = 256u << (block_code - 8);
  }
  if (rate_code >= 12) i += rate_code == 12 ? 1 : 2;
  if (byte(i) < 0 || crc8(b.data() + at, i) != b[at + i]) return std::nullopt;
  return f;
}

std::optional<std::uint64_t> flac_length_from_frames(std::span<const std::uint8_t> b) {
  if (b.size() < 42 || std::memcmp(b.data(), "fLaC", 4) != 0) return std::nullopt;
  // The metadata blocks: STREAMINFO first, then others until the one marked last.
  std::size_t at = 4;
  std::uint32_t fixed_block = 0;
  for (bool last = false; !last;) {
    if (at + 4 > b.size()) return std::nullopt;
    last = b[at] & 0x80;
    const std::size_t length = std::size_t(b[at + 1]) << 16 | std::size_t(b[at + 2]) << 8 | b[at + 3];
    if ((b[at] & 0x7F) == 0) {
      if (length < 34 || at + 4 + 34 > b.size()) return std::nullopt;
      const std::uint8_t* info = b.data() + at + 4;
      const std::uint64_t total = std::uint64_t(info[13] & 15) << 32 | std::uint64_t(info[14]) << 24 |
                                  std::uint64_t(info[15]) << 16 | std::uint64_t(info[16]) << 8 | info[17];
      if (total != 0) return std::nullopt;  // stated: libsndfile reads it
      fixed_block = std::uint32_t(info[2]) << 8 | info[3];
    }
    at += 4 + length;
  }
  const std::size_t first = at;
  constexpr std::size_t window = std::size_t{5} << 20;
  const std::size_t floor = b.size() > first + window ? b.size() - window : first;
  std::optional<std::pair<std::size_t, FlacFrame>> later;
  for (std::size_t p = b.size() - 1; p-- > floor;) {
    if (b[p] != 0xFF) continue;
    std::optional<FlacFrame> f = flac_frame_at(b, p);
    if (!f) continue;
    if (later) {
      const FlacFrame& l = later->second;
      const bool follows = l.variable == f->variable &&
                           (f->variable ? f->number + f->block == l.number : f->number + 1 == l.number);
      if (follows) {
        const std::uint64_t start = l.variable ? l.number : l.number * fixed_block;
        return start + l.block;
      }
      // Only the very last frame tells the length; a header that does not follow it was a
      // match in the coded sound, and so may the first one have been.
    }
    later = {p, *f};
  }
  return std::nullopt;
}

// Whether an MPEG audio stream states its length: an encoder's Xing, Info or VBRI
// header in its first frame. Without one the decoder's length is a guess from the bit
// rate and the size of the file, padding and tags included.
bool mpeg_length_stated(std::span<const std::uint8_t> b) {
  std::size_t at = 0;
  if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
    at = 10 + (std::size_t(b[6] & 0x7F) << 21 | std::size_t(b[7] & 0x7F) << 14 | std::size_t(b[8] & 0x7F) << 7 |
               std::size_t(b[9] & 0x7F));
  // The first frame header: eleven set bits.
  const std::size_t search_end = std::min(b.size(), at + (std::size_t{64} << 10));
  while (at + 1 < search_end && !(b[at] == 0xFF && (b[at + 1] & 0xE0) == 0xE0)) ++at;
  if (at + 1 >= search_end) return false;
  // The tag follows the side information (at most 32 bytes), or 32 bytes in for VBRI.
  const std::size_t end = std::min(b.size(), at + 4 + 40);
  for (std::size_t p = at + 4; p + 4 <= end; ++p)
    for (const char* tag : {"Xing", "Info", "VBRI"})
      if (std::memcmp(b.data() + p, tag, 4) == 0) return true;
  return false;
}

// An ADTS stream (raw AAC) states no length at all, but each frame's header gives its
// size and its blocks of 1024 samples: walking the headers counts the samples without
// decoding any. Bytes that are no header end the walk, so what it gives is never more
// than the stream holds (a stream with SBR even holds twice as many).
std::optional<std::uint64_t> adts_length_from_frames(std::span<const std::uint8_t> b) {
  std::size_t at = 0;
  // An ID3v2 tag in front: ten bytes, then a size in four 7-bit groups.
  if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0)
    at = 10 + (std::size_t(b[6] & 0x7F) << 21 | std::size_t(b[7] & 0x7F) << 14 | std::size_t(b[8] & 0x7F) << 7 |
               std::size_t(b[9] & 0x7F));
  std::uint64_t samples = 0;
  while (at + 7 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xF6) == 0xF0) {
    const std::size_t length = std::size_t(b[at + 3] & 0x03) << 11 | std::size_t(b[at + 4]) << 3 | b[at + 5] >> 5;
    if (length < 7) break;
    samples += 1024 * std::uint64_t((b[at + 6] & 0x03) + 1);
    at += length;
  }
  if (samples == 0) return std::nullopt;
  return samples;
}

Outcome decode_with_sndfile(std::span<const std::uint8_t> bytes, std::uint64_t limit, const std::stop_token& stop,
                            std::optional<std::uint64_t> exact) {
  Outcome out;
  std::optional<std::vector<std::uint8_t>> mended;
  try {
    mended = without_broken_lists(bytes);
  } catch (const std::bad_alloc&) {
    out.result = fail("not enough memory for a copy of the {}-byte sound file", bytes.size());
    return out;
  }
  MemoryFile mem{mended ? std::span<const std::uint8_t>(*mended) : bytes, 0};
  SF_VIRTUAL_IO io{sf_len, sf_seek, sf_read, sf_write, sf_tell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &mem);
  if (!file) {
    out.unrecognised = sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT;
    out.open_error = sf_strerror(nullptr);
    return out;
  }
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{file};

  const auto channels = static_cast<std::size_t>(std::max(info.channels, 1));
  FrameSink sink(limit, stop, exact);
  // A length libsndfile does not know reads as its largest count.
  std::optional<std::uint64_t> declared;
  if (info.frames > 0 && info.frames < SF_COUNT_MAX / 2) declared = static_cast<std::uint64_t>(info.frames);
  else declared = flac_length_from_frames(mem.bytes);
  if (declared && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mpeg_length_stated(mem.bytes)) {
    sink.estimated(*declared);
  } else if (declared) {
    if (auto r = sink.declared(*declared); !r) {
      out.result = std::unexpected(r.error());
      return out;
    }
  }
  std::vector<float> block(channels * static_cast<std::size_t>(kReadFrames));
  for (;;) {
    sf_count_t got = sf_readf_float(file, block.data(), kReadFrames);
    if (got <= 0) break;
    if (auto r = sink.append(block.data(), static_cast<std::size_t>(got) * channels, channels); !r) {
      out.result = std::unexpected(r.error());
      return out;
    }
  }
  if (int err = sf_error(file); err != SF_ERR_NO_ERROR) {
    out.result = std::unexpected(Error("decoding the sound file", Error(sf_strerror(file))));
    return out;
  }
  sink.sound.sample_rate = static_cast<std::uint32_t>(std::max(info.samplerate, 0));
  finish(sink, out);
  return out;
}

// ---- FFmpeg

std::string av_text(const Ffmpeg& ff, int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff.av_strerror(code, buf, sizeof buf);
  return buf;
}

int av_read(void* user, std::uint8_t* buf, int size) {
  auto& m = *static_cast<MemoryFile*>(user);
  const auto total = static_cast<std::int64_t>(m.bytes.size());
  if (m.pos >= total) return AVERROR_EOF;
  auto n = static_cast<int>(std::min<std::int64_t>(size, total - m.pos));
  std::memcpy(buf, m.bytes.data() + m.pos, static_cast<std::size_t>(n));
  m.pos += n;
  return n;
}

std::int64_t av_seek(void* user, std::int64_t offset, int whence) {
  auto& m = *static_cast<MemoryFile*>(user);
  const auto total = static_cast<std::int64_t>(m.bytes.size());
  if (whence & AVSEEK_SIZE) return total;
  whence &= ~AVSEEK_FORCE;
  std::int64_t base = whence == SEEK_CUR ? m.pos : whence == SEEK_END ? total : 0;
  std::int64_t to = base + offset;
  if (to < 0) return AVERROR(EINVAL);
  m.pos = to;
  return to;
}

// The demuxer asks to open further files only for external references; none are allowed.
int refuse_io(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct AvState {
  const Ffmpeg& ff;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* swr = nullptr;
  ~AvState() {
    ff.swr_free(&swr);
    ff.av_frame_free(&frame);
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&codec);
    ff.avformat_close_input(&format);
    if (io) ff.av_freep(&io->buffer);
    ff.avio_context_free(&io);
  }
};

// Converts one decoded block to interleaved f32 and keeps its first two channels.
class BlockConverter {
 public:
  explicit BlockConverter(const Ffmpeg& ff) : ff_(ff) {}
  Result<void> add(AvState& av, const AVFrame& frame, FrameSink& sink) {
    const int channels = std::max(frame.ch_layout.nb_channels, 1);
    if (frame.nb_samples <= 0) return {};
    if (!av.swr || frame.format != format_ || frame.sample_rate != rate_ ||
        ff_.av_channel_layout_compare(&frame.ch_layout, &layout_) != 0) {
      ff_.swr_free(&av.swr);
      ff_.av_channel_layout_uninit(&layout_);
      AVChannelLayout layout{};
      if (frame.ch_layout.nb_channels > 0) ff_.av_channel_layout_copy(&layout, &frame.ch_layout);
      else ff_.av_channel_layout_default(&layout, 1);
      int r = ff_.swr_alloc_set_opts2(&av.swr, &layout, AV_SAMPLE_FMT_FLT, frame.sample_rate, &layout,
                                  static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
      if (r >= 0) r = ff_.swr_init(av.swr);
      ff_.av_channel_layout_copy(&layout_, &layout);
      ff_.av_channel_layout_uninit(&layout);
      if (r < 0) return std::unexpected(Error("decoding the sound file", Error(av_text(ff_, r))));
      format_ = frame.format;
      rate_ = frame.sample_rate;
    }
    buffer_.resize(static_cast<std::size_t>(frame.nb_samples) * static_cast<std::size_t>(channels));
    auto* out = reinterpret_cast<std::uint8_t*>(buffer_.data());
    int got = ff_.swr_convert(av.swr, &out, frame.nb_samples, const_cast<const std::uint8_t**>(frame.extended_data),
                          frame.nb_samples);
    if (got < 0) return std::unexpected(Error("decoding the sound file", Error(av_text(ff_, got))));
    if (auto r = sink.append(buffer_.data(), static_cast<std::size_t>(got) * channels, channels); !r) return r;
    sink.sound.sample_rate = static_cast<std::uint32_t>(std::max(frame.sample_rate, 0));
    return {};
  }
  ~BlockConverter() { ff_.av_channel_layout_uninit(&layout_); }

 private:
  const Ffmpeg& ff_;
  std::vector<float> buffer_;  // reused for every block, grows only
  int format_ = -1;
  int rate_ = -1;
  AVChannelLayout layout_{};
};

// Takes every frame the decoder has ready. Damaged data skips what it spoiled.
Result<void> drain(AvState& av, BlockConverter& conv, FrameSink& sink) {
  const Ffmpeg& ff = av.ff;
  for (;;) {
    int r = ff.avcodec_receive_frame(av.codec, av.frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
    if (r == AVERROR_INVALIDDATA) continue;
    if (r < 0) return std::unexpected(Error("decoding the sound file", Error(av_text(ff, r))));
    Result<void> added = conv.add(av, *av.frame, sink);
    ff.av_frame_unref(av.frame);
    if (!added) return added;
  }
}

Outcome decode_with_ffmpeg(std::span<const std::uint8_t> bytes, std::string_view extension, std::uint64_t limit,
                           const std::stop_token& stop, std::optional<std::uint64_t> exact) {
  Outcome out;
  Result<const Ffmpeg*> loaded = ffmpeg();
  if (!loaded) {
    out.open_error = loaded.error().message();
    return out;
  }
  const Ffmpeg& ff = **loaded;
  MemoryFile mem{bytes, 0};
  AvState av{ff};
  constexpr int kIoBuffer = 1 << 14;
  auto* buffer = static_cast<std::uint8_t*>(ff.av_malloc(kIoBuffer));
  if (!buffer) {
    out.open_error = av_text(ff, AVERROR(ENOMEM));
    return out;
  }
  av.io = ff.avio_alloc_context(buffer, kIoBuffer, 0, &mem, av_read, nullptr, av_seek);
  if (!av.io) {
    ff.av_free(buffer);
    out.open_error = av_text(ff, AVERROR(ENOMEM));
    return out;
  }
  av.format = ff.avformat_alloc_context();
  if (!av.format) {
    out.open_error = av_text(ff, AVERROR(ENOMEM));
    return out;
  }
  av.format->pb = av.io;
  av.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  av.format->format_whitelist = ff.av_strdup(kFfmpegFormats);
  av.format->io_open = refuse_io;

  // The name only carries the extension hint for recognising the format.
  std::string name = "sound";
  if (!extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      }))
    name += "." + std::string(extension);
  if (int r = ff.avformat_open_input(&av.format, name.c_str(), nullptr, nullptr); r < 0) {
    out.open_error = av_text(ff, r);  // the context is freed by the failed open
    return out;
  }
  if (int r = ff.avformat_find_stream_info(av.format, nullptr); r < 0) {
    out.result = std::unexpected(Error("unsupported or damaged sound file", Error(av_text(ff, r))));
    return out;
  }

  int track = -1;
  for (unsigned i = 0; i < av.format->nb_streams; ++i) {
    const AVCodecParameters* p = av.format->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id != AV_CODEC_ID_NONE) {
      track = static_cast<int>(i);
      break;
    }
  }
  if (track < 0) {
    out.result = fail("the file has no audio");
    return out;
  }
  const AVCodecParameters* params = av.format->streams[track]->codecpar;
  const AVCodec* decoder = ff.avcodec_find_decoder(params->codec_id);
  if (!decoder) {
    out.result = std::unexpected(
        Error("unsupported audio codec", Error(fmt::format("no decoder for {}", ff.avcodec_get_name(params->codec_id)))));
    return out;
  }
  av.codec = ff.avcodec_alloc_context3(decoder);
  int r = av.codec ? ff.avcodec_parameters_to_context(av.codec, params) : AVERROR(ENOMEM);
  if (r >= 0) r = ff.avcodec_open2(av.codec, decoder, nullptr);
  if (r < 0) {
    out.result = std::unexpected(Error("unsupported audio codec", Error(av_text(ff, r))));
    return out;
  }
  av.packet = ff.av_packet_alloc();
  av.frame = ff.av_frame_alloc();
  if (!av.packet || !av.frame) {
    out.result = std::unexpected(Error("decoding the sound file", Error(av_text(ff, AVERROR(ENOMEM)))));
    return out;
  }

  FrameSink sink(limit, stop, exact);
  // The track's declared length, when the container states it (a length guessed from
  // the bit rate is no statement).
  const AVStream* stream = av.format->streams[track];
  std::optional<std::uint64_t> declared;
  if (stream->duration > 0 && params->sample_rate > 0 &&
      av.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
    const std::int64_t frames = ff.av_rescale_q(stream->duration, stream->time_base, AVRational{1, params->sample_rate});
    if (frames > 0) declared = static_cast<std::uint64_t>(frames);
  } else if (std::string_view(av.format->iformat->name) == "aac") {
    declared = adts_length_from_frames(bytes);
  }
  if (declared) {
    if (auto d = sink.declared(*declared); !d) {
      out.result = std::unexpected(d.error());
      return out;
    }
  }
  BlockConverter conv(ff);
  for (;;) {
    r = ff.av_read_frame(av.format, av.packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      out.result = std::unexpected(Error("reading the sound file", Error(av_text(ff, r))));
      return out;
    }
    if (av.packet->stream_index != track) {
      ff.av_packet_unref(av.packet);
      continue;
    }
    r = ff.avcodec_send_packet(av.codec, av.packet);
    if (r == AVERROR(EAGAIN)) {  // output waits first
      if (auto d = drain(av, conv, sink); !d) {
        out.result = std::unexpected(d.error());
        return out;
      }
      r = ff.avcodec_send_packet(av.codec, av.packet);
    }
    ff.av_packet_unref(av.packet);
    if (r == AVERROR_INVALIDDATA) continue;  // a damaged packet is left out
    if (r < 0) {
      out.result = std::unexpected(Error("decoding the sound file", Error(av_text(ff, r))));
      return out;
    }
    if (auto d = drain(av, conv, sink); !d) {
      out.result = std::unexpected(d.error());
      return out;
    }
  }
  ff.avcodec_send_packet(av.codec, nullptr);
  if (auto d = drain(av, conv, sink); !d) {
    out.result = std::unexpected(d.error());
    return out;
  }
  finish(sink, out);
  return out;
}

}  // namespace

std::string decoded_size_refusal(std::uint64_t limit) {
  return fmt::format("the decoded sound is larger than the limit of {} bytes", limit);
}

Result<Sound> decode_sound_file(std::span<const std::uint8_t> bytes, std::string_view extension,
                                std::uint64_t max_decoded_bytes, std::stop_token stop) {
  // A decoder that could only count the frames decodes once more, into their exact room.
  auto twice = [&](auto decode) {
    Outcome out = decode(std::nullopt);
    if (out.recount) out = decode(out.recount);
    if (out.recount)
      out.result = std::unexpected(
          Error("decoding the sound file", Error("the sound decoded to another length the second time")));
    return out;
  };
  Outcome s = twice([&](std::optional<std::uint64_t> exact) {
    return decode_with_sndfile(bytes, max_decoded_bytes, stop, exact);
  });
  if (s.result) return std::move(*s.result);
  Outcome f = twice([&](std::optional<std::uint64_t> exact) {
    return decode_with_ffmpeg(bytes, extension, max_decoded_bytes, stop, exact);
  });
  if (f.result) return std::move(*f.result);
  // libsndfile's words are the more telling when it knew the format but not the data.
  return std::unexpected(
      Error("unsupported or damaged sound file", Error(s.unrecognised ? f.open_error : s.open_error)));
}

}  // namespace zub::audio
