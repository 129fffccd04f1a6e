// The output device: channel mapping and sample conversion of the data callback, and
// opening through SDL (its dummy driver stands in for a sound card).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "audio_fixture.hpp"
#include "zub/audio/device.hpp"

namespace zub::audio::test {
namespace {

// Checks the sample converters against a table, the channel layout that fill_output_buffer writes,
// and the opening of an SDL output. The buffer tests pull from a hand-built OutputCallback, so no
// device thread takes part in them. The opening tests pick the driver through SDL_AUDIODRIVER,
// which has to be set before open_output_device runs. Once a device is open its thread shares the
// mixer, so the test then reaches into it under the mutex.
TEST(Device, SampleConversion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float x;
    std::int16_t i16;
    std::uint16_t u16;
    std::int32_t i32;
  };
  // Scaling cuts toward zero: -0.00002 * 32768 is -0.66 and gives 0, while the 32-bit scale gives
  // -42949. The unsigned value is the i16 one plus 32768, so that row expects 32768, not 32767.
  // Out-of-range input saturates and NaN becomes silence.
  const Row rows[] = {
      {1.0f, 32767, 65535, 2147483647},      {-1.0f, -32768, 0, INT32_MIN},  {0.5f, 16384, 49152, 1073741824},
      {-0.00002f, 0, 32768, -42949},         {0.0f, 0, 32768, 0},            {nan, 0, 32768, 0},
      {3.0f, 32767, 65535, 2147483647},      {-3.0f, -32768, 0, INT32_MIN},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(to_i16(r.x), r.i16) << r.x;
    EXPECT_EQ(to_u16(r.x), r.u16) << r.x;
    EXPECT_EQ(to_i32(r.x), r.i32) << r.x;
  }
}

TEST(Device, AcceptedFormats) {
  for (SampleFormat f : {SampleFormat::I16, SampleFormat::I32, SampleFormat::U16, SampleFormat::F32})
    EXPECT_TRUE(check_sample_format(f)) << sample_format_name(f);
  for (SampleFormat f : {SampleFormat::I8, SampleFormat::I64, SampleFormat::U8, SampleFormat::U32, SampleFormat::U64,
                         SampleFormat::F64}) {
    Result<void> r = check_sample_format(f);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "unsupported audio sample format " + std::string(sample_format_name(f)));
  }
}

// A mixer playing left 0.5, right 0.25 at equal rates.
OutputCallback callback(std::uint16_t channels) {
  OutputCallback cb;
  cb.mixer = new_shared_mixer();
  cb.channels = channels;
  auto s = std::make_shared<Sound>();
  s->frames.assign(64, StereoFrame{0.5f, 0.25f});
  s->sample_rate = 48000;
  // Looping at gains of 1, the voice yields the same frame however many buffers a test pulls.
  cb.mixer->mixer.insert_voice(2, new_voice(s, {1, 1}, 1, true));
  return cb;
}

TEST(Device, ChannelMapping) {
  struct Row {
    std::uint16_t channels;
    std::vector<float> frame;
  };
  // Mono takes the left sample alone, not the average. Channels past the second get the mean, (0.5
  // + 0.25) / 2 = 0.375.
  const Row rows[] = {{1, {0.5f}}, {2, {0.5f, 0.25f}}, {6, {0.5f, 0.25f, 0.375f, 0.375f, 0.375f, 0.375f}}};
  for (const Row& r : rows) {
    OutputCallback cb = callback(r.channels);
    // The 9.0 fill makes a sample that was never written show up.
    std::vector<float> device(3 * r.channels, 9.0f);
    fill_output_buffer(cb, std::span(device));
    for (std::size_t i = 0; i < device.size(); ++i) EXPECT_EQ(device[i], r.frame[i % r.channels]) << r.channels;
    EXPECT_EQ(cb.scratch.size(), 6u) << "three stereo frames mixed";
  }
  // The integer types get the converted mix.
  OutputCallback cb = callback(2);
  std::vector<std::int16_t> i16(4);
  fill_output_buffer(cb, std::span(i16));
  EXPECT_EQ(i16, (std::vector<std::int16_t>{16384, 8192, 16384, 8192}));
  std::vector<std::uint16_t> u16(2);
  fill_output_buffer(cb, std::span(u16));
  EXPECT_EQ(u16, (std::vector<std::uint16_t>{49152, 40960}));
  // No frames: the mixer sees an empty buffer and nothing moves.
  std::vector<std::int32_t> none;
  // The calls above left samples in scratch, so an empty result shows that it is resized on each
  // fill.
  fill_output_buffer(cb, std::span(none));
  EXPECT_TRUE(cb.scratch.empty());
}

TEST(Device, OpensTheDummyDriverAndPullsBuffers) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SharedMixer mixer = new_shared_mixer();
  // A rate of 1 makes the check below pass only if opening writes the device's rate into the
  // mixer.
  mixer->mixer.set_output_rate(1);
  Result<AudioOutput> out = open_output_device(mixer);
  ASSERT_TRUE(out) << out.error().chain();
  EXPECT_GT(out->sample_rate, 0u);
  {
    std::lock_guard lock(mixer->mutex);
    EXPECT_EQ(mixer->mixer.output_rate(), out->sample_rate);
    mixer->mixer.insert_voice(2, new_voice(constant_sound(256, 0.5f, out->sample_rate), {1, 1}, 1, false));
  }
  // The device thread renders the short voice to its end.
  bool ended = false;
  // Waits at most 200 * 10 ms = 2 s. The lock is taken after the sleep, which leaves the device
  // thread free to render meanwhile.
  for (int i = 0; i < 200 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(mixer->mutex);
    ended = !mixer->mixer.finished().empty();
  }
  EXPECT_TRUE(ended);
  *out = AudioOutput();  // stops the stream; the mixer lives on with its last reference
  // A count of 1 means that closing the output released its share of the mixer.
  EXPECT_EQ(mixer.use_count(), 1);
}

TEST(Device, NoDeviceIsAnError) {
  ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  Result<AudioOutput> out = open_output_device(new_shared_mixer());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "no audio output device");
}

}  // namespace
}  // namespace zub::audio::test
