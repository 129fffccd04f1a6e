// Scene documents out of JSON value trees: whatever the tree, the reader answers with a
// document or an error, never a crash; a text the scene reader accepts gives the same
// document through the tree; a document read from a tree is written (as text and as a
// tree) and read back equal.

#include "fuzz_check.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/reader.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto tree = json::parse(text);
  if (!tree) return 0;
  auto from_tree = gamesys::scene_file_from_value(*tree);
  auto from_text = gamesys::read_scene_file(text);
  if (from_text) {
    fuzz::check(from_tree.has_value(), "the tree refuses a document the text reader reads",
                from_tree ? "" : from_tree.error().chain());
    fuzz::check(*from_tree == *from_text, "the tree and the text give different documents");
  }
  if (!from_tree) return 0;
  auto written = gamesys::write_scene_file(*from_tree);
  if (!written) return 0;  // an f32 beyond range reads as an infinity, which nothing writes
  auto through_tree = gamesys::scene_file_from_value(gamesys::scene_file_to_value(*from_tree));
  fuzz::check(through_tree.has_value(), "a document written as a tree does not read back",
              through_tree ? "" : through_tree.error().chain());
  fuzz::check(*through_tree == *from_tree, "a document written as a tree reads back different");
  auto again = json::parse(*written);
  fuzz::check(again.has_value(), "a written document is not JSON");
  auto back = gamesys::scene_file_from_value(std::move(*again));
  fuzz::check(back.has_value(), "a written document does not read back", back ? "" : back.error().chain());
  // Text rounds terrain heights to thousandths, so the text is compared with itself:
  // what it reads back as writes the same text again.
  auto rewritten = gamesys::write_scene_file(*back);
  fuzz::check(rewritten.has_value() && *rewritten == *written, "a written document reads back different");
  return 0;
}
