// Scene documents: read; write and read back to the same document; spawn into a fresh
// World (which must succeed exactly when the links check does); staged loading fails
// alike and gives the same world; capture the World, write the capture and read it
// back to the same document. Every entity's unclaimed keys also
// go through the readers of the Torvels and modules that keep their records there.

#include "fuzz_check.hpp"
#include "zub/cinematics/records.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/realtime/realtime_sync.hpp"
#include "zub/sky/sky.hpp"
#include "zub/voxel/module.hpp"
#include "zub/voxel/player.hpp"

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

// The extras readers never fail hard: whatever the value, they answer the same way twice.
void read_extras(const gamesys::SceneFile& file) {
  for (const auto& entity : file.entities)
    for (const auto& [key, value] : entity.extra.values) {
      fuzz::check(sky::read_sky(value) == sky::read_sky(value), "the sky reader is not deterministic", key);
      fuzz::check(realtime::read_realtime_sync_value(value) == realtime::read_realtime_sync_value(value),
                  "the realtime sync reader is not deterministic", key);
      (void)cinematics::read_director(value);
      (void)cinematics::read_shot_record(value);
      (void)voxel::read_voxel_player_config(value);
      if (value.is_object())
        fuzz::check(voxel::read_voxel_world_config(value.as_object()) == voxel::read_voxel_world_config(value.as_object()),
                    "the voxel world reader is not deterministic", key);
    }
}

// Staged loading of the same text: the error of the document way, or its world.
void check_staged(std::string_view text, const Result<gamesys::SceneFile>& file) {
  auto staged = gamesys::stage_scene(text);
  if (staged.has_value() != file.has_value())
    fuzz::fail("staging disagrees with reading", staged ? file.error().chain() : staged.error().chain());
  if (!staged) {
    fuzz::check(staged.error().chain() == file.error().chain(), "staging fails with another message",
                staged.error().chain() + "\n" + file.error().chain());
    return;
  }
  ecs::World by_document, by_stage;
  auto want = gamesys::spawn_scene(by_document, *file);
  auto got = gamesys::place_scene(by_stage, std::move(*staged));
  fuzz::check(got.has_value() == want.has_value(), "placing disagrees with spawning");
  if (!got) {
    if (got.error().chain() != want.error().chain()) fuzz::fail("placing fails with another message", got.error().chain());
    return;
  }
  fuzz::check(*got == *want, "placing gave other handles");
  auto want_text = gamesys::capture_world_text(by_document);
  auto got_text = gamesys::capture_world_text(by_stage);
  fuzz::check(got_text.has_value() == want_text.has_value() && (!got_text || *got_text == *want_text),
              "placing gave another world");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto file = gamesys::read_scene_file(text);
  check_staged(text, file);
  if (!file) return 0;
  check_round_trip(*file, "a read document does not survive writing");
  read_extras(*file);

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
