// The lenient torvels.lock readers that gate the built-in Torvels, on arbitrary text:
// the lock, then after the first NUL the shader Torvel's manifest. They never fail;
// both agree with the parsed lock, and the shader gate opens only where the lock
// enables "zub.shader".
#include <cstddef>
#include <cstdint>
#include <string>

#include <toml++/toml.h>

#include "fuzz_check.hpp"
#include "zub/engine/shader_torvel.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/resource/torvel_lock.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  std::string_view all = fuzz::as_text(data, size);
  std::string_view lock = all.substr(0, all.find('\0'));
  std::string_view manifest = lock.size() < all.size() ? all.substr(lock.size() + 1) : std::string_view{};

  std::optional<toml::table> parsed;
  try {
    parsed = zub::resource::parse_toml(lock);
  } catch (const toml::parse_error&) {
  }
  for (std::string_view id : {"zub.shader", "zub_sky", "zub.cinematics", ""}) {
    bool expected = parsed && resource::enabled_lock_entry(*parsed, id) != nullptr;
    fuzz::check(resource::lock_enables_torvel(lock, id) == expected, "the text and table readers disagree",
                std::string(id));
  }

  resource::GamePack pack;
  pack.files["torvels.lock"] = resource::Bytes(lock.begin(), lock.end());
  pack.files["torvels/zub.shader/torvel.toml"] = resource::Bytes(manifest.begin(), manifest.end());
  auto res = resource::resources_from_pack(std::move(pack));
  if (engine::is_torvel_enabled(res))
    fuzz::check(resource::lock_enables_torvel(lock, engine::kShaderTorvelId), "the shader gate opens without the lock");
  return 0;
}
