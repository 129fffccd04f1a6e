/*
 * Writes scripts and diagrams from assistant replies into the open project and connects them to
 * entities. Both save functions pick a free path, write the file, and only then add the component,
 * refresh the project files and set the status. A failed write is reported and gives no path, and
 * leaves the entity unchanged.
 */
#include "zub/editor/quib/saving.hpp"

#include <fmt/format.h>

#include "zub/editor/name_rules.hpp"
#include "zub/editor/quib/context.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/quib/reply.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor::quib {

// The first copy has no number and the next starts at 2: with scripts/door.x taken, the result is
// scripts/door_2.x, then door_3.x. Without a project there is nothing to compare with, so the
// plain path is returned.
std::string unique_project_path(const EditorState& state, std::string_view folder, std::string_view stem,
                                std::string_view extension) {
  std::string path = fmt::format("{}/{}.{}", folder, stem, extension);
  if (!state.project) return path;
  for (std::uint64_t n = 2; resource::resource_exists(state.project->resources, path); ++n)
    path = fmt::format("{}/{}_{}.{}", folder, stem, n, extension);
  return path;
}

// `state.selected` can still name an entity that has been despawned, so it is checked against the
// world before use.
std::optional<Entity> live_selection(const EditorState& state) {
  if (state.selected && state.world().is_alive(*state.selected)) return state.selected;
  return std::nullopt;
}

// A name that leaves nothing but underscores, or nothing at all, would make a meaningless file
// name, so it becomes "quib".
std::string diagram_save_stem(std::string_view display_name) {
  std::string stem = ::zub::quib::cut_file_stem(stem_lower_underscore(display_name));
  if (stem.find_first_not_of('_') == std::string::npos) return "quib";
  return stem;
}

std::optional<std::string> save_generated_script(EditorState& state, std::string_view code, std::string_view stem,
                                                 std::optional<Entity> attach) {
  if (!state.project) return std::nullopt;
  std::string path = unique_project_path(state, "scripts", stem, "x");
  std::string text = std::string(code) + "\n";
  if (auto written = resource::write_resource(state.project->resources, path, std::string_view(text)); !written) {
    state.report_error(written);
    return std::nullopt;
  }
  state.refresh_project_files(true);
  // A dead or absent entity does not stop the save: the script is still written and opened, just
  // not attached.
  if (attach && state.world().is_alive(*attach)) state.world().insert(*attach, gamesys::Script{path, {}});
  state.open_script(path);
  state.set_status_owned(friendly_style(state) ? fmt::format("Quib fetched {} \xF0\x9F\x90\xBE", path)
                                               : fmt::format("Saved script {}", path));
  return path;
}

std::optional<std::string> save_generated_diagram(EditorState& state, const diagram::Graph& graph, Entity entity) {
  // Unlike a script, a diagram needs a live entity from the start, because its file is named after
  // that entity.
  if (!state.project || !state.world().is_alive(entity)) return std::nullopt;
  std::string path =
      unique_project_path(state, "diagrams", diagram_save_stem(entity_display_name(state.world(), entity)), "zdiagram");
  auto text = diagram::graph_to_json(graph);
  if (!text) {
    state.report_error(text);
    return std::nullopt;
  }
  if (auto written = resource::write_resource(state.project->resources, path, std::string_view(*text)); !written) {
    state.report_error(written);
    return std::nullopt;
  }
  state.world().insert(entity, gamesys::bridge::Diagram{path});
  state.refresh_project_files(true);
  state.diagram_open = true;
  state.set_status_owned(friendly_style(state) ? fmt::format("Quib dug up {} \xF0\x9F\x90\xBE (press 7 to see it)", path)
                                               : fmt::format("Saved diagram {}", path));
  return path;
}

}  // namespace zub::editor::quib
