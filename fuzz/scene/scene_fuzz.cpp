// Scene documents: read; write and read back to the same document; spawn into a fresh
// World (which must succeed exactly when the links check does); capture the World, write
// the capture and read it back to the same document.

#include "fuzz_check.hpp"
#include "zub/gamesys/scene_file.hpp"

using namespace zub;

namespace {

std::string write(const gamesys::SceneFile& file, std::string_view what) {
  auto text = gamesys::write_scene_file(file);
  fuzz::check(text.has_value(), what, text ? "" : text.error().chain());
  return *text;
}

void check_round_trip(const gamesys::SceneFile& file, std::string_view what) {
  std::string text = write(file, what);
  auto again = gamesys::read_scene_file(text);
  fuzz::check(again.has_value(), what, again ? text : again.error().chain() + "\n" + text);
  fuzz::check(*again == file, what, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = gamesys::read_scene_file(fuzz::as_text(data, size));
  if (!file) return 0;
  check_round_trip(*file, "a read document does not survive writing");

  ecs::World world;
  bool links_ok = gamesys::check_scene_links(*file).has_value();
  auto spawned = gamesys::spawn_scene(world, *file);
  fuzz::check(spawned.has_value() == links_ok, "spawning disagrees with the links check");
  if (!spawned) return 0;
  fuzz::check(spawned->size() == file->entities.size(), "spawning made another number of entities");

  gamesys::SceneFile captured = gamesys::capture_world(world);
  fuzz::check(captured.entities.size() == file->entities.size(), "the capture lost or added entities");
  check_round_trip(captured, "a captured world does not survive writing");
  return 0;
}
