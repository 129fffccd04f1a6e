// Sound file decoding: each format to its frame count and channel use, and the refusals.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "audio_fixture.hpp"
#include "ffmpeg.hpp"
#include "zub/audio/decode.hpp"

namespace zub::audio::test {
namespace {

// A 0.1 s 440 Hz tone on the left, silence on the right.
const std::string kStereo =
    "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.1 -f lavfi -i anullsrc=r=44100:cl=mono "
    "-filter_complex '[0][1]amerge=inputs=2[a]' -map '[a]' -t 0.1";
const std::string kMono = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.1";
// Six channels: the tone on 0, 2 and 3, silence on 1, so a mixed-in surround channel shows on the right.
const std::string kSix =
    "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.1 -af 'pan=5.1|c0=c0|c2=c0|c3=c0'";

enum class Sides { LeftOnly, Equal };

float peak(const Sound& s, int side) {
  float p = 0;
  for (const StereoFrame& f : s.frames) p = std::max(p, std::fabs(f[side]));
  return p;
}

class DecodeFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir = new TempDir(); }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static fs::path make(const std::string& name, const std::string& input, const std::string& codec) {
    fs::path out = *dir / name;
    if (!fs::exists(out)) {
      EXPECT_TRUE(ffmpeg(input + " " + codec + " " + quoted(out))) << name;
    }
    return out;
  }
  static inline TempDir* dir = nullptr;
};

TEST_F(DecodeFixtures, EachFormat) {
  struct Row {
    const char* file;
    const std::string& input;
    const char* codec;
    std::size_t frames;
    std::uint32_t rate;
    Sides sides;
  };
  const Row rows[] = {
      {"pcm16.wav", kStereo, "-c:a pcm_s16le", 4410, 44100, Sides::LeftOnly},
      {"u8.wav", kMono, "-c:a pcm_u8", 4410, 44100, Sides::Equal},
      // ADPCM decodes whole blocks: 3 blocks of 2036 and of 2041 frames.
      {"ms.wav", kMono, "-c:a adpcm_ms", 6108, 44100, Sides::Equal},
      {"ima.wav", kMono, "-c:a adpcm_ima_wav", 6123, 44100, Sides::Equal},
      {"tone.flac", kStereo, "-c:a flac", 4410, 44100, Sides::LeftOnly},
      {"six.flac", kSix, "-c:a flac", 4800, 48000, Sides::LeftOnly},
      {"tone.ogg", kStereo, "-c:a libvorbis", 4410, 44100, Sides::LeftOnly},
      // Ogg Vorbis under a .wav name: the content decides.
      {"vorbis.wav", kStereo, "-c:a libvorbis -f ogg", 4410, 44100, Sides::LeftOnly},
      // The encoder's header gives the exact length; without it, whole MPEG frames.
      {"tone.mp3", kStereo, "-c:a libmp3lame", 4410, 44100, Sides::LeftOnly},
      {"bare.mp3", kStereo, "-c:a libmp3lame -id3v2_version 0 -write_xing 0", 5760, 44100, Sides::LeftOnly},
      // AAC keeps the encoder's delay: whole 1024-frame blocks.
      {"tone.m4a", kStereo, "-c:a aac", 5120, 44100, Sides::LeftOnly},
      {"tone.aac", kStereo, "-c:a aac -f adts", 6144, 44100, Sides::LeftOnly},
  };
  for (const Row& r : rows) {
    fs::path file = make(r.file, r.input, r.codec);
    std::string name = r.file;
    Result<Sound> s = decode_sound_file(read_bytes(file), name.substr(name.rfind('.') + 1));
    ASSERT_TRUE(s) << r.file << ": " << s.error().chain();
    EXPECT_EQ(s->frames.size(), r.frames) << r.file;
    EXPECT_EQ(s->sample_rate, r.rate) << r.file;
    EXPECT_GT(peak(*s, 0), 0.1f) << r.file;
    if (r.sides == Sides::LeftOnly) {
      EXPECT_LT(peak(*s, 1), 0.01f) << r.file;
    } else {
      for (const StereoFrame& f : s->frames) ASSERT_EQ(f[0], f[1]) << r.file;
    }
  }
}

TEST_F(DecodeFixtures, PcmSamplesInOrderAtFullScale) {
  fs::path file = *dir / "ramp.wav";
  write_wav16(file, 22050, 2, 100, [](std::uint32_t f, std::uint16_t c) { return (c ? -1.0f : 1.0f) * f / 128.0f; });
  Result<Sound> s = decode_sound_file(read_bytes(file), "wav");
  ASSERT_TRUE(s) << s.error().chain();
  ASSERT_EQ(s->frames.size(), 100u);
  EXPECT_EQ(s->sample_rate, 22050u);
  for (std::uint32_t f = 0; f < 100; ++f) {
    const float expected = std::lround(f / 128.0f * 32767.0f) / 32768.0f;
    EXPECT_FLOAT_EQ(s->frames[f][0], expected) << f;
    EXPECT_FLOAT_EQ(s->frames[f][1], -expected) << f;
  }
}

TEST_F(DecodeFixtures, Refusals) {
  write_bytes(*dir / "text.wav", "this is a text file, not a sound\n");
  write_wav16(*dir / "nodata.wav", 44100, 2, 0, [](std::uint32_t, std::uint16_t) { return 0.0f; });
  fs::path video = make("video.mp4", "-f lavfi -i color=c=red:s=16x16:d=0.2", "-c:v mpeg4");
  fs::path wav = make("pcm16.wav", kStereo, "-c:a pcm_s16le");
  fs::path m4a = make("tone.m4a", kStereo, "-c:a aac");
  struct Row {
    fs::path file;
    std::uint64_t limit;
    const char* message;
  };
  const Row rows[] = {
      {*dir / "text.wav", kDefaultMaxDecodedBytes, "unsupported or damaged sound file"},
      {video, kDefaultMaxDecodedBytes, "the file has no audio"},
      {*dir / "nodata.wav", kDefaultMaxDecodedBytes, "the sound file is empty"},
      // 4410 frames take 35280 bytes; both decoders refuse a sound past the limit.
      {wav, 35279, "the decoded sound is larger than the limit of 35279 bytes"},
      {m4a, 4096, "the decoded sound is larger than the limit of 4096 bytes"},
  };
  for (const Row& r : rows) {
    Result<Sound> s = decode_sound_file(read_bytes(r.file), r.file.extension().string().substr(1), r.limit);
    ASSERT_FALSE(s) << r.file;
    EXPECT_EQ(s.error().message(), r.message) << r.file << ": " << s.error().chain();
  }
  EXPECT_TRUE(decode_sound_file(read_bytes(wav), "wav", 35280)) << "exactly at the limit";
  EXPECT_FALSE(decode_sound_file({}, "wav"));
}

// FFmpeg is opened only for the sounds libsndfile cannot read: a library that will not
// load, or lacks a function, fails those decodes with its name, and the others still decode.
TEST_F(DecodeFixtures, MissingFfmpegFailsOnlyItsOwnSoundsAndSaysWhy) {
  fs::path wav = make("pcm16.wav", kStereo, "-c:a pcm_s16le");
  fs::path m4a = make("tone.m4a", kStereo, "-c:a aac");
  struct Row {
    const char* library;
    const char* soname;
    const char* cause;
  };
  const Row rows[] = {
      {"avformat", "libzub-absent.so.1", "FFmpeg's avformat library (libzub-absent.so.1) could not be loaded: "},
      {"swresample", "libzub-absent.so.2", "FFmpeg's swresample library (libzub-absent.so.2) could not be loaded: "},
      // A library that loads but is not FFmpeg's.
      {"avutil", "libm.so.6", "FFmpeg's avutil library (libm.so.6) lacks the function av_strerror"},
  };
  for (const Row& r : rows) {
    swap_ffmpeg_library_for_test(r.library, r.soname);
    struct Restore {
      const char* library;
      ~Restore() { swap_ffmpeg_library_for_test(library, ""); }
    } restore{r.library};
    Result<Sound> aac = decode_sound_file(read_bytes(m4a), "m4a");
    ASSERT_FALSE(aac) << r.library;
    EXPECT_EQ(aac.error().message(), "unsupported or damaged sound file") << r.library;
    EXPECT_NE(aac.error().chain().find(r.cause), std::string::npos) << aac.error().chain();
    Result<Sound> pcm = decode_sound_file(read_bytes(wav), "wav");
    ASSERT_TRUE(pcm) << r.library << ": " << pcm.error().chain();
    EXPECT_EQ(pcm->frames.size(), 4410u);
  }
  Result<Sound> aac = decode_sound_file(read_bytes(m4a), "m4a");
  ASSERT_TRUE(aac) << aac.error().chain();
  EXPECT_EQ(aac->frames.size(), 5120u);
}

// The bytes of a FLAC file with its total-samples field cleared, as a writer that cannot
// seek back leaves it.
std::vector<std::uint8_t> unstated_length(std::vector<std::uint8_t> bytes) {
  bytes[21] &= 0xF0;
  bytes[22] = bytes[23] = bytes[24] = bytes[25] = 0;
  return bytes;
}

// Their frames still number or count themselves: the length is where the last one
// ends, known before anything is decoded.
TEST_F(DecodeFixtures, SoundsOfUnstatedLengthAreMeasuredByTheirFrames) {
  const std::vector<std::uint8_t> tone = unstated_length(read_bytes(make("tone.flac", kStereo, "-c:a flac")));
  const std::vector<std::uint8_t> hour = unstated_length(
      read_bytes(make("hour.flac", "-f lavfi -i anullsrc=r=48000:cl=stereo -t 3600", "-c:a flac")));
  const std::vector<std::uint8_t> small_blocks = unstated_length(
      read_bytes(make("blocks.flac", kStereo, "-c:a flac -frame_size 1000")));
  const std::vector<std::uint8_t> adts_tone = read_bytes(make("tone.aac", kStereo, "-c:a aac"));
  const std::vector<std::uint8_t> adts_long =
      read_bytes(make("long.aac", "-f lavfi -i anullsrc=r=48000:cl=mono -t 1200", "-c:a aac"));
  constexpr std::uint64_t MiB = 1u << 20;
  struct Row {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    std::uint64_t limit;
    std::uint64_t frames;  // 0: refused for its size
    std::uint64_t room;    // the child's address space
  };
  const Row rows[] = {
      {"4410 frames at their size", tone, 35280, 4410, 256 * MiB},
      {"4410 frames one byte short", tone, 35279, 0, 256 * MiB},
      {"a last block shorter than the others", small_blocks, 35280, 4410, 256 * MiB},
      {"an hour", hour, kDefaultMaxDecodedBytes, 0, 256 * MiB},
      // Whole frames of 1024, the encoder's priming included.
      {"a tenth of a second of ADTS", adts_tone, kDefaultMaxDecodedBytes, 6 * 1024, 384 * MiB},
      {"twenty minutes of ADTS", adts_long, 400 * MiB, 0, 384 * MiB},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // In a child with less room than the sound would take decoded up to its limit.
    pid_t pid = ::fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
      rlimit limit{r.room, r.room};
      ::setrlimit(RLIMIT_AS, &limit);
#endif
      Result<Sound> s = decode_sound_file(r.bytes, "", r.limit);
      // What the child got, for the log of a failure.
      if (s) fmt::print(stderr, "{} frames\n", s->frames.size());
      else fmt::print(stderr, "{}\n", s.error().chain());
      if (r.frames) ::_exit(s && s->frames.size() == r.frames ? 0 : 1);
      ::_exit(!s && s.error().message() == decoded_size_refusal(r.limit) ? 0 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// The address space of this process now, in bytes.
std::uint64_t address_space() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Two frame headers numbered 0 and 1, each checked by its CRC: what a search from the
// end takes for the last two frames of a sound 8192 frames long.
std::vector<std::uint8_t> fake_flac_frames() {
  std::vector<std::uint8_t> out;
  for (std::uint8_t number : {0, 1}) {
    const std::uint8_t header[5] = {0xFF, 0xF8, 0xC9, 0x18, number};  // 4096 frames, 44.1 kHz, stereo, 16 bits
    std::uint8_t crc = 0;
    for (std::uint8_t b : header) {
      crc ^= b;
      for (int k = 0; k < 8; ++k) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    out.insert(out.end(), std::begin(header), std::end(header));
    out.push_back(crc);
    out.insert(out.end(), 64, 0);
  }
  return out;
}

// Whatever length a file states, or none, the frames held while it decodes stay within
// the limit: a sound past half of it is counted, then decoded into its exact room.
TEST_F(DecodeFixtures, LongSoundsStayWithinTheLimitWhileTheyDecode) {
  constexpr std::uint64_t MiB = 1u << 20;
  constexpr std::uint64_t limit = 64 * MiB;  // 8 Mi frames
  const std::string long_silence = "-f lavfi -i anullsrc=r=48000:cl=stereo -t 150";  // 7.2 M frames, 55 MiB
  const std::string longer_silence = "-f lavfi -i anullsrc=r=48000:cl=stereo -t 200";  // past the limit
  const std::vector<std::uint8_t> stated = read_bytes(make("long.flac", long_silence, "-c:a flac"));
  const std::vector<std::uint8_t> longer = unstated_length(read_bytes(make("longer.flac", longer_silence, "-c:a flac")));
  auto after = [](std::vector<std::uint8_t> bytes, const std::vector<std::uint8_t>& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  // More padding than the search for the last frames looks through.
  const std::vector<std::uint8_t> padding(6 * MiB, 0);
  std::vector<std::uint8_t> tag(128, ' ');
  std::copy_n("TAG", 3, tag.begin());
  struct Row {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint64_t frames;  // 0: refused for its size
    bool whole_blocks = false;  // at least `frames`: the coder's whole blocks
  };
  const Row rows[] = {
      {"a stated length", stated, 7'200'000},
      {"unstated, padding after the sound", after(unstated_length(stated), padding), 7'200'000},
      {"unstated, a tag after the sound", after(unstated_length(stated), tag), 7'200'000},
      {"unstated, frame headers after the sound that promise 8192 frames",
       after(unstated_length(stated), fake_flac_frames()), 7'200'000},
      {"stated, padding after the sound", after(stated, padding), 7'200'000},
      {"Ogg Vorbis, padding after the sound", after(read_bytes(make("long.ogg", long_silence, "-c:a libvorbis")), padding),
       7'200'000},
      // Without an encoder's header the length is guessed from the first frame's bit rate:
      // five times too long for a VBR file that starts with silence, which is no refusal.
      {"VBR MP3 without its length, a tag after the sound",
       after(read_bytes(make("vbr.mp3",
                             "-f lavfi -i \"aevalsrc='if(lt(t,5),0,0.5*sin(2*PI*440*t)*random(0))':s=48000:d=150\" "
                             "-ac 2",
                             "-c:a libmp3lame -q:a 0 -id3v2_version 0 -write_xing 0")),
             tag),
       7'200'000, true},
      {"unstated, past the limit, padding after the sound", after(longer, padding), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Large blocks always come from and go back to the system, so the address space
      // tells what is held.
      ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#if !defined(__SANITIZE_ADDRESS__)
      const std::uint64_t room = address_space() + limit + 16 * MiB;
      rlimit as{room, room};
      ::setrlimit(RLIMIT_AS, &as);
#endif
      Result<Sound> s = decode_sound_file(r.bytes, "", limit);
      if (s) fmt::print(stderr, "{} frames\n", s->frames.size());
      else fmt::print(stderr, "{}\n", s.error().chain());
      if (r.frames && r.whole_blocks) ::_exit(s && s->frames.size() >= r.frames && s->frames.size() < r.frames + 4096 ? 0 : 1);
      if (r.frames) ::_exit(s && s->frames.size() == r.frames ? 0 : 1);
      ::_exit(!s && s.error().message() == decoded_size_refusal(limit) ? 0 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST_F(DecodeFixtures, CutFileKeepsWhatItHas) {
  // The encoder's header still promises 4410 frames (35280 bytes); what is left decodes.
  fs::path whole = make("tone.mp3", kStereo, "-c:a libmp3lame");
  std::vector<std::uint8_t> bytes = read_bytes(whole);
  bytes.resize(bytes.size() * 2 / 3);
  Result<Sound> s = decode_sound_file(bytes, "mp3", 36000);
  ASSERT_TRUE(s) << s.error().chain();
  EXPECT_GT(s->frames.size(), 1000u);
  EXPECT_LT(s->frames.size(), 3000u);
  // A promise past the limit is refused before anything is decoded, as a whole file's is.
  Result<Sound> promised = decode_sound_file(bytes, "mp3", 24000);
  ASSERT_FALSE(promised);
  EXPECT_EQ(promised.error().message(), decoded_size_refusal(24000));
}

// A LIST chunk whose last sub-chunk claims 4 GiB in a LIST of 41 bytes made the
// decoder spin for ever; the sound around it decodes.
TEST(Decode, AWavWhoseListChunkRunsPastItsEndDecodes) {
  auto u32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  };
  std::string fmt = "fmt ";
  u32(fmt, 16);
  fmt += std::string("\x01\x00\x01\x00", 4);  // PCM, mono
  u32(fmt, 8000);
  u32(fmt, 16000);
  fmt += std::string("\x02\x00\x10\x00", 4);  // 2-byte frames of 16 bits
  std::string list = "LIST";
  u32(list, 41);
  list += "INFOISFT";
  u32(list, 14);
  list += std::string(14, '\xff');
  list += "\xff\xff\xff\xff";
  u32(list, 0xffffffef);
  list += std::string("\xff\xff\xff\xff" "01\0\0", 8);  // and the pad byte
  std::string data = "data";
  u32(data, 200);
  data += std::string(200, '\0');
  std::string body = "WAVE" + fmt + list + data;
  std::string file = "RIFF";
  u32(file, static_cast<std::uint32_t>(body.size()));
  file += body;
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  Result<Sound> s = decode_sound_file(bytes, "wav");
  ASSERT_TRUE(s) << s.error().chain();
  EXPECT_EQ(s->frames.size(), 100u);
  EXPECT_EQ(s->sample_rate, 8000u);
}

}  // namespace
}  // namespace zub::audio::test
