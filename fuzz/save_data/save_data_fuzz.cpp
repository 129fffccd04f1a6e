// A script save file on arbitrary bytes, read the way a game's first Save call reads
// it: it loads, or is moved aside with a Console line. Every loaded value becomes an
// x value; one that can be written back reads back to the same value.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz_check.hpp"
#include "zub/core/app.hpp"
#include "zub/script/save.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  namespace fs = std::filesystem;
  static const fs::path dir = fs::temp_directory_path() / ("zub_fuzz_save_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "save.json";
  std::ofstream(file, std::ios::binary) << fuzz::as_text(data, size);
  ::setenv("ZUB_SAVE_FILE", file.c_str(), 1);

  ecs::World world;
  world.insert_resource(core::Console{});
  script::save::SaveData store;
  script::save::load_save_data(world, store);
  fuzz::check(store.loaded, "the store was not marked loaded");
  for (const auto& [key, value] : store.entries) {
    auto once = script::save::x_value_to_json(script::save::json_to_x_value(value), {});
    if (!once) continue;  // values beyond what x holds (deep nesting, float overflow) are refused on save
    auto twice = script::save::x_value_to_json(script::save::json_to_x_value(*once), {});
    fuzz::check(twice && *twice == *once, "a saved value does not read back the same", key);
  }
  return 0;
}
