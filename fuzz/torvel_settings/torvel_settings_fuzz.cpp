// A Torvel settings file (torvels.settings.toml or a secret one): read as the document,
// each stored value turned into JSON; a value with a JSON form turns back into TOML
// and into the same JSON again.

#include <toml++/toml.h>

#include "fuzz_check.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/torvel/settings.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toml::table doc;
  try {
    doc = zub::resource::parse_toml(fuzz::as_text(data, size));
  } catch (const toml::parse_error&) {
    return 0;
  }
  for (const auto& [id, table] : doc) {
    const toml::table* values = table.as_table();
    if (!values) continue;
    for (const auto& [key, node] : *values) {
      auto json = torvel::json_of_toml(node);
      if (!json) continue;
      auto back = torvel::toml_of_json(*json);
      // Only null and integers past 64 bits have no TOML form; neither comes from TOML.
      fuzz::check(back != nullptr, "a stored value has no TOML form", std::string(key.str()));
      auto again = torvel::json_of_toml(*back);
      fuzz::check(again && *again == *json, "a stored value changed on its way through JSON", std::string(key.str()));
    }
  }
  return 0;
}
