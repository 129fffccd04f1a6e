// game.zdata text: read; then every look-up and formatting the engine does on what was read.

#include "fuzz_check.hpp"
#include "zub/gamedata/gamedata.hpp"

using namespace zub;
using namespace zub::gamedata;

// Refused input ends the run at once; in accepted data each field and constant must be found again
// by its own id or the process aborts, while other results are discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto game = read_game_data(fuzz::as_text(data, size));
  if (!game) return 0;
  for (const Dataset& set : game->datasets) {
    (void)find_dataset(*game, set.id);
    for (const Field& field : set.fields) {
      // Only null aborts, so if two fields shared an id, getting either one would pass.
      fuzz::check(find_field(set, field.id) != nullptr, "a field is not found by its id", field.id);
      (void)value_type_label(field.value_type);
      (void)format_game_value(default_value(field.value_type));
    }
    // A row without a value for some field is tolerated: that pair is skipped.
    for (const Row& row : set.rows)
      for (const Field& field : set.fields)
        if (auto v = row_field_value(set, row.id, field.id)) (void)format_game_value(*v);
  }
  for (const Constant& c : game->constants) {
    fuzz::check(find_constant(*game, c.id) != nullptr, "a constant is not found by its id", c.id);
    (void)format_game_value(c.value);
    (void)value_type_of(c.value);
  }
  return 0;
}
