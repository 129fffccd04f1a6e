// The previewers end to end: files in a project folder, built with build_asset_preview,
// each summed up in one preview-dump line.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <filesystem>
#include <cmath>
#include <fstream>

#include "preview_dump.hpp"
#include "test_files.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::preview::testing {
namespace {

namespace fs = std::filesystem;

// Every byte is 200, alpha included; the tests look just at the size. The function returns void
// because ASSERT_TRUE needs that, and a failure leaves this function but not the calling test.
void write_png(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 200);
  ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
}

// Repeats one face, so the triangle count can be set exactly while the file keeps three vertices.
std::string obj_with_triangles(std::size_t count) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (std::size_t i = 0; i < count; ++i) text += "f 1 2 3\n";
  return text;
}

// A real font brought to exactly the wanted size, to test the limit to the byte. The test needs
// this font installed: from a missing file come only zeros.
std::string font_bytes(std::size_t size) {
  std::ifstream in("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  bytes.resize(size, '\0');  // a font padded at its end still reads
  return bytes;
}

// A PNG whose header claims 100,000 × 100,000 pixels and holds none.
std::string png_claiming(std::uint32_t side) {
  // The length is given because the literal holds zero bytes, at which a C string would end: 8
  // bytes of signature, 4 of chunk length and 4 of chunk name make 16.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Width and height are the same number, written with the high byte first: 100000 becomes 00 01
  // 86 A0.
  for (int i = 0; i < 2; ++i)
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((side >> shift) & 0xff);
  bytes += std::string("\x08\x06\0\0\0", 5);
  bytes += std::string(4, '\0');  // CRC, not checked for the size
  return bytes;
}

// Each test works in a fresh project root. The paths given to dump are relative to it, as the
// previewers take them.
class PreviewTable : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_test_folder("zub_preview");
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string dump(std::string_view path) { return preview_dump(build_asset_preview({root_, nullptr}, path)); }
  fs::path root_;
};

// Most files come in pairs, one at a limit and one beyond it, so that a limit that moves by one
// shows up. All are written first and then compared with the table in one loop.
TEST_F(PreviewTable, EachKindWithinItsLimits) {
  // The longer side comes down to 2048 and the ratio stays: 4096x1024 becomes 2048x512, while
  // 2048x2048 is left as it is.
  write_png(root_ / "sprites/wide.png", 4096, 1024);
  write_png(root_ / "sprites/square.png", 2048, 2048);
  write_png(root_ / "sprites/upper.PNG", 3, 2);
  write_file(root_ / "sprites/huge.png", png_claiming(100000));
  write_file(root_ / "sprites/small.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"/>)");
  write_file(root_ / "sprites/big.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="1000"/>)");
  write_file(root_ / "sprites/.png", std::string(5, '\0'));
  write_file(root_ / "fonts/exact.ttf", font_bytes(std::size_t{32} << 20));
  write_file(root_ / "fonts/over.ttf", font_bytes((std::size_t{32} << 20) + 1));
  write_file(root_ / "fonts/broken.otf", "not a font");
  // The é begins at byte 262,143 and ends one byte past the cut. Half a character must not stay,
  // so the table expects 262,143 bytes and not 262,144.
  std::string long_text(262143, 'a');
  long_text += "\xc3\xa9";  // é across the 262,144-byte cut
  long_text += std::string(300000 - long_text.size(), 'b');
  write_file(root_ / "notes/long.txt", long_text);
  write_file(root_ / "notes/readme.md", "# Title\n");
  write_file(root_ / "scripts/a.X", "fn main() {}\n");
  // The length is given because of the zero byte in the middle; as a C string the content would
  // end after abcd.
  write_file(root_ / "data/zero.bin", std::string("abcd\0efghi", 10));
  // With 16 bytes a row, 256 bytes fill 16 rows exactly. One byte more still shows 16 rows, but
  // the caption then says that the file was cut; 20 bytes take a second, partly filled row.
  write_file(root_ / "data/256.bin", std::string(256, '\xff'));
  write_file(root_ / "data/257.bin", std::string(257, '\xff'));
  write_file(root_ / "data/20.bin", std::string(20, '\0'));
  // Above 24,000 triangles a model is thinned out but still reports its full count; the file with
  // exactly 24,000 keeps them all.
  write_file(root_ / "models/many.obj", obj_with_triangles(48000));
  write_file(root_ / "models/exact.obj", obj_with_triangles(24000));
  // All three corners share one point, so the model has no extent to scale by.
  write_file(root_ / "models/flat.obj", "v 1 1 1\nv 1 1 1\nv 1 1 1\nf 1 2 3\n");
  write_file(root_ / "videos/clip.mp4", "not decoded until Play");

  struct Case {
    const char* path;
    std::string dump;
  } cases[] = {
      {"sprites/wide.png", "Image 2048x512"},
      {"sprites/square.png", "Image 2048x2048"},
      {"sprites/upper.PNG", "Image 3x2"},
      {"sprites/huge.png",
       "Error: decoding image sprites/huge.png: image is 100000x100000, more than 16384 pixels per side"},
      {"sprites/small.svg", "Image 100x50"},
      {"sprites/big.svg", "Image 2048x512"},
      {"sprites/.png", "Binary file, 1 rows"},  // no extension: raw bytes
      {"fonts/exact.ttf", "Image 960x288"},
      {"fonts/over.ttf", "Error: This font exceeds the 32 MiB preview limit"},
      {"fonts/broken.otf", "Error: reading font preview"},
      {"notes/long.txt", "Text 262143 bytes truncated"},
      {"notes/readme.md", "Text 8 bytes markdown"},
      {"scripts/a.X", "Text 13 bytes script"},
      {"data/zero.bin", "Binary file, 1 rows"},
      {"data/256.bin", "Binary file, 16 rows"},
      {"data/257.bin", "Binary file · first 256 bytes, 16 rows"},
      {"data/20.bin", "Binary file, 2 rows"},
      {"models/many.obj", "Model 24000 of 48000"},
      {"models/exact.obj", "Model 24000 of 24000"},
      {"models/flat.obj", "Error: The model has invalid or empty bounds"},
      {"videos/clip.mp4", "Video clip.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.path), c.dump) << c.path;
}

TEST_F(PreviewTable, ReadsAreCappedBeforeDecoding) {
  // Sparse files: only their length matters.
  write_file(root_ / "sprites/big.png", "");
  // One byte over the limit, grown without writing 64 MiB. The zeros are no picture either, so an
  // error about the size shows that the length was judged before the decoder saw anything.
  fs::resize_file(root_ / "sprites/big.png", (std::uint64_t{64} << 20) + 1);
  write_file(root_ / "sounds/big.wav", "");
  fs::resize_file(root_ / "sounds/big.wav", (std::uint64_t{64} << 20) + 1);
  EXPECT_EQ(dump("sprites/big.png"), "Error: This image exceeds the 64 MiB input limit");
  EXPECT_EQ(dump("sounds/big.wav"), "Error: This audio file exceeds the 64 MiB preview limit");
}

// Checks ranges and not exact values for the recording: a positive duration, 1 to 256 peaks, and
// each peak between 0 and 1.
TEST_F(PreviewTable, SoundsBecomeAtMost256Peaks) {
  fs::create_directories(root_ / "sounds");
  fs::copy_file(fs::path(ZUB_TEST_DATA) / "jump.wav", root_ / "sounds/jump.wav");
  auto built = build_asset_preview({root_, nullptr}, "sounds/jump.wav");
  ASSERT_TRUE(built) << built.error().chain();
  const auto& sound = std::get<SoundContent>(*built);
  EXPECT_GT(sound.duration, 0.0f);
  EXPECT_LE(sound.peaks.size(), 256u);
  EXPECT_GT(sound.peaks.size(), 0u);
  // Written as a condition that must hold, so a NaN peak fails as well.
  for (float peak : sound.peaks) EXPECT_TRUE(peak >= 0 && peak <= 1) << peak;
  write_file(root_ / "sounds/broken.wav", "RIFF");
  EXPECT_TRUE(dump("sounds/broken.wav").starts_with("Error: ")) << dump("sounds/broken.wav");
}

TEST_F(PreviewTable, SpritesRowFormatsNoDecoderReadsGiveItsError) {
  for (const char* name : {"a.ico", "a.dds", "a.qoi"}) {
    write_file(root_ / "sprites" / name, "\0\0\1\0 not a picture");
    std::string path = std::string("sprites/") + name;
    // Just the start is compared, up to the path; the rest is the decoder's own wording.
    EXPECT_TRUE(dump(path).starts_with("Error: decoding image " + path + ": ")) << dump(path);
  }
}

// A child listed before its parent still gets the parent's placement.
TEST_F(PreviewTable, FabChildrenArePlacedUnderTheirParentsWhateverTheOrder) {
  // Builds the same two entities in either order. The child refers to its parent by id, so a
  // reader that placed entities as they come would not know the parent yet when the child is
  // first.
  auto fab = [](bool child_first) {
    std::string child = R"({"id": 2, "name": "Child", "parent": 1,
        "transform": {"translation": [0, 5, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
        "model": {"mesh": "Cube", "color": [1, 0, 0, 1]}})";
    std::string parent = R"({"id": 1, "name": "Parent",
        "transform": {"translation": [10, 0, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}})";
    return "{\"version\": 1, \"entities\": [" + (child_first ? child + ", " + parent : parent + ", " + child) + "]}";
  };
  for (bool child_first : {false, true}) {
    write_file(root_ / "prefabs/thing.zfab", fab(child_first));
    auto built = build_asset_preview({root_, nullptr}, "prefabs/thing.zfab");
    ASSERT_TRUE(built) << built.error().chain();
    auto& model = std::get<ModelContent>(*built);
    // A cube has six faces of two triangles each; the parent has no mesh and adds none.
    EXPECT_EQ(model.total_triangles, 12u);
    float lowest_x = INFINITY;
    for (const auto& t : model.triangles) lowest_x = std::min({lowest_x, t.a[0], t.b[0], t.c[0]});
    // The parent stands at x = 10 and the cube reaches half a unit to each side, which gives 9.5.
    // Without the parent's placement it would be -0.5.
    EXPECT_FLOAT_EQ(lowest_x, 9.5f) << "child first: " << child_first;
  }
  write_file(root_ / "prefabs/empty.zfab", R"({"version": 1, "entities": [{"id": 1, "name": "Nothing"}]})");
  EXPECT_EQ(dump("prefabs/empty.zfab"), "Error: The Fab has no 3D model geometry to preview");
}

TEST(PreviewSampling, EveryStepthTriangleOfEachMesh) {
  PreviewMesh mesh;
  mesh.positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  // Even faces end in corner 2 and odd ones in corner 3, so the third corner of a sampled triangle
  // tells which faces were taken.
  for (int i = 0; i < 48000; ++i) mesh.indices.insert(mesh.indices.end(), {0, 1, i % 2 ? 3u : 2u});
  auto sampled = sample_model_meshes({mesh});
  ASSERT_TRUE(sampled);
  // The total counts the triangles before the sampling; 48,000 against the 24,000 that are kept
  // makes a step of 2.
  EXPECT_EQ(sampled->total, 48000u);
  ASSERT_EQ(sampled->triangles.size(), 24000u);
  // The first triangle and every second after it: all of them use corner 2.
  for (const auto& t : sampled->triangles) EXPECT_EQ(t.c, (std::array<float, 3>{-0.5f, 0.5f, -0.5f}));

  PreviewMesh broken;
  broken.positions = {{0, 0, 0}, {1, 1, 1}};
  // Index 7 points past the two vertices. The triangle is left out, and since no other remains,
  // the result is an error.
  broken.indices = {0, 1, 7};
  EXPECT_EQ(sample_model_meshes({broken}).error().chain(), "The model has no readable triangles");
}

// The last dot of the file name decides: tar.GZ gives gz, a dot in a folder name does not count,
// and neither does one that begins the name. An extension that is not valid UTF-8 gives the empty
// text, as a missing one does.
TEST(PathExtension, LowerCaseExtensionOfTheFileName) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {{"scripts/hero.x", "x"}, {"scripts/a.X", "x"},     {"scripts.x/hero", ""}, {"a/b.tar.GZ", "gz"},
               {"a/.x", ""},            {"a/..", ""},             {"a\\b.PNG", "png"},     {"a/b.\xff", ""},
               {"noext", ""},           {"a/b.", ""}};
  for (const auto& c : cases) EXPECT_EQ(path_extension(c.path), c.ext) << c.path;
}

// Lines of nothing but white space are passed over, but the line that is found keeps its own
// spaces, as "  kept  " shows. The line end goes, with or without a carriage return, and each
// invalid byte comes back as a replacement character.
TEST(LastNonblankLine, TrimmedLinesDecide) {
  struct Case {
    std::string_view bytes;
    std::optional<std::string> line;
  } cases[] = {
      {"first\nerror: disk full\n\n   \n", "error: disk full"},
      {"  word  \r\nsecond line\r\n", "second line"},
      {"  kept  \n", "  kept  "},
      {" \t\n\r\n  \n", std::nullopt},
      {"", std::nullopt},
      {"tail\r", "tail\r"},  // a lone carriage return at the very end stays in the line
      {"bad \xFF\xFE bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_nonblank_line(c.bytes), c.line) << c.bytes;
  // Blender's own farewell on its output is no detail of a failure.
  EXPECT_EQ(last_nonblank_line("Import failed\nBlender quit\n", "Blender quit"), "Import failed");
}

}  // namespace
}  // namespace zub::preview::testing
