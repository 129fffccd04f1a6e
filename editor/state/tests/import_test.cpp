// Importing dropped files into the project's asset folders.

#include <sys/stat.h>
#include <unistd.h>

#include "editor_fixture.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/diagram/graph.hpp"

namespace zub::editor::testing {
namespace {

fs::path data(std::string_view name) { return fs::path(ZUB_TEST_DATA) / name; }

// The cases run in order on one project, so each sees what the earlier ones stored. Red takes
// hero.png and its repeat returns that same path. Blue has the same name but other content, so it
// becomes hero-2.png, and its repeat finds hero-2.png instead of making a third file.
TEST_F(EditorTest, SameImageTwiceIsStoredOnce) {
  fs::path p = open("basic");
  // Frees the plain name, so that the first import can take hero.png without a suffix.
  fs::remove(p / "sprites/hero.png");
  struct Case {
    const char* source;
    const char* path;
  } cases[] = {
      {"red/hero.png", "sprites/hero.png"},
      {"red/hero.png", "sprites/hero.png"},
      {"blue/hero.png", "sprites/hero-2.png"},
      {"blue/hero.png", "sprites/hero-2.png"},
  };
  for (const auto& c : cases) {
    auto imported = s().import_files(data(c.source));
    ASSERT_TRUE(imported) << imported.error().chain();
    EXPECT_EQ(*imported, c.path);
    EXPECT_EQ(s().status->text, fmt::format("{} added under Assets → Sprites", c.path));
  }
  // The returned path alone would not show that the suffixed file really holds the blue picture.
  EXPECT_EQ(read_file(p / "sprites/hero-2.png"), read_file(data("blue/hero.png")));
}

TEST_F(EditorTest, ImportRefusals) {
  fs::path in = dir_ / "in";
  write_file(in / "a.zx", "x");
  write_file(in / "noext", "x");
  write_file(in / "a.lua", "x");
  write_file(in / "bad.png", "not a picture");
  write_file(in / "bad.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
  write_file(in / "page.svg", "<html><body /></html>");  // XML, but no picture
  write_file(in / "bad.xui", "<panel />");
  write_file(in / "bad.zscene", "{");
  write_file(in / "bad.zdiagram", R"({"nodes": 5})");  // JSON, but no diagram
  write_file(in / "latin.x", "\xff\xfe");
  fs::copy_file(data("corrupt.wav"), in / "corrupt.wav");

  // These two calls must come before open(). Without a project a sound gets a message of its own,
  // while a script gets the general one.
  EXPECT_EQ(s().import_files(data("jump.wav")).error().chain(), "Open a project before adding sounds");
  EXPECT_EQ(s().import_files(in / "a.zx").error().chain(), "Open a project before importing files");
  fs::path p = open("basic");
  // Shared tail of the message for an unsupported kind. Each case puts the extension before it, so
  // a file without one reads "Zub can't use . files."
  const std::string cant =
      " files. It imports sounds (WAV, MP3, Ogg, FLAC, AAC), sprites (PNG, JPEG), 3D models (OBJ, GLB, GLTF, FBX, "
      "USDZ, STL), scripts (.x, .zx), scenes (.zscene), diagrams (.zdiagram) and interfaces (.xui).";
  struct Case {
    const char* file;
    std::string starts;
  } cases[] = {
      {"a.lua", "Zub can't use .lua" + cant},
      {"noext", "Zub can't use ." + cant},
      {"corrupt.wav", "corrupt.wav can't be played: "},
      {"bad.png", "bad.png isn't an image Zub can read: "},
      {"bad.svg", "bad.svg isn't an image Zub can read: reading SVG: "},
      {"page.svg", "page.svg isn't an image Zub can read: reading SVG: "},
      {"bad.xui", "bad.xui isn't a Zub interface: "},
      {"bad.zscene", "bad.zscene isn't a Zub scene: "},
      {"bad.zdiagram", "bad.zdiagram isn't a Zub diagram: "},
      {"latin.x", "latin.x isn't a text file"},
  };
  for (const auto& c : cases) {
    auto imported = s().import_files(in / c.file);
    ASSERT_FALSE(imported) << c.file;
    const std::string why = imported.error().chain();
    // Only the start is compared, because what follows the colon is the reason given by whichever
    // reader refused the file.
    EXPECT_TRUE(why.starts_with(c.starts)) << why;
    // A refusal that names the file names it once, however many readers said it too.
    std::size_t named = 0;
    // Searching again from at + 1 finds each further mention, so a name repeated by a nested error
    // would give a count of 2.
    for (auto at = why.find(c.file); at != std::string::npos; at = why.find(c.file, at + 1)) ++named;
    // The unsupported-kind messages start with "Zub can't use" and give the extension instead of
    // the file name, so the count does not apply to them.
    if (c.starts.starts_with(c.file)) {
      EXPECT_EQ(named, 1u) << why;
    }
  }
  // The refused corrupt.wav must not even cause its target folder to be created.
  EXPECT_FALSE(fs::exists(p / "sounds"));  // nothing left behind
  EXPECT_FALSE(fs::exists(p / "sprites/bad.svg"));
  EXPECT_FALSE(fs::exists(p / "sprites/page.svg"));
}

// Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends. The
// import therefore has to look at the kind of file before it reads, or this test would hang.
TEST_F(EditorTest, ImportReadsOnlyRegularFilesWithinTheLimit) {
  fs::path p = open("basic");
  fs::create_directories(dir_ / "in");
  ASSERT_EQ(::mkfifo((dir_ / "in/pipe.png").c_str(), 0600), 0);
  // The link's own name looks like an ordinary file, so the check has to follow it to the device
  // behind it.
  fs::create_symlink("/dev/zero", dir_ / "in/zero.txt");
  fs::create_symlink("/dev/zero", dir_ / "in/zero.wav");
  for (const char* name : {"pipe.png", "zero.txt", "zero.wav"}) {
    fs::path source = dir_ / "in" / name;
    auto imported = s().import_files(source);
    ASSERT_FALSE(imported) << name;
    EXPECT_EQ(imported.error().chain(), fmt::format("reading {}: not a regular file", source.string()));
  }
  // A device with no extension is refused for its kind before anything is read.
  EXPECT_TRUE(s().import_files("/dev/zero").error().chain().starts_with("Zub can't use . files."));
  EXPECT_FALSE(fs::exists(p / "data"));
}

// The limit is inclusive: a 5-byte file is read with a limit of 5 and refused with a limit of 4,
// and the message gives both sizes.
TEST(BoundedRead, RefusesWhatIsNotARegularFileOrTooLarge) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("zub_bounded_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_file(dir / "small", "12345");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_bounded_file(dir / "small", 5).value(), "12345");
  EXPECT_EQ(read_bounded_file(dir / "small", 4).error().chain(),
            fmt::format("reading {}: the file is 5 bytes, more than the limit of 4 bytes", (dir / "small").string()));
  EXPECT_EQ(read_bounded_file(dir / "fifo", 4).error().chain(),
            fmt::format("reading {}: not a regular file", (dir / "fifo").string()));
  // For a device, a folder and a missing path only the failure matters here, not its wording.
  EXPECT_FALSE(read_bounded_file("/dev/zero", 4));
  EXPECT_FALSE(read_bounded_file(dir, 4));
  EXPECT_FALSE(read_bounded_file(dir / "missing", 4));
  fs::remove_all(dir);
}

// The kind of file decides the target folder, such as sounds, sprites, scripts or diagrams.
// Logo.SVG shows that the extension is matched without regard to case, while the stored name keeps
// its spelling.
TEST_F(EditorTest, ImportKindsAndFilesInsideTheProject) {
  fs::path p = open("basic");
  auto sound = s().import_files(data("jump.wav"));
  ASSERT_TRUE(sound) << sound.error().chain();
  EXPECT_EQ(*sound, "sounds/jump.wav");
  EXPECT_EQ(s().status->text, "sounds/jump.wav added under Assets → Sounds");

  write_file(dir_ / "in/Logo.SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
  auto vector = s().import_files(dir_ / "in/Logo.SVG");
  ASSERT_TRUE(vector) << vector.error().chain();
  EXPECT_EQ(*vector, "sprites/Logo.SVG");

  // Unlike a damaged picture or scene, a script with a syntax error is still imported. The problem
  // goes to the log console, whose last line is checked before another import can add to it.
  write_file(dir_ / "in/broken.x", "CREATE [[[");
  auto script = s().import_files(dir_ / "in/broken.x");
  ASSERT_TRUE(script);
  EXPECT_EQ(*script, "scripts/broken.x");
  EXPECT_EQ(s().log_console().lines.back().source, "import");
  EXPECT_TRUE(s().log_console().lines.back().text.starts_with("broken.x has a script error (imported anyway): "));

  write_file(dir_ / "in/garden.zx", "CREATE Garden[\n]\n");
  auto garden = s().import_files(dir_ / "in/garden.zx");
  ASSERT_TRUE(garden) << garden.error().chain();
  EXPECT_EQ(*garden, "scripts/garden.zx");

  // Serializing an empty graph gives a valid diagram file without spelling out its JSON format in
  // this test.
  auto graph = diagram::graph_to_json(diagram::Graph{});
  ASSERT_TRUE(graph);
  write_file(dir_ / "in/door.zdiagram", *graph);
  auto logic = s().import_files(dir_ / "in/door.zdiagram");
  ASSERT_TRUE(logic) << logic.error().chain();
  EXPECT_EQ(*logic, "diagrams/door.zdiagram");

  // A file already inside the project is registered where it is.
  write_file(p / "notes/readme.txt", "hi");
  auto inside = s().import_files(p / "notes/readme.txt");
  ASSERT_TRUE(inside);
  EXPECT_EQ(*inside, "notes/readme.txt");
  // The missing data folder shows that the text file was registered in place and not copied there.
  EXPECT_FALSE(fs::exists(p / "data"));
}

}  // namespace
}  // namespace zub::editor::testing
