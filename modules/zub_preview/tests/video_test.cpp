// Video previews with stub decoders (scripts writing fixed JPEG and PCM bytes), and
// one run of the system's FFmpeg on a clip it makes.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "scoped_env.hpp"
#include "test_files.hpp"
#include "zub/preview/video.hpp"

namespace zub::preview::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs start_video_preview against a shell script in the decoder's place and checks the frames,
// the choice of decoder and what is left running afterwards. The fixture puts the script where a
// bundled FFmpeg is looked for; tests break or remove that copy to reach the other outcomes. The
// script is steered by STUB_ environment variables, which belong to the whole process, so a test
// that sets STUB_MODE unsets it again. The later tests call the JPEG splitter, the sound reader
// and the argument builders directly, and the last one plays a clip with a real FFmpeg.
const fs::path stub = fs::path(ZUB_TEST_DATA) / "stub_decoder.sh";

std::vector<std::uint8_t> jpeg_of(int width, int height) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 90);
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        // The writer hands over the file in several pieces, so each call appends to the vector.
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &out, width, height, 3, pixels.data(), 80);
  return out;
}

// Polls until the condition holds. It is checked before the clock, so it runs at least once, and
// never again after returning true: a condition that receives from a channel takes just one value.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is emptied for each test, so a pid file from an earlier test cannot be mistaken
    // for a new one.
    dir_ = fresh_test_folder("zub_video");
    fs::create_directories(dir_ / "exe/ffmpeg");
    auto jpeg = jpeg_of(640, 360);
    std::ofstream(dir_ / "frame.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    // A copy, not a link: tests change its permissions or delete it, and a permission change
    // through a link would reach the shared script.
    fs::copy_file(stub, dir_ / "exe/ffmpeg/ffmpeg");
    ::setenv("STUB_FRAME", (dir_ / "frame.jpg").c_str(), 1);
    ::setenv("STUB_PID_FILE", (dir_ / "video.pid").c_str(), 1);
    ::setenv("STUB_AUDIO_PID_FILE", (dir_ / "audio.pid").c_str(), 1);
    options_.executable_folder = dir_ / "exe";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  VideoStartOptions options_;
};

TEST_F(VideoTest, FramesArriveAsRgba) {
  ::setenv("STUB_FRAMES", "3", 1);
  auto video = start_video_preview("/videos/clip.mp4", false, 0, options_);
  ASSERT_TRUE(video) << video.error().chain();
  for (int i = 0; i < 3; ++i) {
    std::optional<VideoFrame> frame;
    // The channel may still be empty while the decoder starts, so each round polls for its own
    // frame.
    ASSERT_TRUE(eventually([&] { return video->frames.try_recv(frame) == core::RecvStatus::value; }));
    EXPECT_EQ(frame->width, 640u);
    EXPECT_EQ(frame->height, 360u);
    EXPECT_EQ(frame->pixels.size(), 640u * 360 * 4);
  }
  EXPECT_EQ(video->video.wait(), 0);
  EXPECT_FALSE(video->audio);  // no audio output: one decoder only
}

TEST_F(VideoTest, ABundledDecoderThatCannotStartIsTheError) {
  // The file is still there but nobody may execute it. The failure has to be reported, not hidden
  // by falling back to a decoder on PATH.
  fs::permissions(dir_ / "exe/ffmpeg/ffmpeg", fs::perms::owner_read | fs::perms::group_read);
  auto video = start_video_preview("/videos/clip.mp4", false, 0, options_);  // ffmpeg is on PATH too
  ASSERT_FALSE(video);
  EXPECT_TRUE(video.error().chain().starts_with("Starting bundled FFmpeg: ")) << video.error().chain();
}

TEST_F(VideoTest, WithoutAnyDecoderTheMessageSaysWhatIsNeeded) {
  fs::remove(dir_ / "exe/ffmpeg/ffmpeg");
  // The lambda keeps env alive for this one call only; dir_ itself holds no program with a
  // decoder's name.
  auto video = [&] {
    zub::test_support::ScopedEnv env("PATH", dir_);
    return start_video_preview("/videos/clip.mp4", false, 0, options_);
  }();
  ASSERT_FALSE(video);
  EXPECT_TRUE(video.error().chain().starts_with("Video previews require GStreamer or FFmpeg for unpackaged builds: "));
}

TEST_F(VideoTest, StopRightAfterPlayLeavesNothingRunning) {
  ::setenv("STUB_MODE", "forever", 1);
  ::setenv("STUB_PCM", (dir_ / "frame.jpg").c_str(), 1);  // any bytes will do as sound
  std::shared_ptr<std::atomic<int>> readers;
  {
    auto video = start_video_preview("/videos/clip.mp4", true, 48000, options_);
    ASSERT_TRUE(video) << video.error().chain();
    ASSERT_TRUE(video->audio);
    // A copy of the shared pointer, so the counter can still be read after the preview is
    // destroyed.
    readers = video->readers;
    // Both decoders must be seen running first; otherwise the checks below would pass for
    // processes that had never started.
    ASSERT_TRUE(eventually([&] { return pid_file_alive(dir_ / "video.pid") && pid_file_alive(dir_ / "audio.pid"); }));
  }
  // Checked without polling: the processes must be gone when the destructor returns. Signal 0 also
  // succeeds for a killed child that was not waited for, so this covers reaping too. The reader
  // threads may finish a little later and are polled.
  EXPECT_FALSE(pid_file_alive(dir_ / "video.pid"));
  EXPECT_FALSE(pid_file_alive(dir_ / "audio.pid"));
  EXPECT_TRUE(eventually([&] { return readers->load() == 0; }));
  ::unsetenv("STUB_MODE");
}

TEST_F(VideoTest, AReaderThatCannotStartLeavesNothingHalfStarted) {
  ::setenv("STUB_MODE", "forever", 1);
  // Every attempt to start a reader thread fails, and its message must come back unchanged.
  options_.start_thread = [](std::string, std::function<void()>) -> Result<void> { return fail("no more threads"); };
  auto video = start_video_preview("/videos/clip.mp4", true, 48000, options_);
  ASSERT_FALSE(video);
  EXPECT_EQ(video.error().chain(), "no more threads");
  // A missing pid file counts as not running, so this holds whether a decoder was stopped or never
  // got as far as writing its id.
  EXPECT_FALSE(pid_file_alive(dir_ / "video.pid"));
  EXPECT_FALSE(pid_file_alive(dir_ / "audio.pid"));
  ::unsetenv("STUB_MODE");
}

// Decoders on the search path: GStreamer first (and no sound process with it), FFmpeg
// for a path GStreamer cannot be given.
TEST_F(VideoTest, SearchPathDecodersInOrder) {
  fs::remove(dir_ / "exe/ffmpeg/ffmpeg");
  fs::create_directories(dir_ / "bin");
  for (const char* name : {"gst-launch-1.0", "ffmpeg"}) {
    // Each wrapper records its own name in video.pid.name, then exec replaces the shell with the
    // stub under the same process id.
    std::ofstream(dir_ / "bin" / name) << "#!/bin/sh\necho " << name << " > \"$STUB_PID_FILE.name\"\nexec "
                                        << stub.string() << " \"$@\"\n";
    fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
  }
  // The wrappers' folder comes first, so they win over installed programs of the same names.
  zub::test_support::ScopedEnv env("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
  auto started_by = [&](const fs::path& file) {
    auto video = start_video_preview(file, true, 48000, options_);
    EXPECT_TRUE(video) << video.error().chain();
    std::string name;
    if (video) {
      // Both FFmpeg processes write the name file, so read it once both are done.
      (void)video->video.wait();
      if (video->audio) (void)video->audio->wait();
      std::ifstream(dir_ / "video.pid.name") >> name;
      if (name == "gst-launch-1.0") {
        EXPECT_FALSE(video->audio);
      }
      if (name == "ffmpeg") {
        EXPECT_TRUE(video->audio);
      }
    }
    return name;
  };
  EXPECT_EQ(started_by("/videos/clip.mp4"), "gst-launch-1.0");
  // The byte 0xFF never occurs in UTF-8, so this name is not valid text.
  EXPECT_EQ(started_by("/videos/clip\xff.mp4"), "ffmpeg");
}

TEST(JpegSplitter, PicturesByTheirMarkers) {
  auto jpeg = jpeg_of(8, 8);
  // The 0xFF is the picture's own first byte, which is why the copy below starts at begin() + 1.
  // Only the 0x00 has to be skipped.
  std::vector<std::uint8_t> stream = {0x00, 0xFF};  // noise, then a start split across pieces
  stream.insert(stream.end(), jpeg.begin() + 1, jpeg.end());
  // A start marker, then more than 4 MiB without an end: dropped.
  stream.insert(stream.end(), {0xFF, 0xD8});
  // The filler contains no 0xFF, so no marker can appear in it by chance.
  stream.insert(stream.end(), jpeg_picture_limit + 10, 0x11);
  stream.insert(stream.end(), jpeg.begin(), jpeg.end());
  JpegSplitter splitter;
  std::vector<std::vector<std::uint8_t>> got;
  // Pieces of 1000 bytes make the filler span thousands of feed calls, so the splitter has to
  // carry its state from one to the next. The last piece is shorter.
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    std::span<const std::uint8_t> piece(stream.data() + at, std::min<std::size_t>(1000, stream.size() - at));
    ASSERT_TRUE(splitter.feed(piece, [&](std::vector<std::uint8_t>& p) {
      got.push_back(p);
      return true;
    }));
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], jpeg);
  EXPECT_EQ(got[1], jpeg);
}

TEST(PreviewAudio, ReadsEndingInsideAStereoFrameSplitNoSample) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Nothing is received until the reader has been joined, so the channel must have room for all
  // four samples.
  auto [tx, rx] = audio::sample_channel(12);
  std::thread reader([fd = fds[0], tx = std::move(tx)]() mutable { read_preview_audio(fd, std::move(tx)); });
  // Samples 1, -2, 3, -4 (two stereo frames) in pieces of 3 and 5 bytes.
  const std::uint8_t bytes[] = {0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0xFC, 0xFF};
  // Three bytes are the whole sample 1 and the low byte of -2, so the first piece ends inside a
  // sample as well as inside a stereo frame.
  ASSERT_EQ(::write(fds[1], bytes, 3), 3);
  // Gives the reader time to take the three bytes alone; written back to back, both pieces could
  // arrive in one read.
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(::write(fds[1], bytes + 3, 5), 5);
  ::close(fds[1]);
  // The reader ends at end of file, which comes once the write end is closed; joining before that
  // would hang.
  reader.join();
  std::vector<float> samples;
  audio::SampleBlock block;
  while (rx.try_receive(block) == audio::Receive::Block) {
    // An even count keeps left and right paired in every block.
    EXPECT_EQ(block.size() % 2, 0u);
    samples.insert(samples.end(), block.begin(), block.end());
  }
  // Dividing by 32768, a power of two, is exact for these values, so the floats can be compared
  // for equality.
  EXPECT_EQ(samples, (std::vector<float>{1 / 32768.0f, -2 / 32768.0f, 3 / 32768.0f, -4 / 32768.0f}));
}

TEST(VideoArguments, ListsAndUris) {
  EXPECT_EQ(gstreamer_file_uri("/home/me/my clip é.mp4"), "file:///home/me/my%20clip%20%C3%A9.mp4");
  EXPECT_EQ(gstreamer_file_uri("C:\\Videos\\my clip.mp4"), "file:///C:/Videos/my%20clip.mp4");
  // In a gst-launch pipeline "!" separates elements, so it is escaped along with the spaces to
  // keep a file name from adding one.
  EXPECT_EQ(gstreamer_file_uri("/a!b ! fakesink"), "file:///a%21b%20%21%20fakesink");
  auto audio = ffmpeg_audio_arguments("/v/a.mp4", 44100);
  // The fixed indexes pin the argument order: an argument inserted before the path shifts both
  // positions.
  EXPECT_EQ(audio[7], "/v/a.mp4");
  EXPECT_EQ(audio[14], "44100");
  EXPECT_EQ(ffmpeg_video_arguments("/v/a.mp4").back(), "pipe:1");
}

// The system's FFmpeg (the bundled place, linked) plays a clip it has just made.
TEST(SystemFfmpeg, PlaysFramesOfAClip) {
  fs::path dir = fs::temp_directory_path() / ("zub_ffmpeg_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "exe/ffmpeg");
  fs::path clip = dir / "clip.mp4";
  platform::Command make{.program = "ffmpeg",
                         .args = {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "testsrc=size=320x240:rate=24", "-t", "1", "-pix_fmt", "yuv420p", clip.string()}};
  make.in = platform::Stdio::null;
  auto made = platform::run(make, {.deadline = std::chrono::seconds(60)});
  ASSERT_TRUE(made && made->status == 0) << (made ? made->err : made.error().chain());
  fs::create_symlink("/usr/bin/ffmpeg", dir / "exe/ffmpeg/ffmpeg");
  auto video = start_video_preview(clip, false, 0, {.executable_folder = dir / "exe"});
  ASSERT_TRUE(video) << video.error().chain();
  std::optional<VideoFrame> frame;
  EXPECT_TRUE(eventually([&] { return video->frames.try_recv(frame) == core::RecvStatus::value; }, 20000ms));
  // The frame is read below, so a timeout has to end the test here.
  ASSERT_TRUE(frame);
  // The clip is 320 by 240, yet frames arrive at 640 by 360: the size comes from the preview, not
  // from the file.
  EXPECT_EQ(frame->width, 640u);
  EXPECT_EQ(frame->height, 360u);
  // Assigning an error destroys the running preview before its clip and folder are deleted.
  video = fail("dropped");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zub::preview::testing
