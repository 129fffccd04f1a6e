/*
 * Pins the wording of the context lines and how they join an error chain. A table compares line
 * builders with literal text, then the later tests hand such lines to `context` or `with_context`.
 * They read back `message()`, which gives the outermost link alone, and `chain()`, which joins the
 * links with ": " from the outermost inwards. The failed delete is the one test here that touches
 * the disk, and it clears its own temp folder before and after.
 */
#include "zub/editor/error_context.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
namespace cl = context_line;

TEST(ErrorContext, LinesReadAsWritten) {
  const fs::path p = "/games/demo/out";
  struct Case {
    std::string line;
    std::string_view expected;
  } cases[] = {
      {cl::deleting("sprites/notes.txt"), "deleting sprites/notes.txt"},
      {cl::renaming("scripts/a.x"), "renaming scripts/a.x"},
      {cl::reading(p), "reading /games/demo/out"},
      {cl::not_a_text_file("level.zscene"), "level.zscene isn't a text file"},
      {cl::not_a_scene("level.zscene"), "level.zscene isn't a Zub scene"},
      {cl::not_a_diagram("door.zdiagram"), "door.zdiagram isn't a Zub diagram"},
      {cl::not_an_interface("menu.xui"), "menu.xui isn't a Zub interface"},
      {cl::model_import_worker_stopped(), "the model import worker stopped"},
      {cl::opening(p), "opening /games/demo/out"},
      {cl::creating(p), "creating /games/demo/out"},
      {cl::saving(p), "saving /games/demo/out"},
      {cl::creating_model_conversion_folder(), "creating temporary model conversion directory"},
      {cl::starting_blender("/usr/bin/blender"), "starting Blender at /usr/bin/blender"},
      {cl::loading_fab_model("models/tree.zmodel"), "loading Fab model models/tree.zmodel"},
      {cl::writing(p), "writing /games/demo/out"},
      {cl::copying(p), "copying /games/demo/out"},
      {cl::running_build_tool("cmake", "zub-player"), "running cmake to build zub-player"},
      {cl::running_build_tool("cmake", "the web player"), "running cmake to build the web player"},
      {cl::reading_hook_directory("Steam"), "reading the Steam hook directory"},
      {cl::reading_hook_executable("Steam"), "reading the Steam Hook executable"},
      {cl::starting_hook("Steam", "/hooks/steam/export"), "starting the Steam hook (/hooks/steam/export)"},
      {cl::replacing(p), "replacing /games/demo/out"},
      {cl::starting("/opt/zub/zub-mcp"), "starting /opt/zub/zub-mcp"},
      {cl::starting_mcp_configuration("claude"), "starting claude MCP configuration"},
      {cl::parsing(".vscode/mcp.json"), "parsing .vscode/mcp.json"},
      {cl::loading_native_torvel_library(), "loading native Torvel library"},
      {cl::torvel_entry_point_missing(), "Torvel editor entry point is missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.expected);
}

TEST(ErrorContext, PathsShowBadBytesAsReplacement) {
  // In UTF-8, 0xE9 opens a three-byte sequence, but the "." after it can't continue one. The lone
  // byte therefore becomes a single U+FFFD, written EF BF BD, and ".png" survives.
  fs::path odd = fs::path("/tmp") / std::string("caf\xE9.png");
  EXPECT_EQ(cl::reading(odd), "reading /tmp/caf\xEF\xBF\xBD.png");
  EXPECT_EQ(odd.native(), "/tmp/caf\xE9.png");  // the path itself is untouched
}

TEST(ErrorContext, FailedDeleteShowsTheSystemMessage) {
  fs::path dir = fs::path(testing::TempDir()) / "error_context_delete";
  fs::remove_all(dir);
  // `notes.txt` is made as a folder with a file inside, because `fs::remove` deletes a folder only
  // when it is empty. This yields a real system error without depending on permissions.
  fs::create_directories(dir / "notes.txt");
  std::ofstream(dir / "notes.txt" / "inside") << "x";
  std::error_code ec;
  fs::remove(dir / "notes.txt", ec);  // a folder that is not empty
  ASSERT_TRUE(ec);
  Error e = io_error(ec).context(cl::deleting("notes.txt"));
  EXPECT_EQ(e.message(), "deleting notes.txt");
  // The expected text is built from `ec`, since the system's message and number differ between
  // platforms.
  EXPECT_EQ(e.chain(), fmt::format("deleting notes.txt: {} (os error {})", ec.message(), ec.value()));
  fs::remove_all(dir);
}

TEST(ErrorContext, TextDecodingAndChains) {
  // "ok" fills indexes 0 and 1, so 0xFF, a byte UTF-8 never uses, is reported at index 2.
  auto bad = decode_utf8_text("ok\xFF").with_context([] { return cl::not_a_text_file("level.zscene"); });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain(), "level.zscene isn't a text file: invalid UTF-8 sequence of 1 bytes from index 2");
  // 0xE2 announces three bytes and 0x82 is a valid second one, but the text ends there. That makes
  // the sequence incomplete rather than invalid, counted from its first byte at index 2.
  auto cut = decode_utf8_text("ab\xE2\x82");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(), "incomplete UTF-8 byte sequence from index 2");

  // A reader's own chain follows the context line, link by link.
  Result<int> parse = std::unexpected(Error("expected value", Error("at line 3")));
  auto scene = std::move(parse).context(cl::not_a_scene("level.zscene"));
  EXPECT_EQ(scene.error().chain(), "level.zscene isn't a Zub scene: expected value: at line 3");

  // A step that succeeds formats nothing.
  int formatted = 0;
  // `with_context` takes a callable where `context` takes a finished line, so the counter shows
  // whether the callable ran.
  auto ok = decode_utf8_text("été").with_context([&] {
    ++formatted;
    return cl::not_a_text_file("x");
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "été");
  EXPECT_EQ(formatted, 0);
}

}  // namespace
}  // namespace zub::editor
