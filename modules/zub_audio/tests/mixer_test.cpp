// The mixer: gain ramps, soft clipping, resampling, voice ends and the stream input.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "audio_fixture.hpp"
#include "zub/audio/mixer.hpp"

namespace zub::audio::test {
namespace {

std::vector<float> render(Mixer& m, std::size_t samples) {
  std::vector<float> out(samples, 7.0f);
  m.render_mix(out);
  return out;
}

TEST(Mixer, GainRampOverFourFrames) {
  Mixer m;
  m.insert_voice(2, new_voice(constant_sound(100, 0.5f), {1, 1}, 1.0f, false));
  std::vector<float> first = render(m, 8);
  for (float x : first) EXPECT_EQ(x, 0.5f) << "a fresh voice starts at its target";
  m.update_voice(2, {0, 0}, 1.0f, false);
  std::vector<float> ramp = render(m, 8);
  const float gains[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (int f = 0; f < 4; ++f) {
    EXPECT_FLOAT_EQ(ramp[2 * f], 0.5f * gains[f]) << f;
    EXPECT_FLOAT_EQ(ramp[2 * f + 1], 0.5f * gains[f]) << f;
  }
  for (float x : render(m, 8)) EXPECT_EQ(x, 0.0f);
}

TEST(Mixer, SoftClip) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float in, out;
  };
  const Row rows[] = {{0.5f, 0.5f},        {0.9f, 0.9f},         {-0.9f, -0.9f},  {1.0f, 0.90997f},
                      {1.5f, 0.95370f},    {-2.0f, -0.98005f},   {10.0f, 1.0f},   {inf, 1.0f},
                      {-inf, -1.0f}};
  for (const Row& r : rows) EXPECT_NEAR(soft_clip(r.in), r.out, 1e-5f) << r.in;
  EXPECT_TRUE(std::isnan(soft_clip(std::numeric_limits<float>::quiet_NaN())));

  // Through the mix: three loud voices add up and are bent, never beyond 1.
  Mixer m;
  for (std::uint64_t id = 2; id < 5; ++id) m.insert_voice(id, new_voice(constant_sound(8, 0.5f), {1, 1}, 1, false));
  for (float x : render(m, 8)) EXPECT_NEAR(x, 0.95370f, 1e-5f);
}

// Zero crossings of one channel, counted across the whole signal.
int zero_crossings(const std::vector<float>& stereo) {
  int n = 0;
  for (std::size_t i = 2; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++n;
  return n;
}

TEST(Mixer, ResamplingKeepsTheFrequency) {
  struct Row {
    std::uint32_t source_rate, output_rate;
    float pitch;
    double hz;  // heard
  };
  const Row rows[] = {{44100, 48000, 1.0f, 1000}, {48000, 44100, 1.0f, 1000}, {44100, 48000, 2.0f, 2000},
                      {22050, 48000, 1.0f, 1000}};
  for (const Row& r : rows) {
    auto sound = std::make_shared<Sound>();
    sound->sample_rate = r.source_rate;
    for (std::uint32_t i = 0; i < r.source_rate * 2; ++i) {
      float v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * (i + 0.25) / r.source_rate));
      sound->frames.push_back({v, v});
    }
    Mixer m;
    m.set_output_rate(r.output_rate);
    m.insert_voice(2, new_voice(sound, {1, 1}, r.pitch, false));
    // One second of output in device-sized buffers.
    std::vector<float> all;
    std::vector<float> buf(1024);
    for (std::uint32_t done = 0; done < r.output_rate; done += 512) {
      m.render_mix(buf);
      all.insert(all.end(), buf.begin(), buf.end());
    }
    all.resize(2 * r.output_rate);
    EXPECT_NEAR(zero_crossings(all), 2 * r.hz, 2) << r.source_rate << " -> " << r.output_rate << " pitch " << r.pitch;
    // Every output sample lies on the straight line between the two source frames around
    // its position; the nearest frame alone is up to a few hundredths off.
    const double step = r.source_rate * static_cast<double>(r.pitch) / r.output_rate;
    double position = 0;
    std::size_t off = 0;
    for (std::size_t j = 0; j < r.output_rate && position + 1 < sound->frames.size(); ++j, position += step) {
      const auto i0 = static_cast<std::size_t>(position);
      const float frac = static_cast<float>(position - static_cast<double>(i0));
      const float a = sound->frames[i0][0], b = sound->frames[i0 + 1][0];
      const float expected = a + (b - a) * frac;
      if (std::abs(all[2 * j] - expected) > 1e-5f && off++ < 3)
        ADD_FAILURE() << r.source_rate << " -> " << r.output_rate << " pitch " << r.pitch << ", frame " << j << ": "
                      << all[2 * j] << " instead of " << expected;
    }
    EXPECT_EQ(off, 0u);
  }
}

TEST(Mixer, StepAndIndexEdges) {
  struct Row {
    const char* name;
    std::uint32_t output_rate;
    float pitch;
    double position_after;  // after one 4-frame buffer of a 48 kHz sound
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {"equal rates", 48000, 1.0f, 4.0},      {"pitch 0", 48000, 0.0f, 0.04},
      {"negative pitch", 48000, -3.0f, 0.04}, {"NaN pitch", 48000, nan, 0.04},
      {"double speed", 48000, 2.0f, 8.0},     {"output rate 0", 0, 0.0f, 4 * 480.0},
  };
  for (const Row& r : rows) {
    Mixer m;
    m.set_output_rate(r.output_rate);
    m.insert_voice(2, new_voice(constant_sound(100000, 0.25f), {1, 1}, r.pitch, true));
    render(m, 8);
    ASSERT_NE(m.voice(2), nullptr) << r.name;
    EXPECT_NEAR(m.voice(2)->position, r.position_after, 1e-9) << r.name;
  }

  // Buffers of 0 and 1 samples: silence, nothing advances.
  Mixer m;
  m.insert_voice(2, new_voice(constant_sound(10, 0.25f), {1, 1}, 1, false));
  EXPECT_EQ(render(m, 0).size(), 0u);
  EXPECT_EQ(render(m, 1), std::vector<float>{0.0f});
  EXPECT_EQ(m.voice(2)->position, 0.0);
  EXPECT_TRUE(m.voice(2)->fresh);
}

TEST(Mixer, LastFrameAndEnds) {
  // Frames 0.0 then 0.8, read at half speed: the last frame leans on itself or, looping, on frame 0.
  auto two = std::make_shared<Sound>(Sound{{{0, 0}, {0.8f, 0.8f}}, 24000});
  struct Row {
    bool looping;
    std::vector<float> left;  // the left samples of a 6-frame buffer
  };
  const Row rows[] = {{false, {0.0f, 0.4f, 0.8f, 0.8f, 0.0f, 0.0f}}, {true, {0.0f, 0.4f, 0.8f, 0.4f, 0.0f, 0.4f}}};
  for (const Row& r : rows) {
    Mixer m;
    m.insert_voice(2, new_voice(two, {1, 1}, 1, r.looping));
    std::vector<float> out = render(m, 12);
    for (int f = 0; f < 6; ++f) EXPECT_FLOAT_EQ(out[2 * f], r.left[f]) << "looping " << r.looping << " frame " << f;
    EXPECT_EQ(m.has_voice(2), r.looping);
  }

  // A one-frame sound plays one frame and ends within the same call.
  Mixer m;
  m.insert_voice(5, new_voice(constant_sound(1, 0.5f), {1, 1}, 1, false));
  std::vector<float> out = render(m, 4);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
  EXPECT_FALSE(m.has_voice(5));
  EXPECT_EQ(m.take_finished(), std::vector<std::uint64_t>{5});
  EXPECT_TRUE(m.take_finished().empty());

  // Reaching the end exactly after the last frame ends the voice in the next call.
  m.insert_voice(6, new_voice(constant_sound(2, 0.5f), {1, 1}, 1, false));
  render(m, 4);
  EXPECT_TRUE(m.has_voice(6));
  EXPECT_EQ(render(m, 4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(m.take_finished(), std::vector<std::uint64_t>{6});
}

TEST(Mixer, StreamInput) {
  {
    auto [tx, rx] = sample_channel(0);
    Mixer m;
    m.set_stream_input(std::move(rx));
    tx.send({0.1f, 0.2f, 0.3f});
    EXPECT_EQ(render(m, 6), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(m.has_stream_input()) << "an empty channel with its sender keeps the stream";
    tx.send({0.4f});
    EXPECT_EQ(render(m, 2), (std::vector<float>{0.4f, 0.0f})) << "later blocks play from the next buffer";
  }
  {
    // Blocks queued before the sender went are still played; an empty block uses up one sample.
    auto [tx, rx] = sample_channel(0);
    tx.send({0.1f, 0.2f});
    tx.send({});
    tx.send({0.3f});
    { SampleSender gone = std::move(tx); }
    Mixer m;
    m.set_stream_input(std::move(rx));
    EXPECT_EQ(render(m, 6), (std::vector<float>{0.1f, 0.2f, 0.0f, 0.3f, 0.0f, 0.0f}));
    EXPECT_FALSE(m.has_stream_input());
  }
  {
    // A tiny buffer reads nothing; stream and voices add up.
    auto [tx, rx] = sample_channel(0);
    tx.send({0.25f, 0.25f});
    Mixer m;
    m.set_stream_input(std::move(rx));
    m.insert_voice(2, new_voice(constant_sound(4, 0.5f), {1, 1}, 1, false));
    EXPECT_EQ(render(m, 1), std::vector<float>{0.0f});
    EXPECT_EQ(render(m, 2), (std::vector<float>{0.75f, 0.75f}));
    m.clear_stream_input();
    EXPECT_FALSE(tx.send({1.0f})) << "the sender learns that nobody listens";
  }
}

}  // namespace
}  // namespace zub::audio::test
