// Diagram files: whatever reads must write, read back to the same graph and write
// the same text again, and validate without failing.

#include "fuzz_check.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"

using namespace zub;

namespace {

const gamedata::GameData& game_data() {
  static const gamedata::GameData data = [] {
    gamedata::GameData d;
    d.datasets.push_back({"items", "Items", {{"power", "Power", gamedata::ValueType::of(gamedata::ValueKind::Int)}},
                          {{"sword", "Sword", {}}}});
    d.constants.push_back({"speed", "Speed", gamedata::Value{1.0}});
    return d;
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  auto graph = diagram::graph_from_json(text);
  if (!graph) {
    fuzz::check(!graph.error().message().empty(), "a read failure without a message");
    return 0;
  }
  // A number beyond single precision is refused by the reader, naming its node or
  // variable: whatever reads can be saved again.
  auto written = diagram::graph_to_json(*graph);
  fuzz::check(bool(written), "a graph that was read cannot be written");
  auto again = diagram::graph_from_json(*written);
  fuzz::check(bool(again), "a written document does not read back");
  fuzz::check(*again == *graph, "a written document reads back as another graph");
  auto rewritten = diagram::graph_to_json(*again);
  fuzz::check(rewritten && *rewritten == *written, "writing the graph again gives other text");
  auto issues = diagram::validate_graph(*again, game_data());
  for (const auto& issue : issues) fuzz::check(!issue.message.empty(), "an issue without a message");
  return 0;
}
